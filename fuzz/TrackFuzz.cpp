// Arbitrary voice object files through the three track streams and their decoders, the way
// playback and export read them. Input layout:
//   byte 0      codec and recording mode (one of the eight stored forms, modulo 8)
//   byte 1      bit 0: the record fields below replace the recorded ones
//               bit 1: the file is split in two and the first record links to the second
//   bytes 2-9   header bytes (2), data bytes (3), start position in 100 ms (1), request seed (2)
//   the rest    the voice object file, byte for byte (header included)
#include <dlfcn.h>
#include <unistd.h>
#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "audio/DecoderService.h"
#include "audio/VoiceCodec.h"
#include "base/ByteOrder.h"
#include "codecs/TrcApi.h"
#include "operations/PackageWriter.h"
#include "storage/TkmFile.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

using namespace pd;

namespace {

struct Form {
    CodecType codec;
    RecordingMode mode;
};
constexpr Form kForms[] = {
    {CodecType::Adpcm2, RecordingMode::LP}, {CodecType::Adpcm2, RecordingMode::SP},
    {CodecType::Adpcm2, RecordingMode::HQ}, {CodecType::Trc, RecordingMode::SP},
    {CodecType::Trc, RecordingMode::FQ},    {CodecType::Trc, RecordingMode::HQ},
    {CodecType::G726, RecordingMode::LP},   {CodecType::G726, RecordingMode::SP},
};

int record(VoiceFolder& folder, const Form& form, const uint8_t* bytes, size_t size) {
    TrackInfo info;
    info.title1 = "f";
    EncodedTrack track;
    track.durationMs = 1000;
    int mob = RecordTrack(folder, form.codec, form.mode, info, track);
    if (mob > 0) fuzz::writeBytes(voiceFilePath(folder.folderPath(), mob), bytes, size);
    return mob;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    fuzz::quietPorts();
#ifdef PD_TRC_LIBRARY
    // The TRC library is coverage-instrumented too; the codec unloads it after each track,
    // which would leave the fuzzer reading unmapped counters. Loading it once with
    // RTLD_NODELETE keeps it mapped for the life of the process.
    static void* pinned = [] {
        ::setenv(kTrcLibraryEnv, PD_TRC_LIBRARY, 0);
        return ::dlopen(PD_TRC_LIBRARY, RTLD_NOW | RTLD_NODELETE);
    }();
    (void)pinned;
#endif
    const Form& form = kForms[data[0] % 8];
    const uint8_t flags = data[1];
    const uint8_t* file = data + 10;
    const size_t fileSize = size - 10;

    std::string folderPath = fuzz::freshVoiceFolder();
    std::string root =
        folderPath.substr(0, folderPath.size() - std::string("SD_VOICE/SD_VC001").size());
    ::rmdir(folderPath.c_str());  // an empty SD_VC001 would be taken as made already
    ensureVoiceLayout(root);
    VoiceCard card;
    card.scan(root);
    VoiceFolder* folder = card.folderAt(0);
    if (!folder) return 0;

    const bool chain = (flags & 2) != 0;
    const size_t firstSize = chain ? fileSize / 2 : fileSize;
    int mob = record(*folder, form, file, firstSize);
    if (mob <= 0) return 0;
    if (chain) {
        int second = record(*folder, form, file + firstSize, fileSize - firstSize);
        if (second > 0) {
            auto r = folder->tkm().record(mob);
            WriteBE16(r.data() + 6, static_cast<uint16_t>(second));
            folder->tkm().writeRecord(mob, r.data());
            folder->reload();
        }
    }

    TrackHolder track;
    track.rootPath = root;
    track.folder = folder;
    track.mob = mob;
    folder->readInfo(mob, track.info);
    if (flags & 1) {
        track.info.headerBytes = ReadBE16(data + 2);
        track.info.dataBytes = static_cast<int32_t>(ReadBE16(data + 4)) * 3;
        track.info.fileBytes = static_cast<uint32_t>(fileSize);
    }

    static DecoderService decoder;
    if (!decoder.Open(track)) return 0;
    decoder.Start(data[6] * 100u);
    std::vector<uint8_t> buffer(65536);
    uint32_t seed = ReadBE16(data + 7) | 1u;
    for (int request = 0; request < 64; ++request) {
        seed = seed * 1103515245u + 12345u;
        uint32_t bytes = 1 + (seed >> 8) % 65000;
        if ((seed >> 4) % 16 == 0) decoder.Seek((seed >> 12) % 4000);
        if (decoder.Read(buffer.data(), bytes) == 0) break;
        if (decoder.CarriedSamples() * 2 > DecoderService::kCarryBytes) std::abort();
    }
    decoder.Stop();
    return 0;
}
