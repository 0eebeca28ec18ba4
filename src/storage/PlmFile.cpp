/*
 * Reads and edits a voice folder's playlist image: a header with names, charsets and totals,
 * followed by a table of big-endian 16-bit entries that each carry a kind and a MOB number. Kinds
 * 0 and 1 start a track, 2 and 3 continue one, and 4 and 5 are free numbers. Table changes go
 * through setEntry. Most edits then call normalize to renumber free entries and recompute the
 * totals, and write to put the image on disk. moveTrack is built from insertPlaceholder, the
 * scratch copy with swapInScratch, and removeTrackAt.
 */
#include "storage/PlmFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "base/ErrorReport.h"
#include "base/Language.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "base/SystemError.h"
#include "storage/TkmFile.h"

namespace pd {
namespace {

// Header fields (the totals' offsets are PlmFile's).
constexpr int kFirstCharsetOffset = 52;
constexpr int kSecondCharsetOffset = 54;
// Each name field is kNameBytes long at these offsets, and setName keeps the matching charset word
// in step.
constexpr int kFirstNameOffset = 56;
constexpr int kSecondNameOffset = 88;

// Fills the slots a removal frees at the table's end; normalize then gives them real free numbers.
constexpr uint16_t kFreeAboveUnnumbered = 0xA000 | PlmFile::kPlaceholder;  // kind 5, 1000

using playlist::kindOf;
using playlist::makeEntry;
using playlist::numberOf;

// A zero word is an empty slot, never a track start, even though its kind bits read as 0.
bool isTrackStart(uint16_t e) {
    return e != 0 && kindOf(e) <= 1;
}
// Kinds 0 to 3 hold a MOB number in use, whether the entry starts or continues a track.
bool isInUseKind(uint16_t e) {
    return e != 0 && kindOf(e) <= 3;
}
// Kinds 4 and 5 are free entries whose numbers normalize reassigns.
bool isFree(uint16_t e) {
    return kindOf(e) == 4 || kindOf(e) == 5;
}

// The span of the track starting at slot among count entries, never past the end.
int spanIn(const uint16_t* entries, int count, int slot) {
    if (slot < 0 || slot >= count) return 0;
    int span = 1;
    // Worked case: entries of kind 1, 2, 3 from slot give 3, while a kind-0 start gives 1 because
    // the loop stops on its own slot. Zero words are counted through.
    for (int s = slot; s < count; ++s) {
        uint16_t e = entries[s];
        if (e != 0 && (kindOf(e) == 0 || kindOf(e) == 3)) break;
        ++span;
    }
    // When no end is found the count reaches count - slot + 1, hence the clamp.
    return std::min(span, count - slot);
}

// The entries a track really occupies when entries are moved or removed: its span, but cut
// before the first following entry that does not continue a chain (kind 2 or 3). In a table
// whose chains end properly this is the span itself; in a file with a broken chain it keeps
// the move or removal from carrying along the next track or the free entries.
int trackSpanIn(const uint16_t* entries, int count, int slot) {
    const int span = spanIn(entries, count, slot);
    // Example: kind 1 followed by kind 0. spanIn gives 2, but the kind-0 start at slot + 1 cuts
    // the result to 1.
    for (int s = slot + 1; s < slot + span; ++s) {
        uint16_t e = entries[s];
        if (e == 0 || (kindOf(e) != 2 && kindOf(e) != 3)) return s - slot;
    }
    return span;
}

}  // namespace

std::string PlmFile::filePath() const {
    return PathInFolder(folderPath_, kFileName);  // found in any case, made in upper case
}

bool PlmFile::exists() const {
    return IsRegularFile(filePath());
}

void PlmFile::setEntry(int slot, uint16_t value) {
    // Out-of-range slots are ignored without any report.
    if (slot < 0 || slot >= kScratchEntries) return;
    WriteBE16(image_.data() + kTableOffset + 2 * slot, value);
    tableChanged();
}

int PlmFile::countTracks() const {
    int tracks = 0;
    for (int s = 0; s < kTableEntries; ++s)
        if (isTrackStart(entry(s))) ++tracks;
    return tracks;
}

int PlmFile::trackSlot(int position, int count) const {
    if (position < 0) return -1;
    // The list of track-start slots is built lazily while trackStartCount_ is negative. It
    // includes position kTableEntries, into which insertPlaceholder can push an entry.
    if (trackStartCount_ < 0) {
        trackStartCount_ = 0;
        for (int s = 0; s <= kTableEntries; ++s)
            if (isTrackStart(entry(s))) trackStarts_[trackStartCount_++] = static_cast<int16_t>(s);
    }
    // count filters slots: with kTableEntries the end-mark position is refused, with kTableEntries
    // + 1 it is allowed. Positions past the last start give -1.
    if (position >= trackStartCount_ || trackStarts_[position] >= count) return -1;
    return trackStarts_[position];
}

int PlmFile::findSlot(int number) const {
    for (int s = 0; s < kTableEntries; ++s) {
        uint16_t e = entry(s);
        // Matches any nonzero entry, free ones included, so a free number also has a slot.
        if (e != 0 && numberOf(e) == number) return s;
    }
    return -1;
}

// ---- building and names ----

void PlmFile::initNew() {
    image_.fill(0);
    tableChanged();
    uint8_t* p = image_.data();
    p[0] = 'M';
    p[1] = '1';
    std::memcpy(p + 4, "SD-VOICE", 8);
    WriteBE16(p + 12, 16);
    WriteBE16(p + 28, 16);
    p[36] = 'M';
    p[37] = '2';
    WriteBE16(p + 48, 16);
    // The charset words follow the language at creation; setName later rewrites the one for the
    // name it changes.
    const bool twoTitles = languageCode() == 2;
    WriteBE16(p + kFirstCharsetOffset, twoTitles ? 2 : 1);
    WriteBE16(p + kSecondCharsetOffset, twoTitles ? 131 : 0);
    // Every slot starts free, as kind 5 with number slot + 1, so slot 0 holds free number 1.
    for (int i = 0; i < kTableEntries; ++i) setEntry(i, makeEntry(5, i + 1));
    // normalize is not run, so the header totals keep the zeros from fill, which matches an empty
    // table.
    trackCount_ = 0;
    loaded_ = true;
    write();
}

void PlmFile::setName(const std::string& text, int which) {
    ensureLoaded();
    uint8_t* p = image_.data();
    // Any which other than 1 selects the second name.
    const int at = which == 1 ? kFirstNameOffset : kSecondNameOffset;
    // Clearing first leaves no bytes of a longer old name. A name of kNameBytes or more is cut and
    // stored without a terminator.
    std::memset(p + at, 0, kNameBytes);
    std::memcpy(p + at, text.data(), std::min<size_t>(text.size(), kNameBytes));
    if (which == 1)
        WriteBE16(p + kFirstCharsetOffset, languageCode() == 2 ? 2 : 1);
    else
        WriteBE16(p + kSecondCharsetOffset, 131);
    write();
}

std::string PlmFile::name(int which) {
    // A folder without a playlist file yields an empty name without attempting a load.
    if (!exists()) return {};
    ensureLoaded();
    const char* at = reinterpret_cast<const char*>(image_.data()) +
                     (which == 1 ? kFirstNameOffset : kSecondNameOffset);
    // strnlen stops at kNameBytes, so a full-length name without a terminator reads back whole.
    return std::string(at, strnlen(at, kNameBytes));
}

int PlmFile::usedCount() {
    if (!exists()) return 0;
    ensureLoaded();
    // Read from the header word that normalize keeps up to date, not counted from the table.
    return ReadBE16(image_.data() + kUsedOffset);
}

int PlmFile::trackCount() {
    ensureLoaded();
    // Gives trackCount_ as last set, which normalize takes from the header's track count, not a
    // fresh count.
    return trackCount_;
}

// ---- queries ----

int PlmFile::numberAt(int position) {
    ensureLoaded();
    // The end-mark position is excluded here. Numbers at or above kPlaceholder give -1, the same
    // as a missing position.
    int slot = trackSlot(position, kTableEntries);
    if (slot < 0) return -1;
    int n = numberOf(entry(slot));
    return n >= PlmFile::kPlaceholder ? -1 : n;
}

int PlmFile::positionOf(int number) {
    ensureLoaded();
    int position = 0;
    for (int s = 0; s < kTableEntries; ++s) {
        uint16_t e = entry(s);
        if (!isTrackStart(e)) continue;
        // Positions count track starts only; continuation entries do not advance them.
        if (numberOf(e) == number) return position;
        ++position;
    }
    // A number with no track start also gives 0, the same as the first position; holdsTrack tells
    // the two apart.
    return 0;
}

bool PlmFile::holdsTrack(int number) {
    ensureLoaded();
    for (int s = 0; s < kTableEntries; ++s) {
        uint16_t e = entry(s);
        if (isTrackStart(e) && numberOf(e) == number) return true;
    }
    return false;
}

int PlmFile::slotOf(int number) {
    ensureLoaded();
    // A missing number yields slot 0 rather than -1.
    return std::max(findSlot(number), 0);
}

int PlmFile::spanAt(int slot) {
    ensureLoaded();
    std::array<uint16_t, kTableEntries> table;
    // spanIn walks a plain array, so the entries are decoded into one first.
    for (int s = 0; s < kTableEntries; ++s) table[s] = entry(s);
    return spanIn(table.data(), kTableEntries, slot);
}

uint16_t PlmFile::entryAt(int slot) {
    ensureLoaded();
    // The end-mark position kTableEntries is readable; any other out-of-range slot reads as 0.
    return slot >= 0 && slot <= kTableEntries ? entry(slot) : 0;
}

int PlmFile::firstFreeNumber(int capacity) {
    ensureLoaded();
    // Only the first capacity slots count. Example: capacity 5 with numbers 1, 2 and 4 in use
    // gives 3. With 1 to 5 all in use it gives -1, even if higher numbers are free.
    capacity = std::clamp(capacity, 0, kTableEntries);
    std::array<bool, kMaxMob + 1> used{};
    for (int s = 0; s < capacity; ++s) {
        uint16_t e = entry(s);
        if (isInUseKind(e) && isMobNumber(numberOf(e))) used[numberOf(e)] = true;
    }
    for (int n = 1; n <= capacity; ++n)
        if (!used[n]) return n;
    return -1;
}

// ---- changes ----

int PlmFile::addEntry(int number, int capacity, int kind) {
    ensureLoaded();
    capacity = std::clamp(capacity, 0, kTableEntries);
    int slot = 0;
    // The new entry goes right after the last in-use entry within capacity, not into an earlier
    // gap; in-use entries at slots 0 and 3 put it at slot 4.
    for (int s = 0; s < capacity; ++s)
        if (isInUseKind(entry(s))) slot = s + 1;
    // With the last slot within capacity in use there is no room: error 10333 is reported and
    // nothing changes.
    if (slot >= capacity) {
        ReportError(10333);
        return 0;
    }
    // The kind is kept to 3 bits and the number to 13.
    setEntry(slot, makeEntry(kind & 7, number & 0x1FFF));
    // normalize takes the new number out of the free entries and updates the totals before the
    // write.
    normalize();
    write();
    return 1;
}

int PlmFile::setKind(int number, int kind) {
    ensureLoaded();
    // findSlot also matches free entries, so a free number can be turned into a track entry here.
    int slot = findSlot(number);
    if (slot < 0) return 0;
    setEntry(slot, makeEntry(kind & 7, number & 0x1FFF));
    normalize();
    write();
    return 1;
}

int PlmFile::removeTrackAt(int position, bool includeEndMark) {
    ensureLoaded();
    // With includeEndMark the end-mark position joins the range, so an entry pushed there can be
    // found and removed, and the freed tail covers it too.
    const int range = includeEndMark ? kTableEntries + 1 : kTableEntries;
    const int slot = trackSlot(position, range);
    // A position with no track start is a no-op that still reports 1.
    if (slot < 0) return 1;
    std::vector<uint16_t> table(range);
    for (int s = 0; s < range; ++s) table[s] = entry(s);
    // trackSpanIn, not spanIn, so a broken chain never drags the next track along. Example: a
    // two-entry track at slot 4 in a range of R: slots 6 onward move down by two, and slots R - 2
    // and R - 1 become kFreeAboveUnnumbered.
    const int n = trackSpanIn(table.data(), range, slot);
    for (int s = slot; s + n < range; ++s) setEntry(s, table[s + n]);
    for (int s = range - n; s < range; ++s) setEntry(s, kFreeAboveUnnumbered);
    normalize();
    write();
    return 1;
}

int PlmFile::moveContinuations(int fromSlot, int toSlot) {
    ensureLoaded();
    // Needs fromSlot below toSlot inside the table; otherwise nothing changes and 1 is returned.
    if (fromSlot < 0 || toSlot >= kTableEntries || fromSlot >= toSlot) return 1;
    // Each pass rotates fromSlot..toSlot left by one, carrying the continuation at fromSlot to
    // toSlot, and at most toSlot - fromSlot + 1 passes run. Example: C2, C3, X at slots 3 to 5
    // become C3, X, C2, then X, C2, C3, and the loop stops on X.
    for (int moves = 0; moves <= toSlot - fromSlot; ++moves) {
        uint16_t moving = entry(fromSlot);
        if (moving == 0 || (kindOf(moving) != 2 && kindOf(moving) != 3)) break;
        for (int s = fromSlot; s < toSlot; ++s) setEntry(s, entry(s + 1));
        setEntry(toSlot, moving);
    }
    normalize();
    write();
    return 1;
}

int PlmFile::insertPlaceholder(int position) {
    ensureLoaded();
    // The placeholder takes the slot where the track at position starts, pushing that track and
    // everything after it up by one.
    int slot = trackSlot(position, kTableEntries);
    if (slot < 0) {
        // Past the last track, the placeholder goes into the first free entry after the last track
        // start, or at kTableEntries when none is free.
        int after = 0;
        for (int s = 0; s < kTableEntries; ++s)
            if (isTrackStart(entry(s))) after = s + 1;
        slot = kTableEntries;
        for (int s = after; s < kTableEntries; ++s) {
            if (isFree(entry(s))) {
                slot = s;
                break;
            }
        }
    }
    // The shift runs up to the end-mark position, so the table's last entry moves there rather
    // than being lost.
    if (slot < kTableEntries)
        for (int s = kTableEntries; s > slot; --s) setEntry(s, entry(s - 1));
    // No normalize runs here, so the header totals are not updated for the placeholder.
    setEntry(slot, kPlaceholder);
    write();
    return 1;
}

void PlmFile::copyToScratch() {
    ensureLoaded();
    // swapInScratch and commitScratch work on this copy; nothing reaches the image until
    // commitScratch.
    for (int s = 0; s < kScratchEntries; ++s) scratch_[s] = entry(s);
}

void PlmFile::swapInScratch(int a, int b) {
    ensureLoaded();
    int slotA = -1;
    int slotB = -1;
    int track = 0;
    // a and b count track starts from 1, and the scan includes the end-mark position.
    for (int s = 0; s <= kTableEntries && (slotA < 0 || slotB < 0); ++s) {
        if (!isTrackStart(scratch_[s])) continue;
        ++track;
        if (track == a) slotA = s;
        if (track == b) slotB = s;
    }
    // An unknown track number, or two equal ones, leaves the scratch table as it is.
    if (slotA < 0 || slotB < 0 || slotA == slotB) return;
    const int lo = std::min(slotA, slotB);
    const int hi = std::max(slotA, slotB);
    // Spans end at the end-mark position, so no entry moves into the padding after it.
    const int positions = kTableEntries + 1;
    // The lower track's span is capped at the gap, so it can never overlap the higher track.
    const int f = std::min(trackSpanIn(scratch_.data(), positions, lo), hi - lo);
    const int e = trackSpanIn(scratch_.data(), positions, hi);
    // The two tracks trade places while the entries between them keep their order. Example: lo 2
    // with span 1 and hi 5 with span 2: slots 2 to 6 receive the entries from slots 5, 6, 3, 4, 2.
    std::vector<uint16_t> region;
    region.reserve(static_cast<size_t>(hi + e - lo));
    region.insert(region.end(), scratch_.begin() + hi, scratch_.begin() + hi + e);
    region.insert(region.end(), scratch_.begin() + lo + f, scratch_.begin() + hi);
    region.insert(region.end(), scratch_.begin() + lo, scratch_.begin() + lo + f);
    std::copy(region.begin(), region.end(), scratch_.begin() + lo);
}

void PlmFile::commitScratch() {
    ensureLoaded();
    // Written back without normalize; a swap only reorders entries, so the totals stay valid.
    for (int s = 0; s < kScratchEntries; ++s) setEntry(s, scratch_[s]);
    write();
}

int PlmFile::normalize() {
    ensureLoaded();
    // The first pass collects the MOB numbers in use, the highest of them, the track count and the
    // track starts whose durations are summed.
    std::array<bool, kMaxMob + 1> used{};
    int inUse = 0;
    int tracks = 0;
    int highest = 0;
    std::array<uint16_t, kTableEntries> timed;  // the tracks whose durations count
    int timedCount = 0;
    for (int s = 0; s < kTableEntries; ++s) {
        uint16_t e = entry(s);
        if (!isInUseKind(e)) continue;
        const int n = numberOf(e);
        if (isMobNumber(n)) {
            ++inUse;
            used[n] = true;
            highest = std::max(highest, n);
        }
        if (kindOf(e) <= 1) {
            ++tracks;
            if (isMobNumber(n)) timed[timedCount++] = static_cast<uint16_t>(n);
        }
    }
    // Without a track file the total duration is 0.
    const uint32_t total = tkm_ ? tkm_->totalDuration(timed.data(), timedCount) : 0;
    int next = 1;
    // Free entries take the lowest unused numbers in slot order: kind 4 at or below the highest
    // used number, kind 5 above it. Example: with 1, 2 and 5 used, free entries get 3 and 4 as
    // kind 4, then 6, 7 and on as kind 5.
    for (int s = 0; s < kTableEntries; ++s) {
        uint16_t e = entry(s);
        if (!isFree(e)) continue;
        while (next <= kMaxMob && used[next]) ++next;
        // Once numbers past kMaxMob run out, the remaining free entries keep their old values.
        if (next > kMaxMob) break;
        setEntry(s, makeEntry(next > highest ? 5 : 4, next));
        ++next;
    }
    uint8_t* p = image_.data();
    WriteBE16(p + kEndMarkOffset, 0);
    tableChanged();
    WriteBE16(p + kTrackCountOffset, static_cast<uint16_t>(tracks));
    WriteBE16(p + kUsedOffset, static_cast<uint16_t>(inUse));
    WriteBE32(p + kDurationOffset, total);
    trackCount_ = ReadBE16(p + kTrackCountOffset);
    return 1;
}

int PlmFile::replaceTable(const std::vector<uint16_t>& entries) {
    ensureLoaded();
    // A list longer than the table is refused before any slot changes.
    if (entries.size() > static_cast<size_t>(kTableEntries)) return 0;
    for (int s = 0; s < kTableEntries; ++s)
        setEntry(s, s < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(s)]
                                                          : makeEntry(5, 0));
    normalize();
    write();
    return 1;
}

// ---- moving ----

int PlmFile::moveTrack(int from, int before) {
    ensureLoaded();
    // from counts track starts from 0. before is the position to insert in front of, clamped to
    // 0..tracks, so tracks means the end.
    const int tracks = countTracks();
    if (from < 0 || from >= tracks) return 0;
    before = std::clamp(before, 0, tracks);
    // Moving a track in front of itself or of its successor changes nothing.
    if (before == from || before == from + 1) return 1;
    // insertPlaceholder, commitScratch and removeTrackAt each write the file, so the intermediate
    // tables also reach disk.
    insertPlaceholder(before);
    // t is where the moving track stands once the placeholder is in: one position further when the
    // placeholder went in front of it.
    const int t = before <= from ? from + 1 : from;
    copyToScratch();
    // Example: A B C D, from 3, before 1. The placeholder gives A P B C D and t is 4. Swapping
    // tracks 2 and 5, counted from 1, gives A D B C P, and removing position 4 leaves A D B C.
    swapInScratch(before + 1, t + 1);
    commitScratch();
    // The placeholder now stands at t. In a table whose chains are broken (other producers'
    // files) a span may have carried other track starts along; then remove the placeholder
    // wherever it landed, never a track.
    const int positions = kTableEntries + 1;
    int at = t;
    if (entry(trackSlot(t, positions)) != kPlaceholder) {
        // Scans the track starts, up to and including the end-mark position, for the placeholder
        // word.
        for (int p = 0, s = trackSlot(0, positions); s >= 0; s = trackSlot(++p, positions)) {
            if (entry(s) == kPlaceholder) {
                at = p;
                break;
            }
        }
    }
    // includeEndMark lets the removal reach a placeholder standing at the end-mark position.
    removeTrackAt(at, true);
    return 1;
}

}  // namespace pd
