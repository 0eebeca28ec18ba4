#pragma once
#include <string>

namespace pd {

class VoiceCard;

// The limits of one transfer batch into one destination card, and which of the batch's
// once-only questions were already asked. Built when a batch starts, dropped when it ends.
// The three counts are the batch's tracks by codec family: ADPCM (codecs 0 and 1), G.726
// (codec 2), TRC (codecs 3 and 4); the paste batch passes the clipboard's counts.
struct TransferLimits {
    // The codec value of a request meaning "each track keeps its own codec".
    static constexpr int kKeepCodec = 6;

    VoiceCard* card = nullptr;
    int driveKind = 0;  // VoiceCard::kDriveFixed or kDriveRemovable
    std::string cardPath;
    int requestedCodec = kKeepCodec;
    int adpcmCount = 0, g726Count = 0, trcCount = 0;
    bool askedFolderSize = false;  // the 100-file question was asked in this batch
    bool askedCardSize = false;    // the 999-track question was asked in this batch
};

}  // namespace pd
