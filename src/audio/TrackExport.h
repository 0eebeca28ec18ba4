#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/DecoderService.h"
#include "audio/PcmSink.h"

namespace pd {

// Decoding whole tracks to PCM and WAV files (the command-line export).
// Contract: the caller's thread; the decoder must not be in use by playback meanwhile (the
// track is opened, started at 0, drained and stopped).

// Decodes the whole track block by block into sink (begin, write per block, finish), holding
// one decoder request (64 KiB) at a time whatever the track's record says about its length:
// the data actually there decide. cancelled (when given) is asked between blocks; true stops
// the export. False with a short reason in *error (when given) when the decoder cannot open
// or start the track, the sink fails or the export was cancelled (the sink is then abandoned).
bool StreamTrack(DecoderService& decoder, const TrackHolder& track, PcmSink& sink,
                 std::string* error = nullptr, const std::function<bool()>& cancelled = {});

// Decodes the whole track into samples (16-bit mono at *sampleRate Hz). False when the
// decoder cannot open or start the track (messages as the decoder shows them). A track that
// ends early (a short or damaged file) gives the samples decoded up to there.
bool DecodeTrack(DecoderService& decoder, const TrackHolder& track, std::vector<int16_t>& samples,
                 int& sampleRate);

// Streams the track into a mono 16-bit WAV file at the track's sample rate (WavSink). False
// with a short reason in *error (when given) when decoding or writing fails; no partial file
// stays.
bool ExportTrackToWav(DecoderService& decoder, const TrackHolder& track, const std::string& path,
                      std::string* error = nullptr);

// A file name for the track at a 1-based position and its UTF-8 title: "007 Title.wav", or
// "007.wav" without a title. Characters that are unsafe in file names on common file systems
// ('/', '\\', ':', '*', '?', '"', '<', '>', '|' and control characters) become '_', leading
// dots and spaces and trailing dots and spaces are dropped, and the title is cut to 100 bytes at a
// character boundary. The result never names another folder.
std::string ExportFileName(int position, const std::string& titleUtf8);

}  // namespace pd
