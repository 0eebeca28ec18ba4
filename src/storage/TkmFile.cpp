#include "storage/TkmFile.h"

#include <cstdio>
#include <fstream>

#include "app/ByteOrder.h"
#include "app/ErrorReport.h"
#include "platform/Paths.h"

namespace pd {

// Loading and durations are in place so that the playlist file can be built beside this;
// the remaining operations are being written now.

std::string TkmFile::filePath() const { return folderPath_ + "/" + kFileName; }

bool TkmFile::exists() const { return IsRegularFile(filePath()); }

std::string TkmFile::voiceFilePath(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "/MOB%03d.VM1", n);
    return folderPath_ + name;
}

void TkmFile::load() {
    if (!exists()) return;
    std::ifstream in(filePath(), std::ios::binary);
    if (!in) {
        ReportError(10058);
        return;
    }
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0);
    std::vector<uint8_t> data(size > 0 ? static_cast<size_t>(size) : 0);
    if (!data.empty() && !in.read(reinterpret_cast<char*>(data.data()), size)) {
        ReportError(10045);
    } else {
        image_ = std::move(data);
        loaded_ = true;
    }
    checks_.fill(Check::Unchecked);
}

const uint8_t* TkmFile::recordPtr(int n) const {
    if (n < 1 || n > kMaxMob) return nullptr;
    size_t end = static_cast<size_t>(n) * kRecordSize;
    return end <= image_.size() ? image_.data() + end - kRecordSize : nullptr;
}

uint32_t TkmFile::durationOf(int n) {
    ensureLoaded();
    const uint8_t* r = recordPtr(n);
    return r ? ReadBE32(r + 12) : 0;
}

}  // namespace pd
