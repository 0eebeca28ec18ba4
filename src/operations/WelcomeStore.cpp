/*
 * Seeds a store root with the welcome package at most once, guarded by a marker file in the root
 * and by a StoreLock on that root. The marker is checked before and again after the lock is taken.
 * The voice layout and the registered card's first folder are then made sure of before
 * MailImporter imports the package into that folder.
 */
#include "operations/WelcomeStore.h"

#include <cstdio>

#include "operations/MailImporter.h"
#include "platform/Paths.h"
#include "storage/CardRegistry.h"
#include "storage/StoreLock.h"
#include "storage/VoiceCard.h"

namespace pd {
namespace {

// Writes a one-line marker naming the package; true only when the file could be opened and was
// closed without error.
bool writeMarker(const std::string& path, const std::string& packagePath) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "seeded from %s\n", packagePath.c_str());
    return std::fclose(f) == 0;
}

}  // namespace

std::string WelcomePackagePath() {
    return ExecutableFolder() + kWelcomePackageName;
}

SeedResult SeedWelcomeStore(const std::string& rootPath, const std::string& packagePath,
                            ProgressPort* progress) {
    std::string root = rootPath;
    EnsureTrailingSeparator(root);
    const std::string marker = root + kWelcomeMarkerName;
    if (PathExists(marker)) return SeedResult::AlreadySeeded;
    StoreLock lock(root);
    if (!lock.held()) return SeedResult::Failed;
    if (PathExists(marker)) return SeedResult::AlreadySeeded;  // seeded while we waited

    ensureVoiceLayout(root);
    VoiceCard* card = CardRegistry::instance().findOrCreate(root);
    if (!card) return SeedResult::Failed;
    // A card registered before its first voice folder existed has no folder yet.
    if (card->folderCount() == 0) card->refresh();
    VoiceFolder* folder = card->folderCount() > 0 ? card->folderAt(0) : nullptr;
    if (!folder) return SeedResult::Failed;

    if (folder->trackCount() > 0) {
        writeMarker(marker, packagePath);
        return SeedResult::StoreHasTracks;
    }
    if (!IsRegularFile(packagePath)) return SeedResult::NoPackage;

    MailImporter& importer = MailImporter::instance();
    int ok = importer.importPackage(packagePath, *card, *folder, progress);
    // A failed import that still brought some tracks writes the marker as well, so a later start
    // never seeds a second set of welcome tracks on top of them.
    if (ok || importer.lastImportCount() > 0) writeMarker(marker, packagePath);
    return ok ? SeedResult::Seeded : SeedResult::Failed;
}

}  // namespace pd
