#pragma once
#include <string>

namespace pd {

class ProgressPort;

// The welcome package: a few spoken tracks, one for each playable codec, that the build makes
// (scripts/make-welcome-package) and installs beside the executables. The local store is
// seeded with it once, on the very first start, so that a new user has something to play.

// File name of the welcome package beside the executables.
constexpr const char* kWelcomePackageName = "PocketdeckWelcome.QKX";
// File in the store's root that records that the store was offered the welcome package.
constexpr const char* kWelcomeMarkerName = ".pocketdeck-welcome";

// ExecutableFolder() + kWelcomePackageName.
std::string WelcomePackagePath();

enum class SeedResult {
    Seeded,          // the package's tracks were imported
    AlreadySeeded,   // the marker was there: nothing done
    StoreHasTracks,  // the first voice folder held tracks: nothing imported, marker written
    NoPackage,       // the package file is missing: nothing done, no marker (tried again later)
    Failed,          // the store or the import failed (reported through the message port)
};

// Seeds the store at root (a card root, '/' optional) with the package when the store was
// never seeded (no marker in root) and its first voice folder holds no track. Makes sure of
// SD_VOICE/SD_VC001 first. The import goes through MailImporter into the registered card of
// root (CardRegistry), so a player that shows that card must refill its list after Seeded.
// The marker is written after a seeding, when the store already held tracks, and after a
// failed import that brought some tracks; so deleting every track later never brings the
// welcome tracks back. A failed import without any track leaves no marker.
// Contract: user-interface thread; progress is not owned and may be nullptr.
SeedResult SeedWelcomeStore(const std::string& root, const std::string& packagePath,
                            ProgressPort* progress = nullptr);

}  // namespace pd
