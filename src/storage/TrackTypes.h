#pragma once
#include <cstdint>
#include <string>

namespace pd {

// The codec of a track. Decoding a track record yields only Adpcm2, G726, Trc or Unknown;
// Adpcm1 and Trc2 exist for their display names and the codec-family counts of transfers.
enum class CodecType : int { Adpcm2 = 0, Adpcm1 = 1, G726 = 2, Trc = 3, Trc2 = 4, Unknown = 5 };

// The quality mode of a track.
enum class RecordingMode : int { HQ = 0, SP = 1, LP = 2, FQ = 3 };

// The 3-bit kind of a MOB number in the track records and the playlist table.
enum class TrackKind : int {
    Single = 0,   // a track held in this one voice object file
    First = 1,    // first file of a chain
    Middle = 2,   // middle file of a chain
    Last = 3,     // last file of a chain
    FreeBelow = 4,
    FreeAbove = 5,
};

// "ADPCM2", "ADPCM1", "G.726", "TRC" (3 and 4), "UNKNOWN" (5 and any other value).
const char* codecName(CodecType codec);
// "HQ", "SP", "FQ"; every other value "LP".
const char* modeName(RecordingMode mode);
// Playable codecs: ADPCM2, G.726 and TRC (3).
bool isPlayable(CodecType codec);

// Limits of the store.
constexpr int kMaxMob = 999;            // MOB numbers per voice folder
constexpr int kMaxFolders = 999;        // voice folders per card
constexpr int kMaxChainLinks = 999;     // links followed in a chain
constexpr int kMaxCards = 100;          // cards remembered by the registry
constexpr int kRecordSize = 1024;       // bytes of one track record
constexpr int kPlmSize = 2560;          // bytes of the playlist management file
constexpr int kVoiceHeaderBytes = 512;  // header of ADPCM2 and TRC voice object files

// Whether n can name a voice object file of a folder (MOB001 to MOB999).
constexpr bool isMobNumber(int n) {
    return n >= 1 && n <= kMaxMob;
}

// The first six fields of a track record: codec, mode, sizes and link.
struct TrackBasics {
    uint32_t durationMs = 0;
    uint32_t headerBytes = 0;
    uint32_t nextMob = 0;
    CodecType codec = CodecType::Unknown;
    RecordingMode mode = RecordingMode::HQ;
    int32_t dataBytes = 0;
};

// The decoded track record, as the rest of the program sees one track. Texts are bytes in
// the store's code page.
struct TrackInfo : TrackBasics {
    std::string title1;
    std::string title2;
    int32_t titleForm = 1;  // 1 normal, 2 second-title-only
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    uint32_t locked = 0;
    uint32_t fileBytes = 0;   // sum of the chain's file sizes; 0 when one is missing
    std::string folderName;   // filled in by the voice folder
};

}  // namespace pd
