#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/TrackTypes.h"

namespace pd::tkm {

// The 1024-byte track record of SD_VOICE.TKM and the pure encoding of its fields. All
// multi-byte numbers are big-endian. These functions do no I/O and never read or write
// outside the record, whatever its bytes hold (records may come from other producers).
// Contract: any thread; pure functions over the record passed in.
using Record = std::array<uint8_t, kRecordSize>;

// Field offsets within a record.
constexpr int kTag = 0;              // "M4"
constexpr int kNumber = 2;           // MOB number of the record
constexpr int kFlags = 4;            // bits 0..2 kind, bit 8 lock
constexpr int kLink = 6;             // next MOB number of the chain, 0 = none
constexpr int kRecordBytes = 8;      // 1024
constexpr int kDuration = 12;        // milliseconds
constexpr int kFamily = 17;          // low nibble: 8 G.726, 15 ADPCM family
constexpr int kRate = 18;            // G.726: 16 or 32; ADPCM family: 1
constexpr int kVariant = 19;         // G.726: 0x80; ADPCM family: variant and quality
constexpr int kFamilyConstant = 20;  // G.726: 0; ADPCM family: 0x8045
constexpr int kCharset1 = 36;        // character set of the first title
constexpr int kCharset2 = 38;        // character set of the second title
constexpr int kConstant512 = 40;
constexpr int kConstant16 = 54;
constexpr int kHeaderBytes = 60;       // where the audio starts in the voice object file
constexpr int kDataBytes = 64;         // audio bytes as the writer gave them
constexpr int kClusters = 68;          // G.726: clusters in this file
constexpr int kFirstFrames = 72;       // G.726: frames in the first cluster
constexpr int kLastFrames = 74;        // G.726: frames in the last cluster
constexpr int kFramesPerCluster = 76;  // G.726: frames per full cluster
constexpr int kClusterMs = 78;         // G.726: milliseconds of a full cluster
constexpr int kDate = 81;              // 7 BCD bytes: year (2), month, day, hour, minute, second
constexpr int kTitleArea = 256;        // 256 bytes of title text
constexpr int kTitleAreaSize = 256;
constexpr int kTag2 = 512;         // "M5"
constexpr int kClusters2 = 516;    // G.726: clusters again
constexpr int kClusterList = 520;  // G.726: 2 bytes per cluster: its byte size

constexpr uint16_t kLockBit = 0x100;
constexpr uint16_t kKindMask = 0x7;
constexpr int kMaxClusters = 252;
constexpr int kFramesPerFullCluster = 20;
constexpr int kG726FrameMs = 100;
constexpr int kClusterMsValue = 2000;
constexpr size_t kMaxTitleBytes = 250;       // first title of the normal form
constexpr size_t kMaxSecondOnlyBytes = 253;  // second title of the second-title-only form

// --- Codec fields (offsets 17..23) ---

// Writes offsets 17, 18, 19 and 20 for a track of this codec and mode.
void writeCodec(Record& r, CodecType codec, RecordingMode mode);

// Whether decoding depends on the voice object file's header check (ADPCM2 and TRC records).
bool needsHeaderCheck(const Record& r);

struct DecodedCodec {
    CodecType codec = CodecType::Unknown;
    RecordingMode mode = RecordingMode::HQ;
};
// Codec and mode of a record; headerPassed is used only where needsHeaderCheck(r) holds.
DecodedCodec decodeCodec(const Record& r, bool headerPassed);

// --- G.726 cluster layout ---

// Bytes of one 100 ms frame: 204 in mode LP, 404 otherwise.
uint32_t g726FrameBytes(RecordingMode mode);

struct G726Layout {
    uint32_t clusters = 0;
    uint16_t first = 0;  // frames in the first cluster
    uint16_t last = 0;   // frames in the last cluster
};
// The layout that describes dataBytes of G.726 audio in this mode (at most 252 clusters).
G726Layout g726LayoutFor(uint32_t dataBytes, RecordingMode mode);
// Writes offsets 68..79 (cluster count, first, last, 20 frames per cluster; not the
// milliseconds at 78), 516 and the cluster size list at 520 (clearing stale entries).
void writeG726Layout(Record& r, uint32_t dataBytes, RecordingMode mode);
// The data bytes a G.726 record describes through its cluster fields, the frame size taken
// from offset 18. Computed with wrap-around into 32 bits for nonsense field values.
int32_t g726DataBytes(const Record& r);

// --- Titles (offsets 256..511) ---

struct Titles {
    std::string first;
    std::string second;
    int form = 1;  // 1 normal, 2 second-title-only
};
Titles readTitles(const Record& r);
// Clears the area and writes the normal form: 0x01, the first title (at most 250 bytes) and
// its zero, 0x00 0x01, the second title cut to 250 - length of the first. Texts end at their
// first zero byte.
void writeNormalTitles(Record& r, std::string_view first, std::string_view second);
// Clears the area and writes the second-title-only form: 0x00 0x01 and the second title (at
// most 253 bytes).
void writeSecondOnlyTitle(Record& r, std::string_view second);

// --- Date and time (offsets 81..87, BCD) ---

struct RecordDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// All zero when byte 81 is 0. Nibbles above 9 (other producers) decode arithmetically.
RecordDate readDate(const Record& r);
// Year as four BCD digits (modulo 10000), the others as two (modulo 100); negative values
// are written as 0.
void writeDate(Record& r, const RecordDate& d);
// The date fields of a track's information.
void setDate(TrackInfo& info, const RecordDate& d);

// --- Whole records ---

// A new record n for the track: tags, number, size constant, duration, codec fields, title
// character sets and constants, header and data bytes, date, titles (second-title-only form
// when languageCode is 2, the codec G.726 and the title form 2) and, for G.726, the cluster
// layout and the 2000 ms cluster duration. Flags and link are 0.
Record buildRecord(int n, const TrackInfo& info, int languageCode);

inline uint16_t kindOf(const Record& r) {
    return static_cast<uint16_t>(r[kFlags + 1] & kKindMask);
}

}  // namespace pd::tkm
