#include "operations/TrackExporter.h"

#include <vector>

#include "audio/TrackExport.h"
#include "base/CodePage.h"
#include "base/Language.h"

namespace pd {
namespace {

constexpr uint32_t kRequestBytes = 1 << 16;

bool failWith(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

bool StreamTrackToSink(DecoderService& decoder, const TrackHolder& track, PcmSink& sink,
                       std::string* error, const ExportCancelled& cancelled) {
    if (!decoder.Open(track)) return failWith(error, "the track cannot be decoded");
    if (!decoder.Start(0)) {
        decoder.Stop();
        return failWith(error, "the track cannot be decoded");
    }
    auto giveUp = [&](const std::string& text) {
        decoder.Stop();
        sink.abandon();
        return failWith(error, text);
    };
    if (!sink.begin(static_cast<int>(decoder.SampleRate()))) return giveUp(sink.error());
    // int16_t storage keeps the PCM aligned for reading it as samples.
    std::vector<int16_t> storage(kRequestBytes / 2);
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(storage.data());
    for (;;) {
        if (cancelled && cancelled()) return giveUp("cancelled");
        const uint32_t got = decoder.Read(bytes, kRequestBytes);
        const uint32_t written = got ? got : decoder.LastReadBytes();
        if (written >= 2 && !sink.write(storage.data(), written / 2)) return giveUp(sink.error());
        if (got == 0) break;
    }
    decoder.Stop();
    if (!sink.finish()) {
        sink.abandon();
        return failWith(error, sink.error());
    }
    return true;
}

bool ExportTrackToFile(DecoderService& decoder, const TrackHolder& track, const std::string& path,
                       ExportFormat format, const std::string& titleUtf8, std::string* error,
                       const ExportCancelled& cancelled) {
    SoundFileSink sink(path, format, titleUtf8);
    return StreamTrackToSink(decoder, track, sink, error, cancelled);
}

std::string TrackTitleUtf8(const TrackInfo& info) {
    const std::string& chosen = kanaMode() == 1 ? info.title1 : info.title2;
    return StoreToUtf8(chosen.empty() ? (kanaMode() == 1 ? info.title2 : info.title1) : chosen);
}

std::string ExportFileNameFor(int position, const std::string& titleUtf8, ExportFormat format) {
    std::string name = ExportFileName(position, titleUtf8);
    name.resize(name.size() - 4);  // ".wav"
    return name + "." + ExportFormatExtension(format);
}

}  // namespace pd
