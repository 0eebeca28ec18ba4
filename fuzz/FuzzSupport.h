#pragma once
// Shared set-up of the fuzz targets: a private scratch voice folder per process, and quiet
// ports so that reports of bad files go nowhere.
#include <cstddef>
#include <cstdint>
#include <string>

namespace pd::fuzz {

// A voice folder path (no trailing '/') inside a per-process scratch card, emptied on each call.
std::string freshVoiceFolder();
// Writes bytes to path (created or emptied).
void writeBytes(const std::string& path, const uint8_t* data, size_t size);
// Installs a message port that drops everything (once per process).
void quietPorts();

}  // namespace pd::fuzz
