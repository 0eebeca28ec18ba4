/*
 * Changes one title of a track under the store lock and leaves an undo record for it. Both forms
 * of changeTitle go through storeTitle; the one that takes a TrackIdentity first checks that the
 * identity still finds a track. kanaMode picks the title to edit: 1 means title1, any other value
 * title2. The length limit is what the other title leaves of 250 bytes, capped at 200. The undo
 * record is written before setTitle and dropped when tkm's write-failure count changes.
 */
#include "operations/TitleChange.h"

#include <algorithm>

#include "base/ErrorReport.h"
#include "base/Language.h"
#include "base/ShiftJis.h"
#include "operations/UndoStore.h"
#include "operations/StoreWriteScope.h"
#include "storage/VoiceFolder.h"

namespace pd {

namespace {

// The byte limit of the title being edited: what the other title leaves of 250, at most 200.
int limitBeside(const TrackInfo& info) {
    // For example, another title of 80 bytes leaves min(200, 170) = 170, and one of 20 bytes
    // leaves 200.
    const std::string& other = kanaMode() == 1 ? info.title2 : info.title1;
    return std::min(200, 250 - static_cast<int>(other.size()));
}

}  // namespace

int titleLimit(VoiceFolder& folder, int n) {
    TrackInfo info;
    folder.readInfo(n, info);
    return limitBeside(info);
}

namespace {

int storeTitle(VoiceFolder& folder, const std::string& cardRoot, int n, const TrackIdentity* seen,
               const std::string& text) {
    StoreWriteScope scope(cardRoot, {&folder}, StoreWriteScope::Stale::Reload);
    if (!scope.ok()) return 0;
    if (seen && scope.find(folder, *seen) == 0) return 0;  // another track now, or none
    TrackInfo info;
    folder.readInfo(n, info);
    const int which = kanaMode();
    const std::string old = which == 1 ? info.title1 : info.title2;
    // The limit is measured on the record as it was reloaded under the lock.
    if (static_cast<int>(text.size()) > limitBeside(info)) return 0;
    if (languageCode() == 2 && which == 1 && HasDoubleByteChar(text.data(), text.size())) {
        ReportError(10038);
        return 0;
    }
    UndoStore& undo = UndoStore::instance();
    // The old title is recorded before the change, and keepUndoPoint keeps the transaction's
    // commit from clearing it.
    undo.recordTitle(cardRoot, folder, n, old);
    scope.keepUndoPoint();
    // setTitle reports no result, so a change in tkm's write-failure count is how a failed write
    // is detected.
    const int failures = folder.tkm().writeFailures();
    folder.setTitle(n, text, which);
    if (folder.tkm().writeFailures() != failures) {
        undo.clear();     // nothing changed on disk: nothing to undo
        folder.reload();  // the record as the disk holds it
        return 0;
    }
    undo.setKind(UndoStore::kTitle);
    return 1;
}

}  // namespace

int changeTitle(VoiceFolder& folder, const std::string& cardRoot, int n, const std::string& text) {
    return storeTitle(folder, cardRoot, n, nullptr, text);
}

int changeTitle(VoiceFolder& folder, const std::string& cardRoot, const TrackIdentity& seen,
                const std::string& text) {
    // seen.mob is used as the track number; storeTitle checks the identity before it writes.
    return storeTitle(folder, cardRoot, seen.mob, &seen, text);
}

}  // namespace pd
