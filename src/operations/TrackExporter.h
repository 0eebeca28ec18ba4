#pragma once
#include <functional>
#include <string>

#include "audio/DecoderService.h"
#include "audio/SoundFileSink.h"

namespace pd {

class PcmSink;

// Exporting tracks to audio files: the track is decoded block by block into a PcmSink (a
// SoundFileSink for files), so that no track is held whole in memory.
// Contract: the caller's thread; the decoder must not be in use by playback meanwhile (the
// track is opened, started at 0, drained and stopped).

// Asked between blocks; true stops the export (the sink is abandoned).
using ExportCancelled = std::function<bool()>;

// Exports the track into an audio file of the format at path, with titleUtf8 in its tags.
// The file appears only when it is whole (see SoundFileSink).
bool ExportTrackToFile(DecoderService& decoder, const TrackHolder& track, const std::string& path,
                       ExportFormat format, const std::string& titleUtf8,
                       std::string* error = nullptr, const ExportCancelled& cancelled = {});

// The title the user sees for a track in UTF-8: the second title, in kana mode 1 the first;
// the other one when that is empty.
std::string TrackTitleUtf8(const TrackInfo& info);

// ExportFileName (audio/TrackExport) with the format's extension instead of ".wav".
std::string ExportFileNameFor(int position, const std::string& titleUtf8, ExportFormat format);

}  // namespace pd
