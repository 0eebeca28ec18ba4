#include "operations/RecordingRecovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/VoiceCodec.h"
#include "base/ErrorReport.h"
#include "operations/PackageWriter.h"
#include "operations/RecordingSpool.h"
#include "platform/FileAttributes.h"
#include "platform/FileTree.h"
#include "storage/ManagementSnapshot.h"
#include "storage/StoreTransaction.h"
#include "storage/VoiceCard.h"
#include "storage/VoiceFolder.h"

namespace pd {
namespace {

// Copies the first bytes of from into a new file to (never an existing name), synced.
bool copyNew(const std::string& from, const std::string& to, uint64_t bytes) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0) {
        const int err = errno;
        ::close(in);
        errno = err;
        return false;
    }
    std::vector<char> chunk(64 * 1024);
    bool ok = true;
    while (ok && bytes > 0) {
        const ssize_t got = ::read(in, chunk.data(), std::min<uint64_t>(bytes, chunk.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;  // the spool's file is shorter than measured
            ok = false;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = ::write(out, chunk.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = ENOSPC;
                ok = false;
            } else {
                done += put;
            }
        }
        bytes -= static_cast<uint64_t>(got);
    }
    if (ok && ::fsync(out) != 0) ok = false;
    const int err = errno;
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (!ok) {
        ::unlink(to.c_str());
        errno = err;
    }
    return ok;
}

// Puts a spool's part file (cut to fileBytes) at the voice file name `to`, which must be free.
bool placePart(const std::string& from, const std::string& to, uint64_t fileBytes) {
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    // A block cut short by a power cut is no audio: the file ends with its last whole block.
    if (::lstat(from.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > fileBytes &&
        ::truncate(from.c_str(), static_cast<off_t>(fileBytes)) != 0)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        // FAT and exFAT cards have no hard links: a copy, the spool keeps its own.
        if (!copyNew(from, to, fileBytes)) return false;
    }
    SetProtected(to, true);
    return true;
}

// The playlist position of a track in folder that the spool's recording already became
// (same date, codec, mode and first file's size), -1 when there is none.
int committedPosition(VoiceFolder& folder, const RecordingSpool& spool, uint64_t firstBytes) {
    const TrackInfo& want = spool.info();
    const int count = folder.trackCount();
    for (int position = 0; position < count; ++position) {
        TrackInfo info;
        folder.readInfo(folder.numberAt(position), info);
        if (info.codec == spool.codec() && info.mode == spool.mode() &&
            static_cast<uint64_t>(info.dataBytes) == firstBytes && info.year == want.year &&
            info.month == want.month && info.day == want.day && info.hour == want.hour &&
            info.minute == want.minute && info.second == want.second)
            return position;
    }
    return -1;
}

int commit(VoiceFolder& folder, const std::string& cardRoot, RecordingSpool& spool,
           const TrackInfo& info, uint32_t durationMs, bool recovering, int* alreadyAt) {
    const std::vector<RecordingSpool::Part> parts = spool.parts();
    if (parts.empty()) {
        spool.remove();
        return 0;
    }
    // The store's door: its lock, the folder as on disk, a journal against a power cut.
    StoreTransaction change(cardRoot, {&folder}, StoreTransaction::Stale::Reload);
    if (!change.ok()) return 0;
    if (recovering) {
        const int position = committedPosition(folder, spool, parts[0].audioBytes);
        if (position >= 0) {
            if (alreadyAt) *alreadyAt = position;
            spool.remove();
            return folder.numberAt(position);
        }
    }
    ManagementSnapshot snapshot;
    std::vector<char> held;
    const bool holds = folder.heldPlaylist(held);
    if (!snapshot.take(folder.folderPath(), holds ? &held : nullptr)) {
        ReportSystemError(errno);
        return 0;
    }
    const CodecType codec = spool.codec();
    const RecordingMode mode = spool.mode();
    const uint64_t header = codec == CodecType::G726 ? 0 : kVoiceHeaderBytes;
    std::vector<uint64_t> sizes;
    uint64_t audio = 0;
    for (const auto& part : parts) {
        sizes.push_back(part.audioBytes);
        audio += part.audioBytes;
    }
    if (durationMs == 0) durationMs = StoredAudioMs(codec, mode, audio);

    const int failedBefore = folder.tkm().writeFailures() + folder.plm().writeFailures();
    std::vector<std::string> placed;
    int placeError = 0;
    const int first = RecordTrackFiles(
        folder, codec, mode, info, durationMs, sizes, [&](size_t i, const std::string& path) {
            // RecordTrackFiles has just taken this number: its old record is kept first.
            if (!snapshot.keepRecord(folder.firstFreeNumber()) ||
                !placePart(parts[i].path, path, header + parts[i].audioBytes) ||
                !SyncFolder(folder.folderPath())) {
                placeError = errno;
                return false;
            }
            placed.push_back(path);
            return true;
        });
    // A write that did not reach the disk (a link among them) fails the whole track.
    const bool written =
        folder.tkm().writeFailures() + folder.plm().writeFailures() == failedBefore;
    if (first < 1 || !written) {
        if (placeError) ReportSystemError(placeError);
        for (const auto& path : placed) {
            SetProtected(path, false);
            ::unlink(path.c_str());
        }
        SyncFolder(folder.folderPath());
        snapshot.restore();
        folder.reload();
        return 0;
    }
    SyncFolder(folder.folderPath());
    // The commit makes the track durable; as it records no undo point, it clears the undo
    // point of this folder, which might name the numbers the recording took.
    if (!change.commit()) return 0;  // the journal stays: the next transaction finishes it
    spool.remove();
    return first;
}

std::string seconds(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

}  // namespace

uint32_t StoredAudioMs(CodecType codec, RecordingMode mode, uint64_t audioBytes) {
    const int rate = CodecSampleRate(codec, mode);
    const uint64_t block = static_cast<uint64_t>(CodecBlockBytes(codec, mode));
    std::unique_ptr<VoiceCodec> coder = MakeVoiceCodec(codec);
    if (!rate || !block || !coder->InitEncoder(static_cast<int>(mode))) return 0;
    // The samples of one block: silence fed one sample at a time until a block comes out.
    std::vector<uint8_t> out(coder->EncodeBound(1) + coder->EncodeBound(0));
    const int16_t silence = 0;
    uint64_t perBlock = 0;
    for (int n = 1; n <= 65536 && !perBlock; ++n)
        if (coder->Encode(&silence, out.data(), 1) > 0) perBlock = static_cast<uint64_t>(n);
    if (!perBlock) return 0;
    return static_cast<uint32_t>(audioBytes / block * perBlock * 1000 / static_cast<uint64_t>(rate));
}

int CommitRecording(VoiceFolder& folder, const std::string& cardRoot, RecordingSpool& spool,
                    const TrackInfo& info, uint32_t durationMs) {
    return commit(folder, cardRoot, spool, info, durationMs, false, nullptr);
}

std::vector<std::string> RecoverRecordings(const std::string& cardRoot) {
    std::vector<std::string> lines;
    const std::string root = RecordingSpool::spoolRoot(cardRoot);
    DIR* dir = ::opendir(root.c_str());
    if (!dir) return lines;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());

    std::unique_ptr<VoiceCard> card;
    for (const auto& name : names) {
        const std::string path = root + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        std::string error;
        std::unique_ptr<RecordingSpool> spool = RecordingSpool::adopt(path, &error);
        if (!spool) {
            if (error.empty()) continue;  // a recorder is still writing it
            // Begun but never given its manifest: no audio was written yet.
            bool hasParts = false;
            if (DIR* inner = ::opendir(path.c_str())) {
                while (dirent* entry = ::readdir(inner))
                    if (std::string(entry->d_name).rfind("part", 0) == 0) hasParts = true;
                ::closedir(inner);
            }
            if (!hasParts) removeTree(path);
            continue;
        }
        const auto parts = spool->parts();
        if (parts.empty()) {
            spool->remove();
            lines.push_back("removed an interrupted recording that holds no audio");
            continue;
        }
        if (!card) {
            card = std::make_unique<VoiceCard>();
            card->scan(cardRoot);
        }
        VoiceFolder* folder = card->findFolder(spool->folderNumber());
        if (!folder) {
            lines.push_back("an interrupted recording is kept in " + path +
                            ": the card has no voice folder");
            continue;
        }
        const std::string label = folder->folderPath().substr(folder->folderPath().rfind('/') + 1);
        int alreadyAt = -1;
        const int mob = commit(*folder, cardRoot, *spool, spool->info(), 0, true, &alreadyAt);
        if (alreadyAt >= 0) {
            lines.push_back(label + ": tidied away an interrupted recording already stored as track " +
                            std::to_string(alreadyAt + 1));
        } else if (mob > 0) {
            TrackInfo info;
            folder->readInfo(mob, info);
            lines.push_back(label + ": kept an interrupted recording (" + seconds(info.durationMs) +
                            ") as track " + std::to_string(folder->positionOf(mob) + 1));
        } else {
            lines.push_back(label + ": an interrupted recording could not be stored; it stays in " +
                            path);
        }
    }
    return lines;
}

}  // namespace pd
