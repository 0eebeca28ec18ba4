/*
 * Builds on-disk and archive fixtures for the operation tests, and turns a card into a snapshot of
 * its tracks for comparison. writeAdpcmFolder writes one numbered voice folder with its records
 * file, one voice file per track and a playlist. PackageBuilder collects entries in memory, and
 * write() hands them to libzip in the order they were added. cardTracks scans a card into title
 * keys mapped to the bytes of each track's chain, and holdsAll checks one such snapshot against
 * another, counting duplicates.
 */
#include "OperationsFixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "storage/VoiceCard.h"
#include "support/StoreFixture.h"
#include "support/TestSupport.h"

namespace pd::test {

namespace {


}  // namespace

std::string writeAdpcmFolder(const std::string& root, int number, int count,
                             const std::string& prefix) {
    char name[32];
    std::snprintf(name, sizeof name, "SD_VOICE/SD_VC%03d", number);
    std::string folder = root + name;
    CreateDirectoryPath(folder);
    // Each record takes a 1024-byte slot, and track i sits at offset (i - 1) * 1024. For count 3
    // the file is 3072 bytes and track 2 starts at 1024.
    std::vector<unsigned char> tkm(static_cast<size_t>(count) * 1024, 0);
    std::vector<unsigned short> entries;
    unsigned total = 0;
    for (int i = 1; i <= count; ++i) {
        FixtureRecord r;
        r.number = i;
        r.quality = 1;
        // Durations fall as i rises. For count 3 they are 3000, 2000 and 1000 ms, so the playlist
        // total is 6000.
        r.durationMs = static_cast<unsigned>(count - i + 1) * 1000;
        r.headerBytes = 512;
        r.dataBytes = static_cast<unsigned>(i) * 512;
        char title[64];
        std::snprintf(title, sizeof title, "%s %02d", prefix.c_str(), i);
        r.title1 = title;
        r.title2 = std::string("second ") + title;
        r.year = 2020, r.month = 1, r.day = i, r.hour = 10, r.minute = 0;
        auto bytes = fixtureRecord(r);
        std::copy(bytes.begin(), bytes.end(), tkm.begin() + (i - 1) * 1024);
        entries.push_back(static_cast<unsigned short>(i));
        total += r.durationMs;
        char file[16];
        std::snprintf(file, sizeof file, "/MOB%03d.VM1", i);
        auto voice = fixtureAdpcmFile("ADPCM2", i, 1);
        voice[600] = static_cast<unsigned char>(number);  // files differ between folders
        writeFileBytes(folder + file, voice);
    }
    writeFileBytes(folder + "/SD_VOICE.TKM", tkm);
    // The playlist names MOB 1..count in play order and carries the summed duration.
    writeFileBytes(folder + "/SD_VOICE.PLM",
                   fixturePlaylist(entries, count, count, total, "Folder", "foruda"));
    return folder;
}

// Entries keep their insertion order, and write adds them in that order. Because of
// ZIP_FL_OVERWRITE, a later file entry with an earlier entry's name replaces it.
void PackageBuilder::add(const std::string& name, const std::vector<unsigned char>& bytes) {
    entries_.push_back({name, bytes, Entry::File});
}
void PackageBuilder::addDirectory(const std::string& name) {
    entries_.push_back({name, {}, Entry::Directory});
}
void PackageBuilder::addSymlink(const std::string& name, const std::string& target) {
    // A symlink entry stores its target path as its content. write marks it as a link through the
    // external attributes.
    entries_.push_back(
        {name, std::vector<unsigned char>(target.begin(), target.end()), Entry::Symlink});
}
void PackageBuilder::addEncrypted(const std::string& name,
                                  const std::vector<unsigned char>& bytes) {
    entries_.push_back({name, bytes, Entry::Encrypted});
}

// If the folder cannot be opened, nothing is added. Each name is joined to folderPath with '/' and
// added only when IsRegularFile accepts that path. Entry order follows readdir, which is not
// sorted.
void PackageBuilder::addFolder(const std::string& prefix, const std::string& folderPath) {
    DIR* dir = ::opendir(folderPath.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        std::string file = folderPath + "/" + e->d_name;
        if (IsRegularFile(file)) add(prefix + e->d_name, readFileBytes(file));
    }
    ::closedir(dir);
}

// A failed entry makes the result false, but the loop goes on to the remaining entries. Only a
// failed zip_open returns at once.
bool PackageBuilder::write(const std::string& path) const {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    bool ok = true;
    for (const auto& e : entries_) {
        zip_int64_t index;
        if (e.kind == Entry::Directory) {
            index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // zip_source_buffer with freep 0 neither copies nor frees the bytes. They must stay
            // valid until zip_close, and they do, because entries_ is not touched before this
            // function returns.
            zip_source_t* src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
            index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // A source that zip_file_add refused is not owned by the archive, so it is freed here.
            if (index < 0) zip_source_free(src);
        }
        if (index < 0) {
            ok = false;
            continue;
        }
        zip_uint64_t i = static_cast<zip_uint64_t>(index);
        if (storeUncompressed) zip_set_file_compression(z, i, ZIP_CM_STORE, 0);
        if (e.kind == Entry::Symlink)
            zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        if (e.kind == Entry::Encrypted &&
            zip_file_set_encryption(z, i, ZIP_EM_AES_256, "secret") != 0)
            ok = false;
    }
    // The archive is only written at zip_close. If closing fails, the handle is still open, and
    // zip_discard frees it without writing.
    if (zip_close(z) != 0) {
        zip_discard(z);
        return false;
    }
    return ok;
}

std::multimap<std::string, std::vector<unsigned char>> cardTracks(const std::string& root) {
    std::multimap<std::string, std::vector<unsigned char>> tracks;
    VoiceCard card;
    card.scan(root);
    for (int f = 0; f < card.folderCount(); ++f) {
        VoiceFolder* folder = card.folderAt(f);
        char label[16];
        std::snprintf(label, sizeof label, "SD_VC%03d/", folder->number());
        for (int p = 0; p < folder->trackCount(); ++p) {
            int n = folder->numberAt(p);
            TrackInfo info;
            folder->readInfo(n, info);
            std::vector<unsigned char> bytes;
            // The chain follows nextMob until it reaches a non-positive number. The 999-link cap
            // stops a chain that loops back on itself.
            for (int current = n, links = 0; current > 0 && links < 999; ++links) {
                auto part = readFileBytes(voiceFilePath(folder->folderPath(), current));
                bytes.insert(bytes.end(), part.begin(), part.end());
                TrackInfo link;
                folder->readInfo(current, link);
                current = static_cast<int>(link.nextMob);
            }
            tracks.emplace(label + info.title1, bytes);
        }
    }
    return tracks;
}

// Works per key group of before. For each value it counts how often that value appears under the
// key in before (need) and in after (have). If before holds "A" twice with bytes x and after holds
// it once, the result is false. Extra tracks in after do not matter.
bool holdsAll(const std::multimap<std::string, std::vector<unsigned char>>& after,
              const std::multimap<std::string, std::vector<unsigned char>>& before) {
    for (auto it = before.begin(); it != before.end();) {
        auto range = before.equal_range(it->first);
        for (auto b = range.first; b != range.second; ++b) {
            size_t need = 0, have = 0;
            for (auto x = range.first; x != range.second; ++x) need += x->second == b->second;
            auto found = after.equal_range(b->first);
            for (auto y = found.first; y != found.second; ++y) have += y->second == b->second;
            if (have < need) return false;
        }
        // Moves to the next distinct key, since the inner loop already covered the whole group.
        it = range.second;
    }
    return true;
}

}  // namespace pd::test
