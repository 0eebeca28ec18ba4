/*
 * Parses and formats the listening speed in tenths and a position as minutes and seconds; every
 * number goes through allDigits.
 */
#include "audio/ListeningOptions.h"

#include <algorithm>
#include <cctype>

namespace pd {

namespace {
bool allDigits(const std::string& s) {
    // Empty text is rejected and at most six digits are allowed, so std::stoi and std::stoul
    // neither meet a non-number nor a value too long for them.
    return !s.empty() && s.size() <= 6 &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}
}  // namespace

int ClampSpeedTenths(int tenths) {
    return std::clamp(tenths, ListeningOptions::kMinSpeedTenths, ListeningOptions::kMaxSpeedTenths);
}

std::optional<int> ParseSpeed(const std::string& text) {
    std::string s = text;
    if (!s.empty() && (s.back() == 'x' || s.back() == 'X')) s.pop_back();
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot);
    // No dot means fraction "0": "2" gives 20, and "1.5x" gives whole "1" and fraction "5", so 15.
    std::string fraction = dot == std::string::npos ? "0" : s.substr(dot + 1);
    if (!allDigits(whole) || !allDigits(fraction) || fraction.size() > 1) return std::nullopt;
    int tenths = std::stoi(whole) * 10 + (fraction[0] - '0');
    if (tenths < ListeningOptions::kMinSpeedTenths || tenths > ListeningOptions::kMaxSpeedTenths)
        return std::nullopt;
    return tenths;
}

std::string FormatSpeed(int tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "x";
}

std::optional<uint32_t> ParseMinutesSeconds(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        if (!allDigits(text)) return std::nullopt;
        // Without a colon the whole text is seconds: "90" gives 90000.
        return static_cast<uint32_t>(std::stoul(text)) * 1000u;
    }
    std::string minutes = text.substr(0, colon), seconds = text.substr(colon + 1);
    // Exactly two second digits: "1:05" gives 65000, while "1:5" is rejected.
    if (!allDigits(minutes) || seconds.size() != 2 || !allDigits(seconds)) return std::nullopt;
    uint32_t s = static_cast<uint32_t>(std::stoul(seconds));
    if (s >= 60) return std::nullopt;
    return (static_cast<uint32_t>(std::stoul(minutes)) * 60u + s) * 1000u;
}

}  // namespace pd
