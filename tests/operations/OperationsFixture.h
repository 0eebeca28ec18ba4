#pragma once
// Shared fixtures of the track operation tests: folders of many tracks, voice packages built
// with libzip, a volume probe with chosen answers, and a store snapshot for "nothing lost".
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "operations/VolumeProbe.h"

namespace pd::test {

// Writes voice folder number under root (ending in '/') with count one-file ADPCM2 tracks,
// MOB 1..count in play order. Track i (1-based) is titled "<prefix> NN", lasts
// (count - i + 1) seconds, was recorded on day i of January 2020 and has i data blocks.
// Returns the folder path.
std::string writeAdpcmFolder(const std::string& root, int number, int count,
                             const std::string& prefix = "Track");

// A voice package in memory, written with libzip.
class PackageBuilder {
public:
    void add(const std::string& name, const std::vector<unsigned char>& bytes);
    void addDirectory(const std::string& name);
    void addSymlink(const std::string& name, const std::string& target);
    void addEncrypted(const std::string& name, const std::vector<unsigned char>& bytes);
    // Every regular file of a folder on disk under the entry prefix (ending in '/').
    void addFolder(const std::string& prefix, const std::string& folderPath);
    // Writes the archive; false when libzip refused.
    bool write(const std::string& path) const;

    bool storeUncompressed = false;  // entries stored rather than deflated

private:
    struct Entry {
        std::string name;
        std::vector<unsigned char> bytes;
        enum Kind { File, Directory, Symlink, Encrypted } kind;
    };
    std::vector<Entry> entries_;
};

// Answers of the volume probe for the tests; installed for the object's life.
class FakeVolume : public VolumeProbe {
public:
    FakeVolume() { setVolumeProbe(this); }
    ~FakeVolume() override { setVolumeProbe(nullptr); }
    uint64_t freeBytes(const std::string&) override { return free; }
    int driveKind(VoiceCard&) override { return kind; }
    bool isReadOnly(const std::string&) override { return readOnly; }

    uint64_t free = 1ull << 40;
    int kind = 2;
    bool readOnly = false;
};

// Every track of a card: "SD_VCnnn/<title1>" -> the bytes of its voice files, in chain order.
// Counts duplicates, so a track pasted twice appears twice.
std::multimap<std::string, std::vector<unsigned char>> cardTracks(const std::string& root);
// Whether every track of before is still in after (as many times).
bool holdsAll(const std::multimap<std::string, std::vector<unsigned char>>& after,
              const std::multimap<std::string, std::vector<unsigned char>>& before);

}  // namespace pd::test
