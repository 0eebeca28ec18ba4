/*
 * Streams PCM through a resampler and a voice codec into numbered part files in a spool folder,
 * gathering coded bytes in a buffer before each write. start opens the first part. write and
 * finish feed pieces through resample, encode and append, and append opens a new part whenever a
 * G.726 part reaches its byte limit. record then renames each finished part into the voice folder
 * through RecordTrackFiles. The destructor unlinks every part whose path was not cleared by a
 * successful rename.
 */
#include "operations/TrackFileEncoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>

#include "audio/VoiceCodec.h"
#include "operations/PackageWriter.h"
#include "platform/FileAttributes.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

// Bytes gathered before one write to a part file, and samples coded in one go.
constexpr size_t kWriteBytes = 256 * 1024;
constexpr size_t kPieceSamples = 64 * 1024;

// Keeps errno across building the message, so callers still see the failing call's code.
bool failWith(std::string* error, const std::string& text) {
    const int saved = errno;
    if (error) *error = text;
    errno = saved;
    return false;
}

// Syncs the folder that holds path, so that a new file's name survives a power cut.
bool syncFolderOf(const std::string& path) {
    // Opens the text before the last '/'. EINVAL, which fsync returns where a folder cannot be
    // synced, counts as success.
    const int fd = ::open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
}

}  // namespace

TrackFileEncoder::TrackFileEncoder(CodecType codec, RecordingMode mode, std::string spoolFolder)
    : codec_(codec), mode_(mode), spool_(std::move(spoolFolder)) {}

TrackFileEncoder::~TrackFileEncoder() {
    if (fd_ >= 0) ::close(fd_);
    if (keepParts_) return;
    for (const Part& part : parts_)
        if (!part.path.empty()) ::unlink(part.path.c_str());
}

bool TrackFileEncoder::start(int inputRate, std::string* error) {
    // A second start on the same object is refused, whether the coder is live or parts already
    // exist.
    if (coder_ || !parts_.empty()) return failWith(error, "the track is already begun");
    if (!CodecHasMode(codec_, mode_)) return failWith(error, "the codec has no such mode");
    rate_ = CodecSampleRate(codec_, mode_);
    g726_ = codec_ == CodecType::G726;
    // The limit is the block size times the frame limit. For other codecs it is 0, and append then
    // never splits.
    perPart_ = g726_ ? static_cast<uint64_t>(CodecBlockBytes(codec_, mode_)) * kMaxG726FramesPerFile
                     : 0;
    if (!resampler_.start(inputRate, rate_))
        return failWith(error, "cannot resample " + std::to_string(inputRate) + " Hz to " +
                                   std::to_string(rate_) + " Hz");
    coder_ = MakeVoiceCodec(codec_);
    if (!coder_->InitEncoder(static_cast<int>(mode_))) {
        coder_.reset();
        return failWith(error, "cannot encode the audio");
    }
    buffer_.reserve(kWriteBytes);
    return openPart(error);
}

bool TrackFileEncoder::openPart(std::string* error) {
    Part part;
    // Numbering starts one past the parts made so far and skips names already in the spool: with a
    // leftover part1.vm1, the first part becomes part2.vm1.
    for (int n = static_cast<int>(parts_.size()) + 1;; ++n) {
        part.path = spool_ + "/part" + std::to_string(n) + ".vm1";
        fd_ = ::open(part.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ >= 0) break;
        if (errno != EEXIST)
            return failWith(error, "cannot write " + part.path + ": " + std::strerror(errno));
    }
    parts_.push_back(part);
    if (durable_ && (::fsync(fd_) != 0 || !syncFolderOf(part.path)))
        return failWith(error, "cannot sync " + part.path + ": " + std::strerror(errno));
    // G.726 parts get no header. The others begin with the voice object header, which goes through
    // the buffer but is not counted in part.bytes.
    if (g726_) return true;
    const auto header = VoiceObjectHeader(codec_, mode_);
    return putRaw(header.data(), header.size(), error);
}

bool TrackFileEncoder::putRaw(const uint8_t* bytes, size_t count, std::string* error) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    // Bytes reach the file only once the buffer holds kWriteBytes or more; smaller amounts wait
    // for a later put, closePart or sync.
    return buffer_.size() < kWriteBytes || flushBuffer(error);
}

bool TrackFileEncoder::flushBuffer(std::string* error) {
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of zero bytes is reported as a full disk, so the message carries a reason.
            if (put == 0) errno = ENOSPC;
            return failWith(error, "cannot write " + parts_.back().path + ": " +
                                       std::strerror(errno));
        }
        done += static_cast<size_t>(put);
    }
    buffer_.clear();
    return true;
}

bool TrackFileEncoder::closePart(std::string* error) {
    if (fd_ < 0) return true;
    bool ok = flushBuffer(error);
    buffer_.clear();
    if (ok && durable_ && ::fsync(fd_) != 0)
        ok = failWith(error, "cannot sync " + parts_.back().path + ": " + std::strerror(errno));
    // A close failure is reported only when nothing failed before it, and fd_ is reset either way.
    if (::close(fd_) != 0 && ok)
        ok = failWith(error, "cannot write " + parts_.back().path + ": " + std::strerror(errno));
    fd_ = -1;
    return ok;
}

bool TrackFileEncoder::append(const uint8_t* bytes, size_t count, std::string* error) {
    while (count > 0) {
        Part& part = parts_.back();
        // When the current part is exactly full, a new one is opened and the loop tries the same
        // bytes again.
        if (perPart_ && part.bytes == perPart_) {
            // A G.726 file is full: the chain goes on in the next one.
            if (!closePart(error) || !openPart(error)) return false;
            continue;
        }
        size_t take = count;
        // Takes at most the room left: with 100 bytes free and 300 to append, 100 go here and 200
        // go to the next part.
        if (perPart_ && take > perPart_ - part.bytes) take = static_cast<size_t>(perPart_ - part.bytes);
        if (!putRaw(bytes, take, error)) return false;
        parts_.back().bytes += take;
        audioBytes_ += take;
        bytes += take;
        count -= take;
    }
    return true;
}

bool TrackFileEncoder::write(const int16_t* samples, size_t count, std::string* error) {
    if (!coder_ || finished_) return failWith(error, "the track is not begun");
    for (size_t at = 0; at < count; at += kPieceSamples) {
        const size_t n = std::min(kPieceSamples, count - at);
        resampled_.clear();
        if (!resampler_.push(samples + at, n, resampled_)) return failWith(error, "cannot resample");
        // The resampler may hold back a whole piece; nothing is coded for it then.
        if (resampled_.empty()) continue;
        samples_ += resampled_.size();
        coded_.resize(coder_->EncodeBound(resampled_.size()));
        const int made = coder_->Encode(resampled_.data(), coded_.data(),
                                        static_cast<int>(resampled_.size()));
        if (!append(coded_.data(), static_cast<size_t>(std::max(made, 0)), error)) return false;
    }
    return true;
}

bool TrackFileEncoder::finish(std::string* error) {
    if (!coder_ || finished_) return failWith(error, "the track is not begun");
    resampled_.clear();
    if (!resampler_.finish(resampled_)) return failWith(error, "cannot resample");
    samples_ += resampled_.size();
    // Makes room for the resampler's rest plus the coder's flush output, which Encode emits when
    // called with no input.
    coded_.resize(coder_->EncodeBound(resampled_.size()) + coder_->EncodeBound(0));
    int made = 0;
    if (!resampled_.empty())
        made = coder_->Encode(resampled_.data(), coded_.data(), static_cast<int>(resampled_.size()));
    made += coder_->Encode(nullptr, coded_.data() + made, 0);
    if (!append(coded_.data(), static_cast<size_t>(std::max(made, 0)), error)) return false;
    if (!closePart(error)) return false;
    finished_ = true;
    // Swapping with empty vectors frees the work buffers, since only record may follow.
    std::vector<int16_t>().swap(resampled_);
    std::vector<uint8_t>().swap(coded_);
    return true;
}

bool TrackFileEncoder::sync(std::string* error) {
    if (fd_ < 0) return true;
    if (!flushBuffer(error)) return false;
    if (durable_ && ::fdatasync(fd_) != 0)
        return failWith(error, "cannot sync " + parts_.back().path + ": " + std::strerror(errno));
    return true;
}

uint32_t TrackFileEncoder::durationMs() const {
    // Rounded down: 12345 samples at 8000 Hz give 1543 ms.
    return rate_ ? static_cast<uint32_t>(samples_ * 1000 / static_cast<uint64_t>(rate_)) : 0;
}

int TrackFileEncoder::record(VoiceFolder& folder, const TrackInfo& info) {
    if (!finished_) return 0;
    std::vector<uint64_t> sizes;
    for (const Part& part : parts_) sizes.push_back(part.bytes);
    return RecordTrackFiles(folder, codec_, mode_, info, durationMs(), sizes,
                            [&](size_t i, const std::string& path) {
                                SetProtected(path, false);
                                if (::rename(parts_[i].path.c_str(), path.c_str()) != 0)
                                    return false;
                                // Clearing the path keeps the destructor from unlinking the file
                                // that now lives in the voice folder.
                                parts_[i].path.clear();
                                SetProtected(path, true);
                                return true;
                            });
}

}  // namespace pd
