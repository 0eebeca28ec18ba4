/*
 * Small export helpers. One wires a SoundFileSink to StreamTrack, one picks the title the user
 * sees for a track, and one swaps the extension of an export file name.
 */
#include "operations/TrackExporter.h"

#include "audio/TrackExport.h"
#include "base/CodePage.h"
#include "base/Language.h"

namespace pd {

bool ExportTrackToFile(DecoderService& decoder, const TrackHolder& track, const std::string& path,
                       ExportFormat format, const std::string& titleUtf8, std::string* error,
                       const ExportCancelled& cancelled) {
    SoundFileSink sink(path, format, titleUtf8);
    return StreamTrack(decoder, track, sink, error, cancelled);
}

std::string TrackTitleUtf8(const TrackInfo& info) {
    const std::string& chosen = kanaMode() == 1 ? info.title1 : info.title2;
    return StoreToUtf8(chosen.empty() ? (kanaMode() == 1 ? info.title2 : info.title1) : chosen);
}

std::string ExportFileNameFor(int position, const std::string& titleUtf8, ExportFormat format) {
    std::string name = ExportFileName(position, titleUtf8);
    // Cuts the four bytes of ".wav" that ExportFileName ends with, so the format's own extension
    // can be added.
    name.resize(name.size() - 4);  // ".wav"
    return name + "." + ExportFormatExtension(format);
}

}  // namespace pd
