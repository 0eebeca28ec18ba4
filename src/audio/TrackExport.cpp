#include "audio/TrackExport.h"

#include <cstdio>
#include <cstring>

#include "audio/WavFile.h"

namespace pd {
namespace {

constexpr uint32_t kRequestBytes = 1 << 16;
constexpr size_t kMaxTitleBytes = 100;

}  // namespace

bool DecodeTrack(DecoderService& decoder, const TrackHolder& track, std::vector<int16_t>& samples,
                 int& sampleRate) {
    samples.clear();
    sampleRate = 0;
    if (!decoder.Open(track)) return false;
    sampleRate = static_cast<int>(decoder.SampleRate());
    if (!decoder.Start(0)) {
        decoder.Stop();
        return false;
    }
    // A rough size from the track's duration keeps the buffer from growing many times.
    samples.reserve(static_cast<size_t>(track.info.durationMs) * static_cast<size_t>(sampleRate) /
                        1000 +
                    kRequestBytes);
    // int16_t storage keeps the PCM aligned for reading it back as samples.
    std::vector<int16_t> storage(kRequestBytes / 2);
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(storage.data());
    for (;;) {
        const uint32_t got = decoder.Read(bytes, kRequestBytes);
        const uint32_t written = got ? got : decoder.LastReadBytes();
        const int16_t* pcm = storage.data();
        samples.insert(samples.end(), pcm, pcm + written / 2);
        if (got == 0) break;
    }
    decoder.Stop();
    return true;
}

bool ExportTrackToWav(DecoderService& decoder, const TrackHolder& track, const std::string& path,
                      std::string* error) {
    std::vector<int16_t> samples;
    int rate = 0;
    if (!DecodeTrack(decoder, track, samples, rate)) {
        if (error) *error = "the track cannot be decoded";
        return false;
    }
    if (!WriteWav(path, rate, samples.data(), samples.size())) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

std::string ExportFileName(int position, const std::string& titleUtf8) {
    std::string title;
    for (unsigned char c : titleUtf8) {
        if (c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c))
            title += '_';
        else
            title += static_cast<char>(c);
    }
    if (title.size() > kMaxTitleBytes) {
        size_t cut = kMaxTitleBytes;
        // Back up to the start of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80) --cut;
        title.resize(cut);
    }
    size_t first = title.find_first_not_of(". ");
    title = first == std::string::npos ? std::string() : title.substr(first);
    while (!title.empty() && (title.back() == '.' || title.back() == ' ')) title.pop_back();
    char number[16];
    std::snprintf(number, sizeof number, "%03d", position);
    return title.empty() ? std::string(number) + ".wav"
                         : std::string(number) + " " + title + ".wav";
}

}  // namespace pd
