#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pd {

// How the listener wants a track played: the speed (track time per wall time, the pitch
// kept), whether long pauses are shortened and whether the voice is levelled and cleaned.
// A plain value; copy it freely.
struct ListeningOptions {
    static constexpr int kMinSpeedTenths = 5;   // 0.5x
    static constexpr int kMaxSpeedTenths = 30;  // 3.0x
    static constexpr int kNormalSpeedTenths = 10;

    int speedTenths = kNormalSpeedTenths;  // the speed in tenths: 5..30
    bool skipSilence = false;
    bool clearVoice = false;

    double speed() const { return speedTenths / 10.0; }
    // Nothing to do: the decoder's PCM goes to the sound buffer as it is.
    bool plain() const {
        return speedTenths == kNormalSpeedTenths && !skipSilence && !clearVoice;
    }
    bool operator==(const ListeningOptions&) const = default;
};

// tenths clamped to 5..30.
int ClampSpeedTenths(int tenths);
// "1.5" or "1.5x" -> 15; nullopt for text, more than one decimal or a value outside 0.5..3.0.
std::optional<int> ParseSpeed(const std::string& text);
// 15 -> "1.5x".
std::string FormatSpeed(int tenths);
// "M:SS", "MM:SS" or whole seconds "SS" -> milliseconds; nullopt for anything else (seconds
// 60 or more after a colon, signs, text).
std::optional<uint32_t> ParseMinutesSeconds(const std::string& text);

}  // namespace pd
