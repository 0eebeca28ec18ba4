/*
 * Implements the shared POSIX file handling of track streams and the one-file variant. That
 * variant reads blocks after the track's header up to the length limit. OpenAt opens the file,
 * then SeekMs sets position_, which ReadBlock advances and clips.
 */
#include "audio/TrackStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "base/ErrorReport.h"

namespace pd {

TrackStream::~TrackStream() {
    Close();
}

uint32_t TrackStream::Setup(const TrackHolder& track) {
    track_ = track;
    return 0;
}

bool TrackStream::OpenAt(uint32_t) {
    return true;
}
bool TrackStream::SeekMs(uint32_t) {
    return true;
}
int TrackStream::ReadBlock(uint8_t*) {
    return 0;
}

void TrackStream::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int64_t TrackStream::BlockOffsetForMs(uint32_t ms) const {
    // Example: 1000 ms at 914.2857 bytes a second with 512-byte blocks gives 914, rounded down to
    // 512.
    const double x = std::trunc(static_cast<double>(ms) * byteRate_ * 0.001);
    const int64_t bytes = static_cast<int64_t>(x);
    return blockSize_ == 0 ? bytes : bytes - bytes % blockSize_;
}

bool TrackStream::openFile(const std::string& path) {
    Close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

int TrackStream::readFile(uint8_t* buffer, int size) {
    int have = 0;
    while (have < size) {
        const ssize_t got = ::read(fd_, buffer + have, static_cast<size_t>(size - have));
        // A read interrupted by a signal is retried; an error after some bytes returns those bytes
        // instead of -1.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return have > 0 ? have : -1;
        if (got == 0) break;
        have += static_cast<int>(got);
    }
    return have;
}

bool TrackStream::seekFile(int64_t offset) {
    return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == offset;
}

// --- One file ---

bool OneFileTrackStream::OpenAt(uint32_t ms) {
    if (!openFile(path_)) {
        ReportError(10058);
        return false;
    }
    return SeekMs(ms);
}

bool OneFileTrackStream::SeekMs(uint32_t ms) {
    const int64_t offset = BlockOffsetForMs(ms);
    // An offset equal to limit_ passes, so a seek to the very end succeeds and the next ReadBlock
    // delivers 0.
    if (offset > limit_) return false;
    position_ = offset;
    // The file offset adds the header's bytes, while position_ counts from the start of the audio
    // data.
    return seekFile(static_cast<int64_t>(track_.info.headerBytes) + offset);
}

int OneFileTrackStream::ReadBlock(uint8_t* buffer) {
    if (!isOpen()) return 0;
    int got = readFile(buffer, static_cast<int>(blockSize_));
    if (got <= 0) return 0;
    // Example: limit 1000, position 512 and a 512-byte read deliver only 488 bytes.
    if (position_ + got > limit_) got = static_cast<int>(std::max<int64_t>(0, limit_ - position_));
    position_ += got;
    return got;
}

}  // namespace pd
