/*
 * Copies chosen tracks, in the given order, from a voice folder into a PackageWriter's tree
 * through TrackMover, then has the writer produce the archive at outPath. Each track is checked,
 * given the tree folder's first free number, and transferred inside its own transaction on that
 * tree; progress counts tracks.
 */
#include "operations/TrackPackager.h"

#include "storage/StoreTransaction.h"

#include "base/ProgressPort.h"
#include "operations/PackageWriter.h"
#include "storage/FolderInterface.h"
#include "storage/TrackHolder.h"
#include "storage/TrackMover.h"
#include "storage/VoiceFolder.h"
#include "storage/TrackTypes.h"

namespace pd {

bool PackTracks(const std::string& rootPath, FolderInterface& folder,
                const std::vector<int>& firstMobs, const std::string& outPath, std::string* error,
                ProgressPort* progress) {
    // Stores the reason when error is non-null and returns false, so each check can return it
    // directly.
    auto failWith = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (firstMobs.empty()) return failWith("no tracks chosen");
    // The writer's codec and mode are unused: nothing is encoded here.
    PackageWriter writer(CodecType::G726, RecordingMode::SP);
    if (!writer.begin(error)) return false;
    if (progress) progress->setItemRange(0, static_cast<int>(firstMobs.size()));
    int done = 0;
    for (int mob : firstMobs) {
        TrackHolder source;
        source.rootPath = rootPath;
        source.folder = &folder;
        source.mob = mob;
        if (mob < 1) return failWith("no such track");
        folder.readInfo(mob, source.info);
        // A record with zero file bytes counts as a missing voice file.
        if (source.info.fileBytes == 0)
            return failWith("the voice file of track " + std::to_string(mob) + " is missing");
        TrackHolder destination;
        destination.rootPath = writer.treeRoot();
        destination.folder = writer.folder();
        destination.mob = writer.folder()->firstFreeNumber();
        destination.info = source.info;
        if (destination.mob < 1) return failWith("too many files for one package");
        StoreTransaction into(writer.treeRoot(), {writer.folder()}, StoreTransaction::Stale::Reload);
        // A failed transaction or transfer ends the package; a cancelled progress port is reported
        // as "cancelled" rather than as a copy failure.
        if (!into.ok() ||
            !TrackMover::instance().transferTrack(source, destination, progress, progress != nullptr))
            return failWith(progress && progress->cancelled()
                                ? "cancelled"
                                : "cannot copy the track " + std::to_string(mob));
        if (progress) progress->setItem(++done);
    }
    return writer.finish(outPath, error);
}

}  // namespace pd
