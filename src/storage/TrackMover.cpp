#include "storage/TrackMover.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/ErrorReport.h"
#include "base/ProgressPort.h"
#include "platform/FileAttributes.h"
#include "platform/FileTree.h"
#include "platform/Paths.h"
#include "platform/TempFolders.h"
#include "storage/FolderInterface.h"
#include "storage/PlmFile.h"
#include "storage/TkmFile.h"
#include "storage/VoiceCard.h"

namespace pd {

TrackMover& TrackMover::instance() {
    static TrackMover mover;
    return mover;
}

TrackMover::TrackMover() : safetyFolder_(CopyWorkFolder()) { CreateDirectoryPath(safetyFolder_); }

namespace {

bool copyProtected(const std::string& from, const std::string& to) {
    SetProtected(to, false);
    bool ok = copyFile(from, to);
    SetProtected(to, true);
    return ok;
}

TrackKind kindFor(bool hasNext, int fileIndex) {
    if (fileIndex == 0) return hasNext ? TrackKind::First : TrackKind::Single;
    return hasNext ? TrackKind::Middle : TrackKind::Last;
}

}  // namespace

bool TrackMover::makeSafetyCopy() {
    removeTree(safetyFolder_);
    CreateDirectoryPath(safetyFolder_);
    // Only complete copies may stay: a partial one (a full disk) would later be restored over
    // a good file. A management file the destination does not have yet needs no copy.
    for (const char* name : {PlmFile::kFileName, TkmFile::kFileName}) {
        std::string original = PathInFolder(destinationPath_, name);
        if (!PathExists(original)) continue;
        std::string copy = safetyFolder_ + name;
        if (!copyProtected(original, copy)) {
            int err = errno;
            SetProtected(copy, false);
            ::unlink(copy.c_str());
            errno = err;
            return false;
        }
    }
    return true;
}

int TrackMover::transferTrack(TrackHolder& source, TrackHolder& destination, ProgressPort* progress,
                              bool showProgress) {
    bytesTotal_ = source.info.fileBytes;
    bytesDone_ = 0;
    destination_ = destination.folder;
    destinationPath_ = destination_->folderPath();
    for (auto& path : created_) path.clear();
    progress_ = progress;
    showProgress_ = showProgress && progress != nullptr;
    if (showProgress_) {
        progress_->setPercentRange(0, 100);
        progress_->setPercent(0);
    }
    // Without the safety copy a later failure could not put the management files back.
    if (!makeSafetyCopy()) {
        ReportWorkingFolderError(errno, safetyFolder_);
        removeTree(safetyFolder_);
        return 0;
    }

    for (fileIndex_ = 0; fileIndex_ < kMaxMob;) {
        int next = static_cast<int>(source.info.nextMob);
        TrackKind kind = kindFor(next != 0, fileIndex_);
        destination.info.nextMob = 0;
        if (!transferFile(source, destination, kind)) {
            undo();
            return 0;
        }
        ++fileIndex_;
        if (next == 0) return 1;
        int number = destination_->firstFreeNumber();
        if (number <= 0) {
            ReportError(10333);
            undo();
            return 0;
        }
        if (!destination_->setLink(destination.mob, number)) {
            undo();
            return 0;
        }
        source.mob = next;
        source.folder->readInfo(source.mob, source.info);
        destination.mob = number;
        destination.info = source.info;
    }
    undo();  // a chain of more files than a folder can hold
    return 0;
}

bool TrackMover::transferFile(const TrackHolder& source, const TrackHolder& destination,
                              TrackKind kind) {
    std::string from = voiceFilePath(source.folder->folderPath(), source.mob);
    std::string to = voiceFilePath(destinationPath_, destination.mob);
    created_[static_cast<size_t>(fileIndex_)] = to;

    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        ReportSystemError(errno);
        return false;
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ReportSystemError(errno);
        ::close(in);
        return false;
    }
    std::vector<char> chunk(kChunkBytes);
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (::write(out, chunk.data(), static_cast<size_t>(got)) != got) {
            ok = false;
            break;
        }
        bytesDone_ += static_cast<uint64_t>(got);
        if (showProgress_) {
            // A track whose size is unknown (a file was missing when it was measured) shows no
            // percentage rather than dividing by zero.
            if (bytesTotal_ > 0) progress_->setPercent(static_cast<int>(bytesDone_ * 100 / bytesTotal_));
            if (progress_->cancelled()) {
                ok = false;
                break;
            }
        }
    }
    int err = errno;
    ::close(in);
    if (::close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // A full card says so (10040) rather than ending without a reason; a cancel is silent.
        if (!(showProgress_ && progress_->cancelled())) ReportSystemError(err);
        return false;
    }
    if (!destination_->addTrack(destination.mob, destination.info, kind)) {
        SetProtected(to, false);
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

void TrackMover::undo() {
    for (const auto& path : created_) {
        if (path.empty()) break;
        SetProtected(path, false);
        ::unlink(path.c_str());
    }
    if (DIR* dir = ::opendir(safetyFolder_.c_str())) {
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (IsRegularFile(safetyFolder_ + name)) names.push_back(name);
        }
        ::closedir(dir);
        for (const auto& name : names) {
            std::string saved = safetyFolder_ + name;
            std::string target = PathInFolder(destinationPath_, name);
            SetProtected(target, false);
            if (!replaceFile(saved, target)) {
                ReportErrorWithName(10015, target);
                SetProtected(target, true);
                continue;
            }
            SetProtected(target, true);
            if (!IsReadOnly(saved)) SetReadOnly(target, false);
        }
    }
    destination_->reload();
    removeTree(safetyFolder_);
}

}  // namespace pd
