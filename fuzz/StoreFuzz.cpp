// Arbitrary management files and voice object file headers through every read of the store:
// the track records, the playlist, the folder model and the checker. The input is split into
// SD_VOICE.PLM (first 2560 bytes), then SD_VOICE.TKM; a few voice object files get the first
// bytes of the records as their content so header checks and chain sizes have files to read.
#include <cstdint>
#include <cstdio>

#include "FuzzSupport.h"
#include "storage/StoreChecker.h"
#include "storage/VoiceCard.h"

using namespace pd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::quietPorts();
    std::string folderPath = fuzz::freshVoiceFolder();
    size_t plmBytes = size < 2560 ? size : 2560;
    fuzz::writeBytes(folderPath + "/SD_VOICE.PLM", data, plmBytes);
    fuzz::writeBytes(folderPath + "/SD_VOICE.TKM", data + plmBytes, size - plmBytes);
    for (int n : {1, 2, 3, 5}) {
        size_t at = plmBytes + static_cast<size_t>(n - 1) * 1024;
        size_t len = at < size ? (size - at < 600 ? size - at : 600) : 0;
        fuzz::writeBytes(voiceFilePath(folderPath, n), data + (len ? at : 0), len);
    }

    VoiceFolder folder;
    folder.init(1, folderPath, 999);
    int tracks = folder.trackCount();
    for (int position = 0; position < tracks && position < 1000; ++position) {
        int n = folder.numberAt(position);
        TrackInfo info;
        folder.readInfo(n, info);
        folder.partCount(n);
        folder.positionOf(n);
        folder.slotOf(n);
    }
    for (int slot = 0; slot < 1000; ++slot) folder.plm().spanAt(slot);
    folder.lockedCount();
    folder.firstFreeNumber();
    for (int n = 0; n <= 1000; n += 7) {
        folder.tkm().chainBytes(n);
        folder.tkm().headerCheck(n);
    }
    checkFolder(folderPath, "fuzz");
    // Changing operations on the same input: a move, a delete and a re-normalize.
    if (tracks >= 2) folder.plm().moveTrack(tracks - 1, 0);
    if (tracks >= 1) folder.deleteTrack(folder.numberAt(0));
    folder.plm().normalize();
    return 0;
}
