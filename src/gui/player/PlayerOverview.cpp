// The player controller's side of the overview strip: the track it shows, its position and
// marks, and moving the play position.
#include "gui/player/PlayerCore.h"
#include "operations/OverviewCache.h"
#include "operations/ResumeStore.h"
#include "storage/VoiceFolder.h"

namespace pd {

namespace {
// Empty when the track has no folder or no positive number, so the callers below treat it as
// having no resume entry.
std::string resumeKeyOf(const TrackHolder& track) {
    if (!track.folder || track.mob <= 0) return {};
    return ResumeStore::KeyOf(track.folder->folderPath(), track.mob, track.info);
}
}  // namespace

bool PlayerCore::OverviewTrack(TrackHolder& track) {
    if (OverviewPlaying()) {
        if (!holder_.folder || holder_.mob <= 0) return false;
        track = holder_;
        return true;
    }
    if (!list_ || !folder_) return false;
    // The playing row wins; with none playing, the first selected row; -1 from both means there is
    // nothing to show.
    const int row = list_->playingRow() != -1 ? list_->playingRow() : list_->firstSelectedRow();
    if (row < 0) return false;
    track = TrackHolder{};
    track.rootPath = currentCardRoot();
    track.folder = folder_;
    track.mob = folder_->numberAt(row);
    if (track.mob <= 0) return false;
    folder_->readInfo(track.mob, track.info);
    return true;
}

uint32_t PlayerCore::OverviewPositionMs(const TrackHolder& track) {
    if (OverviewPlaying()) return engine_.HeardMs();
    const std::string key = resumeKeyOf(track);
    // A cue set by OverviewSeek for this same track takes precedence over the stored resume point,
    // even when resume is off.
    if (cueMs_ >= 0 && key == cueKey_) return static_cast<uint32_t>(cueMs_);
    if (!resume_ || !resumeEnabled_ || key.empty()) return 0;
    return resume_->StartMs(key);
}

int64_t PlayerCore::OverviewResumeMs(const TrackHolder& track) {
    const std::string key = resumeKeyOf(track);
    if (!resume_ || key.empty()) return -1;
    const uint32_t at = resume_->StartMs(key);
    // A stored start of 0 counts as no resume point, so the strip gets -1 rather than a mark at
    // the start.
    return at > 0 ? int64_t{at} : -1;
}

bool PlayerCore::OverviewHeardToEnd(const TrackHolder& track) {
    const std::string key = resumeKeyOf(track);
    return resume_ && !key.empty() && resume_->HeardToEnd(key);
}

void PlayerCore::OverviewSeek(const TrackHolder& track, uint32_t ms) {
    cueKey_ = resumeKeyOf(track);
    cueMs_ = ms;
    // A playing track jumps at once (SeekTo starts it again there, taking the cue).
    if (OverviewPlaying()) SeekTo(ms);
}

int64_t PlayerCore::TakeCueMs() {
    // Hands out the pending cue only if it belongs to the held track, and clears it either way, so
    // a cue is used at most once.
    const int64_t cue = cueMs_ >= 0 && cueKey_ == resumeKeyOf(holder_) ? cueMs_ : -1;
    cueMs_ = -1;
    cueKey_.clear();
    return cue;
}

std::string PlayerCore::OverviewCachePath() const {
    return resume_ ? OverviewCache::PathBesideResumeFile(resume_->path()) : std::string();
}

}  // namespace pd
