#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pd {

// 16-bit PCM WAV files. Thread-safe (no shared state); blocking file I/O.

struct WavAudio {
    int sampleRate = 0;
    std::vector<int16_t> samples;  // mono
};

// Reads a RIFF/WAVE file with 16-bit PCM samples (format 1, or the extensible format with the
// PCM sub-format) in one or two channels; two channels are mixed to mono (their mean).
// Unknown chunks are skipped. Returns false with a short reason in *error (when given) for a
// missing file, another format or a damaged file; a data chunk cut short keeps the whole
// samples that are there.
bool ReadWav(const std::string& path, WavAudio& out, std::string* error = nullptr);

// Writes a mono 16-bit PCM WAV file (44-byte header), replacing any file at path.
// Returns false when the file cannot be written completely.
bool WriteWav(const std::string& path, int sampleRate, const int16_t* samples, size_t count);

// The 44-byte header of a mono 16-bit PCM WAV file at sampleRate Hz holding dataBytes of
// samples (little-endian, as the file stores it).
constexpr size_t kWavHeaderBytes = 44;
void WriteWavHeader(uint8_t* header, int sampleRate, uint32_t dataBytes);
inline bool WriteWav(const std::string& path, const WavAudio& audio) {
    return WriteWav(path, audio.sampleRate, audio.samples.data(), audio.samples.size());
}

}  // namespace pd
