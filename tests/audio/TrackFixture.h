#pragma once
// A voice store in a temporary folder with tracks recorded through the package writer, and
// the TrackHolder form the decoder takes.
#include <memory>
#include <string>
#include <vector>

#include "audio/PcmDecoder.h"
#include "operations/PackageWriter.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"
#include "support/TestSupport.h"

namespace pd::test {

class TrackStore {
public:
    TrackStore() {
        ensureVoiceLayout(dir.path());
        card.scan(dir.path());
        folder = card.folderAt(0);
    }
    // Records stored audio as a new track and returns it as the decoder takes it.
    TrackHolder add(CodecType codec, RecordingMode mode, const EncodedTrack& encoded) {
        TrackInfo info;
        info.title1 = "t";
        const int mob = RecordTrack(*folder, codec, mode, info, encoded);
        return track(mob);
    }
    TrackHolder track(int mob) {
        TrackHolder t;
        t.rootPath = dir.path();
        t.folder = folder;
        t.mob = mob;
        if (mob > 0) folder->readInfo(mob, t.info);
        return t;
    }
    std::string file(int mob) const { return voiceFilePath(folder->folderPath(), mob); }

    TempDir dir;
    VoiceCard card;
    VoiceFolder* folder = nullptr;
};

// Stored audio of n whole blocks whose bytes tell block and byte apart (not meant to decode).
inline EncodedTrack taggedBlocks(int blocks, int blockBytes, int tailBytes = 0) {
    EncodedTrack e;
    e.audio.resize(static_cast<size_t>(blocks) * blockBytes + tailBytes);
    for (size_t i = 0; i < e.audio.size(); ++i)
        e.audio[i] = static_cast<uint8_t>(i / blockBytes * 16 + i % 13);
    e.durationMs = 1000;
    return e;
}

}  // namespace pd::test
