#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pd {

// PNG files of 8-bit RGBA pictures (libpng), for the command-line tool's pictures and the
// tests that read them back.
// Units: pixels are 4 bytes each (R, G, B, A), rows from the top, no padding.
// Threads: any. Failure: false with a short reason in *error (when given); a failed write
// leaves no file (the picture is written beside the target and renamed over it).
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
              std::string* error = nullptr);
// Reads any PNG as 8-bit RGBA.
bool ReadPng(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
             std::string* error = nullptr);

}  // namespace pd
