#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/ManagementFile.h"
#include "storage/TrackTypes.h"

namespace pd {

// SD_VOICE.TKM: one 1024-byte big-endian record per MOB number (record n at (n-1)*1024),
// without a header. The whole file is held in memory; every setter changes the record in
// memory and then rewrites that one record on disk (never the whole file). Records beyond the
// end of the file read as all zeros. Texts are bytes in the store's code page.
// Contract: user-interface thread only; n is a MOB number 1..999 (outside that range reads
// give zeros and writes do nothing); failures are reported through the message port
// (10058 cannot open, 10045 read/write error) and the in-memory image keeps the change.
class TkmFile : public ManagementFile {
public:
    static constexpr const char* kFileName = "SD_VOICE.TKM";

    void load() override;
    bool exists() const;
    std::string filePath() const;

    void writeRecord(int n, const uint8_t* record1024);
    // Builds a new record from info (codec, mode, sizes, duration, date, titles, title form),
    // writes it and reloads the file.
    void createRecord(int n, const TrackInfo& info);

    TrackInfo readInfo(int n);
    TrackBasics readBasic(int n);
    int link(int n);
    uint32_t durationOf(int n);
    int isLocked(int n);
    void date(int n, int& year, int& month, int& day, int& hour, int& minute, int& second);
    int kindOf(int n);  // bits 0..2 of the flags

    int setFlags(int n, uint16_t flags);
    int setLink(int n, int next);
    int setDuration(int n, uint32_t ms);
    void setDataBytes(int n, uint32_t bytes);
    void setSizes(int n, uint32_t headerBytes, uint32_t dataBytes, uint32_t durationMs);
    void setLock(int n, bool on);
    void setDate(int n, int year, int month, int day, int hour, int minute, int second);
    void setG726Layout(int n, RecordingMode mode, uint32_t dataBytes);
    // which: 1 the first title, 0 the second.
    void setTitle(int n, const std::string& text, int which);

    // Marks the record (and with follow, its chain) free and cuts the trailing run of free
    // records off the file. 0 when a chain runs past 999 links or the file cannot be cut.
    int removeTrack(int n, bool follow);
    // Sum of the voice object file sizes of the chain starting at n; 0 when one is missing
    // or the chain runs past 999 links.
    uint32_t chainBytes(int n);
    // 0 passed, 1 failed: the codec name in the voice object file's header (cached per load).
    int headerCheck(int n);

    // The raw record (1024 bytes, zeros beyond the end of the file). For tests and tools.
    std::array<uint8_t, 1024> record(int n);
    size_t imageSize() const { return image_.size(); }

private:
    const uint8_t* recordPtr(int n) const;  // nullptr beyond the image
    uint8_t* mutableRecord(int n);          // grows the image to hold record n
    std::string voiceFilePath(int n) const;

    std::vector<uint8_t> image_;
    enum class Check : uint8_t { Unchecked, Passed, Failed };
    std::array<Check, 999> checks_{};
};

}  // namespace pd
