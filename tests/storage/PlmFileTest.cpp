/*
 * Checks PlmFile against the bytes it writes to SD_VOICE.PLM: a 2560-byte image with a 512-byte
 * header and a table of big-endian 16-bit entries from offset 512, each holding a kind in its top
 * three bits and a number in the low thirteen. Folder places a PlmFile and the TkmFile it reads
 * durations from in a temporary folder. writePlm and writeDurations hand-build files as another
 * producer might leave them. Each test changes the table through the object's methods, then
 * compares the object's view with the bytes on disk and with a fresh PlmFile reading them, while
 * ScopedPorts collects any message boxes shown.
 */
#include "storage/PlmFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Language.h"
#include "platform/FileAttributes.h"
#include "platform/Paths.h"
#include "storage/TkmFile.h"
#include "support/TestSupport.h"

namespace pd {
namespace {

using Bytes = std::vector<unsigned char>;

// Kinds 1 to 5 shifted into the top three bits, so K1 | 5 is number 5 of kind 1. As the tests
// below show, kind 1 starts a chain that kind 2 continues and kind 3 ends, kind 4 marks a free
// number below the highest one used, kind 5 a free number above it, and plain kind 0 is a one-file
// track.
constexpr uint16_t K1 = 0x2000, K2 = 0x4000, K3 = 0x6000, K4 = 0x8000, K5 = 0xA000;

// A voice folder in a temporary directory, with its playlist file object and a track file
// object for the durations.
struct Folder {
    test::TempDir dir;
    // dir.path() ends in a separator, which is cut off because plmPath and the TKM path add their
    // own "/".
    std::string path = dir.path().substr(0, dir.path().size() - 1);
    TkmFile tkm;
    // Declared after tkm, so the pointer it takes refers to an already constructed member.
    PlmFile plm{&tkm};

    Folder() {
        tkm.setFolder(path);
        plm.setFolder(path);
    }
    std::string plmPath() const { return path + "/SD_VOICE.PLM"; }
    Bytes fileBytes() const { return test::readFileBytes(plmPath()); }

    // SD_VOICE.TKM with only the duration field of each record filled in.
    void writeDurations(const std::map<int, uint32_t>& durations) {
        // One 1024-byte record per number up to the highest given, with the duration as big-endian
        // 32 bits at byte 12 of the record. For example, {9, 500} makes a 9216-byte file with 500
        // at byte 8204. The map must not be empty.
        Bytes tkmBytes(static_cast<size_t>(durations.rbegin()->first) * 1024, 0);
        for (auto [n, ms] : durations) WriteBE32(tkmBytes.data() + (n - 1) * 1024 + 12, ms);
        test::writeFileBytes(path + "/SD_VOICE.TKM", tkmBytes);
    }

    // A playlist file as another producer may leave it: the header tags and the given table
    // entries from slot 0, cut to size bytes.
    void writePlm(const std::vector<uint16_t>& entries, size_t size = 2560) {
        // Only the tags are set, so the count, duration and name fields stay zero; a size of 518
        // keeps the header and exactly the first three entries (512 + 3 * 2).
        Bytes b(2560, 0);
        b[0] = 'M';
        b[1] = '1';
        std::memcpy(b.data() + 4, "SD-VOICE", 8);
        b[36] = 'M';
        b[37] = '2';
        for (size_t i = 0; i < entries.size(); ++i) WriteBE16(b.data() + 512 + 2 * i, entries[i]);
        b.resize(size);
        test::writeFileBytes(plmPath(), b);
    }

    // A new folder holding the given entries (kind bits included), added in order.
    void build(const std::vector<uint16_t>& entries) {
        plm.initNew();
        // The low 13 bits are the number and the top 3 the kind, so K1 | 5 (0x2005) adds number 5
        // as kind 1 with capacity 999; each call must return 1.
        for (uint16_t e : entries) ASSERT_EQ(plm.addEntry(e & 0x1FFF, 999, e >> 13), 1);
    }
};

std::vector<uint16_t> table(PlmFile& plm) {
    std::vector<uint16_t> t;
    // Every slot of the table, free ones included, read through the object rather than from the
    // file.
    for (int s = 0; s < PlmFile::kTableEntries; ++s) t.push_back(plm.entryAt(s));
    return t;
}

std::vector<int> order(PlmFile& plm) {
    std::vector<int> numbers;
    // Numbers in play order, one per track, with -1 where numberAt reports none.
    for (int p = 0; p < plm.trackCount(); ++p) numbers.push_back(plm.numberAt(p));
    return numbers;
}

uint16_t be16(const Bytes& b, size_t at) {
    return ReadBE16(b.data() + at);
}
uint32_t be32(const Bytes& b, size_t at) {
    return ReadBE32(b.data() + at);
}

// After every normalization each number 1..999 stands exactly once.
void expectEveryNumberOnce(PlmFile& plm) {
    std::set<int> numbers;
    for (uint16_t e : table(plm)) numbers.insert(e & 0x1FFF);
    // The table has 999 slots (the full-table test compares all of them with 999 entries), so 999
    // distinct numbers from 1 to 999 means each appears once.
    EXPECT_EQ(numbers.size(), 999u);
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 999);
}

TEST(PlmFile, NewFolderHeaderAndTable) {
    struct Case {
        int language;
        uint16_t firstCharset, secondCharset;
    } cases[] = {{1, 1, 0}, {2, 2, 131}, {3, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        test::ScopedPorts ports;
        setLanguageCode(c.language);
        Folder f;
        f.plm.initNew();

        Bytes b = f.fileBytes();
        ASSERT_EQ(b.size(), 2560u);
        EXPECT_TRUE(std::equal(b.begin(), b.end(), f.plm.image().begin()));
        Bytes header(b.begin(), b.begin() + 512);
        Bytes expected(512, 0);
        expected[0] = 'M', expected[1] = '1', expected[36] = 'M', expected[37] = '2';
        std::memcpy(expected.data() + 4, "SD-VOICE", 8);
        WriteBE16(expected.data() + 12, 16);
        WriteBE16(expected.data() + 28, 16);
        WriteBE16(expected.data() + 48, 16);
        WriteBE16(expected.data() + 52, c.firstCharset);
        WriteBE16(expected.data() + 54, c.secondCharset);
        EXPECT_EQ(header, expected);
        // A new table holds every number as free above the highest used: slot i is K5 | (i + 1).
        for (int i = 0; i < 999; ++i) ASSERT_EQ(be16(b, 512 + 2 * i), 0xA001 + i) << i;
        // Everything from byte 2510 on, the end-mark slot and the rest of the file, stays zero.
        EXPECT_TRUE(std::all_of(b.begin() + 2510, b.end(), [](unsigned char x) { return !x; }));

        EXPECT_EQ(f.plm.firstFreeNumber(999), 1);
        EXPECT_EQ(f.plm.trackCount(), 0);
        EXPECT_EQ(f.plm.usedCount(), 0);
        EXPECT_EQ(f.plm.numberAt(0), -1);
        // initNew leaves the playlist read-only on disk.
        EXPECT_TRUE(IsReadOnly(f.plmPath()));
        EXPECT_TRUE(ports.messages.shown.empty());
    }
}

TEST(PlmFile, AddingTheFirstNumber) {
    test::ScopedPorts ports;
    Folder f;
    f.build({1});
    EXPECT_EQ(f.plm.entryAt(0), 0x0001);
    for (int i = 1; i < 999; ++i) ASSERT_EQ(f.plm.entryAt(i), 0xA001 + i) << i;
    EXPECT_EQ(f.plm.trackCount(), 1);
    EXPECT_EQ(f.plm.usedCount(), 1);
    // A fresh object sees the same from the file.
    PlmFile again;
    again.setFolder(f.path);
    EXPECT_EQ(again.trackCount(), 1);
    EXPECT_EQ(again.usedCount(), 1);
    EXPECT_EQ(again.numberAt(0), 1);
    EXPECT_EQ(again.firstFreeNumber(999), 2);
    EXPECT_EQ(table(again), table(f.plm));
    Bytes b = f.fileBytes();
    // Header bytes 32 and 40 hold the track count and the count of used entries.
    EXPECT_EQ(be16(b, 32), 1);
    EXPECT_EQ(be16(b, 40), 1);
    EXPECT_TRUE(ports.messages.shown.empty());
}

TEST(PlmFile, RemovingATrackFreesItsNumberBelowOrAboveTheHighest) {
    // Removing number 1 (case 0) moves 2 and 3 up and puts 1 behind them as kind 4, since it is
    // below the highest number 3. Removing 3 (case 2) leaves 2 as the highest, so 3 turns kind 5.
    struct Case {
        int position;
        std::vector<uint16_t> head;  // slots 0..3 afterwards
        int tracks;
    } cases[] = {
        {1, {0x0001, 0x0003, K4 | 2, K5 | 4}, 2},
        {2, {0x0001, 0x0002, K5 | 3, K5 | 4}, 2},
        {0, {0x0002, 0x0003, K4 | 1, K5 | 4}, 2},
        {3, {0x0001, 0x0002, 0x0003, K5 | 4}, 3},  // no such track: nothing changes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        test::ScopedPorts ports;
        Folder f;
        f.build({1, 2, 3});
        // removeTrackAt returns 1 even when the position names no track.
        EXPECT_EQ(f.plm.removeTrackAt(c.position, false), 1);
        std::vector<uint16_t> t = table(f.plm);
        EXPECT_EQ(std::vector<uint16_t>(t.begin(), t.begin() + 4), c.head);
        EXPECT_EQ(f.plm.trackCount(), c.tracks);
        EXPECT_EQ(f.plm.usedCount(), c.tracks);
        expectEveryNumberOnce(f.plm);
        Bytes b = f.fileBytes();
        EXPECT_EQ(be16(b, 32), c.tracks);
        EXPECT_EQ(be16(b, 512 + 2 * 2), c.head[2]);
    }
}

TEST(PlmFile, ChainIsOneTrackAndOnlyFirstRecordsCountForTheDuration) {
    test::ScopedPorts ports;
    Folder f;
    // Durations are given for chain members 6 and 7 too, so the total proves they are skipped:
    // 1000 + 2000 + 500 = 3500, not 73500.
    f.writeDurations({{1, 1000}, {5, 2000}, {6, 30000}, {7, 40000}, {9, 500}});
    f.build({1, K1 | 5, K2 | 6, K3 | 7, 9});

    EXPECT_EQ(f.plm.trackCount(), 3);
    EXPECT_EQ(f.plm.usedCount(), 5);
    EXPECT_EQ(order(f.plm), (std::vector<int>{1, 5, 9}));
    // spanAt takes a slot: slot 1 starts the three-entry chain 5-6-7, while slots 0 and 4 hold
    // one-file tracks.
    EXPECT_EQ(f.plm.spanAt(1), 3);
    EXPECT_EQ(f.plm.spanAt(0), 1);
    EXPECT_EQ(f.plm.spanAt(4), 1);
    // positionOf gives the play position of a number, and slotOf gives its slot in the table.
    EXPECT_EQ(f.plm.positionOf(9), 2);
    EXPECT_EQ(f.plm.slotOf(7), 3);
    EXPECT_EQ(f.plm.firstFreeNumber(999), 2);
    EXPECT_EQ(be32(f.fileBytes(), 44), 3500u);

    EXPECT_EQ(f.plm.removeTrackAt(1, false), 1);
    EXPECT_EQ(order(f.plm), (std::vector<int>{1, 9}));
    EXPECT_EQ(f.plm.trackCount(), 2);
    EXPECT_EQ(f.plm.usedCount(), 2);
    std::vector<uint16_t> t = table(f.plm);
    // With the chain gone, 9 is the highest number used, so 2 to 8 follow the tracks in ascending
    // order as kind 4 and 10 stays kind 5; the total falls to 1000 + 500.
    EXPECT_EQ(std::vector<uint16_t>(t.begin(), t.begin() + 10),
              (std::vector<uint16_t>{1, 9, K4 | 2, K4 | 3, K4 | 4, K4 | 5, K4 | 6, K4 | 7, K4 | 8,
                                     K5 | 10}));
    expectEveryNumberOnce(f.plm);
    EXPECT_EQ(be32(f.fileBytes(), 44), 1500u);
}

TEST(PlmFile, UnknownDurationNeitherStopsCountingNorAddsToTheTotal) {
    test::ScopedPorts ports;
    Folder f;
    // 0xFFFFFFFF marks an unknown duration: track 2 still counts as a track but adds nothing, so
    // the total is 300 + 700.
    f.writeDurations({{1, 300}, {2, 0xFFFFFFFF}, {3, 700}});
    f.build({1, 2, 3});
    EXPECT_EQ(f.plm.trackCount(), 3);
    EXPECT_EQ(f.plm.usedCount(), 3);
    EXPECT_EQ(f.plm.firstFreeNumber(999), 4);
    expectEveryNumberOnce(f.plm);  // 3 is not handed to a free entry
    EXPECT_EQ(f.plm.entryAt(3), K5 | 4);
    EXPECT_EQ(be32(f.fileBytes(), 44), 1000u);
}

TEST(PlmFile, SetKindRewritesTheFirstEntryWithTheNumber) {
    test::ScopedPorts ports;
    Folder f;
    f.build({1, 2});
    EXPECT_EQ(f.plm.setKind(2, 1), 1);
    EXPECT_EQ(f.plm.entryAt(1), K1 | 2);
    EXPECT_EQ(f.plm.setKind(5, 0), 1);  // a free number: its entry becomes a track
    // Number 5 stays in slot 4 as a kind 0 track. 3 and 4, now below the highest used number, turn
    // from kind 5 to kind 4 where they stand, and 6 stays kind 5.
    EXPECT_EQ(f.plm.entryAt(4), 5);
    EXPECT_EQ(f.plm.entryAt(2), K4 | 3);
    EXPECT_EQ(f.plm.entryAt(3), K4 | 4);
    EXPECT_EQ(f.plm.entryAt(5), K5 | 6);
    // A number outside the table is refused with 0.
    EXPECT_EQ(f.plm.setKind(1000, 0), 0);
    EXPECT_EQ(be16(f.fileBytes(), 512 + 2), K1 | 2);
}

TEST(PlmFile, NamesAreStoredAsAtMost32Bytes) {
    struct Case {
        int language;
        uint16_t firstCharset;
    } cases[] = {{1, 1}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        test::ScopedPorts ports;
        setLanguageCode(c.language);
        Folder f;
        f.plm.initNew();
        const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
        // Name 1 occupies bytes 56 to 87 and is cut to 32 bytes with no terminator inside the
        // field; name 0 starts at 88 and is still empty here.
        f.plm.setName(forty, 1);
        Bytes b = f.fileBytes();
        EXPECT_EQ(std::string(b.begin() + 56, b.begin() + 88), forty.substr(0, 32));
        EXPECT_EQ(b[88], 0);
        EXPECT_EQ(be16(b, 52), c.firstCharset);
        EXPECT_EQ(be16(b, 54), c.language == 2 ? 131 : 0);

        f.plm.setName("kana", 0);
        b = f.fileBytes();
        // Setting name 0 writes 131 as the second charset whatever the language.
        EXPECT_EQ(be16(b, 54), 131);
        EXPECT_EQ(std::string(b.begin() + 88, b.begin() + 93), std::string("kana\0", 5));

        PlmFile again;
        again.setFolder(f.path);
        EXPECT_EQ(again.name(1), forty.substr(0, 32));
        EXPECT_EQ(again.name(0), "kana");
    }
}

TEST(PlmFile, NamesAndCountsOfAMissingFileAreEmptyWithoutAMessage) {
    test::ScopedPorts ports;
    Folder f;
    // Unlike trackCount and numberAt on a missing file (see the failures test), these accessors
    // show no message.
    EXPECT_FALSE(f.plm.exists());
    EXPECT_EQ(f.plm.name(1), "");
    EXPECT_EQ(f.plm.usedCount(), 0);
    EXPECT_TRUE(ports.messages.shown.empty());
    EXPECT_FALSE(f.plm.isLoaded());
}

// Tracks 1, chain 5-6-7, 3, 4 in that order.
TEST(PlmFile, MovingATrackKeepsTheOthersInOrderAndEveryNumber) {
    // Positions 0 to 3 hold 1, the chain from 5, 3 and 4. before is a position in that old order,
    // so before equal to from or from + 1 leaves the order as it was, as the last two cases show.
    struct Case {
        int from, before;
        std::vector<int> order;
    } cases[] = {
        {2, 0, {3, 1, 5, 4}},  // the third track to the front
        {0, 4, {5, 3, 4, 1}}, {1, 4, {1, 3, 4, 5}}, {3, 1, {1, 4, 5, 3}}, {0, 2, {5, 1, 3, 4}},
        {1, 0, {5, 1, 3, 4}}, {2, 2, {1, 5, 3, 4}}, {2, 3, {1, 5, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " before " << c.before);
        test::ScopedPorts ports;
        Folder f;
        f.writeDurations({{1, 10}, {3, 30}, {4, 40}, {5, 50}});
        f.build({1, K1 | 5, K2 | 6, K3 | 7, 3, 4});
        std::vector<uint16_t> before = table(f.plm);

        EXPECT_EQ(f.plm.moveTrack(c.from, c.before), 1);
        EXPECT_EQ(order(f.plm), c.order);
        std::vector<uint16_t> after = table(f.plm);
        int chainAt = f.plm.slotOf(5);
        // Wherever the chain lands, its three entries stay together and in order.
        EXPECT_EQ(after[chainAt + 1], K2 | 6);
        EXPECT_EQ(after[chainAt + 2], K3 | 7);
        // The same entries, only reordered among the first six slots.
        EXPECT_TRUE(std::equal(before.begin() + 6, before.end(), after.begin() + 6));
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);

        Bytes b = f.fileBytes();
        EXPECT_TRUE(std::equal(b.begin(), b.end(), f.plm.image().begin()));
        EXPECT_EQ(be16(b, 2510), 0);
        EXPECT_EQ(be16(b, 32), 4);
        EXPECT_EQ(be16(b, 40), 6);
        // Still 4 tracks in 6 used entries, and the total 10 + 50 + 30 + 40 = 130 does not depend
        // on order.
        EXPECT_EQ(be32(b, 44), 130u);
        EXPECT_TRUE(ports.messages.shown.empty());
    }
}

// 999 one-file tracks: the placeholder pushes the last entry onto the end mark.
TEST(PlmFile, MovingInAFullTableUsesTheEndMarkPosition) {
    struct Case {
        int from, before;
        int first, last;
    } cases[] = {{0, 999, 998, 999}, {998, 0, 1, 2}, {500, 998, 999, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " before " << c.before);
        test::ScopedPorts ports;
        Folder f;
        std::vector<uint16_t> entries;
        // Numbers 999 down to 1 fill every slot, so position p holds 999 - p. For example, case
        // {500, 998} moves 499 to position 997, leaving 999 first and 1 last.
        for (int n = 999; n >= 1; --n) entries.push_back(static_cast<uint16_t>(n));
        f.writePlm(entries);
        const int moved = f.plm.numberAt(c.from);

        EXPECT_EQ(f.plm.moveTrack(c.from, c.before), 1);
        EXPECT_EQ(f.plm.trackCount(), 999);
        EXPECT_EQ(f.plm.usedCount(), 999);
        EXPECT_EQ(f.plm.numberAt(0), c.first);
        EXPECT_EQ(f.plm.numberAt(998), c.last);
        // Inserting before a later position lands one earlier, since the moved track no longer
        // counts ahead of it.
        EXPECT_EQ(f.plm.numberAt(c.before < c.from ? c.before : c.before - 1), moved);
        // The end-mark slot is zero again once the move is done.
        EXPECT_EQ(f.plm.entryAt(999), 0);
        expectEveryNumberOnce(f.plm);
    }
}

TEST(PlmFile, PlaceholderIsWrittenWithoutNormalizing) {
    test::ScopedPorts ports;
    Folder f;
    f.build({1, 2, 3});
    // insertPlaceholder takes a track position and shifts that track and every entry after it one
    // slot down.
    f.plm.insertPlaceholder(1);
    Bytes b = f.fileBytes();
    EXPECT_EQ(be16(b, 512), 1);
    EXPECT_EQ(be16(b, 514), PlmFile::kPlaceholder);
    EXPECT_EQ(be16(b, 516), 2);
    EXPECT_EQ(be16(b, 2510), K5 | 999);  // pushed off the table
    EXPECT_EQ(f.plm.numberAt(1), -1);    // the placeholder reads as absent
    EXPECT_EQ(f.plm.numberAt(2), 2);

    Folder g;
    g.build({1, 2, 3});
    g.plm.insertPlaceholder(7);  // no such track: after the last one
    // The placeholder directly follows the last track in slot 2, and the free number 4 moves from
    // slot 3 to slot 4.
    EXPECT_EQ(g.plm.entryAt(3), PlmFile::kPlaceholder);
    EXPECT_EQ(g.plm.entryAt(4), K5 | 4);
}

TEST(PlmFile, ScratchSwapChangesNothingUntilCommitted) {
    test::ScopedPorts ports;
    Folder f;
    f.build({1, K1 | 5, K2 | 6, K3 | 7, 3});
    f.plm.copyToScratch();
    // swapInScratch counts positions from 1: (1, 2) swaps 1 and the chain, then (2, 3) swaps 1 and
    // 3. Only the scratch copy changes.
    f.plm.swapInScratch(1, 2);
    f.plm.swapInScratch(2, 3);  // now 5-6-7, 3, 1
    f.plm.swapInScratch(4, 1);  // no track 4: nothing
    EXPECT_EQ(order(f.plm), (std::vector<int>{1, 5, 3}));
    // The swapped order becomes the table only at commit; the free number 2, below the highest 7,
    // stays after the tracks as kind 4.
    f.plm.commitScratch();
    EXPECT_EQ(order(f.plm), (std::vector<int>{5, 3, 1}));
    std::vector<uint16_t> t = table(f.plm);
    EXPECT_EQ(std::vector<uint16_t>(t.begin(), t.begin() + 6),
              (std::vector<uint16_t>{K1 | 5, K2 | 6, K3 | 7, 3, 1, K4 | 2}));
    EXPECT_EQ(be16(f.fileBytes(), 512 + 8), 1);
}

// The play order read from the object after any change is the one a fresh reader of the
// file sees (the object remembers where the tracks start until its table changes).
TEST(PlmFile, TrackOrderFollowsEveryChange) {
    struct Step {
        const char* what;
        void (*apply)(PlmFile&, Folder&);
    } steps[] = {
        {"read", [](PlmFile& p, Folder&) { p.numberAt(0); }},
        {"add", [](PlmFile& p, Folder&) { p.addEntry(9, 999, 0); }},
        {"remove second", [](PlmFile& p, Folder&) { p.removeTrackAt(1, false); }},
        {"move last to front", [](PlmFile& p, Folder&) { p.moveTrack(p.trackCount() - 1, 0); }},
        {"continuation", [](PlmFile& p, Folder&) { p.setKind(9, 2); }},
        {"replace", [](PlmFile& p, Folder&) { p.replaceTable({4, 0x2000 | 8, 0x6000 | 2, 6}); }},
        {"placeholder and end mark",
         [](PlmFile& p, Folder&) {
             // The placeholder pushes the last entry into the end-mark slot, and the swap and
             // commit that follow must leave the object and the file agreeing on where tracks
             // start.
             p.insertPlaceholder(1);
             p.copyToScratch();
             p.swapInScratch(1, 3);
             p.commitScratch();
         }},
        {"another program's file",
         [](PlmFile& p, Folder& f) {
             f.writePlm({7, 3, 0x2000 | 5, 0x6000 | 1});
             p.load();
         }},
        {"new folder", [](PlmFile& p, Folder&) { p.initNew(); }},
    };
    test::ScopedPorts ports;
    Folder f;
    f.build({1, 2, K1 | 5, K2 | 6, K3 | 7, 3});
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        order(f.plm);  // the starts are known before the change
        step.apply(f.plm, f);
        // The numbers of the kind 0 and 1 entries in slot order, then "none".
        std::vector<int> expected;
        for (int s = 0; s < PlmFile::kTableEntries; ++s) {
            const uint16_t e = f.plm.entryAt(s);
            // Kinds 0 and 1 start a track; a start with a number of 1000 or more reads as -1, and
            // a zero entry is no track.
            if (e != 0 && (e >> 13) <= 1) expected.push_back((e & 0x1FFF) >= 1000 ? -1 : e & 0x1FFF);
        }
        // One position past the last track must read as none too.
        expected.push_back(-1);
        PlmFile fresh;
        fresh.setFolder(f.path);
        std::vector<int> got, gotFresh;
        for (size_t p = 0; p < expected.size(); ++p) {
            got.push_back(f.plm.numberAt(static_cast<int>(p)));
            gotFresh.push_back(fresh.numberAt(static_cast<int>(p)));
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(gotFresh, expected);
    }
}

TEST(PlmFile, MoveContinuationsGathersAChain) {
    test::ScopedPorts ports;
    Folder f;
    f.writePlm({1, K2 | 6, K3 | 7, 2, K1 | 5});
    // The continuations 6 and 7, stranded at slots 1 and 2, end up after their start K1 | 5, which
    // moves up behind 2.
    EXPECT_EQ(f.plm.moveContinuations(1, 4), 1);
    std::vector<uint16_t> t = table(f.plm);
    EXPECT_EQ(std::vector<uint16_t>(t.begin(), t.begin() + 5),
              (std::vector<uint16_t>{1, 2, K1 | 5, K2 | 6, K3 | 7}));
    EXPECT_EQ(f.plm.trackCount(), 3);

    // A range made only of continuations comes back as it was instead of turning forever.
    Folder g;
    g.writePlm({K2 | 6, K3 | 7, K2 | 8});
    // It still reports 1 and leaves the table as written.
    EXPECT_EQ(g.plm.moveContinuations(0, 2), 1);
    EXPECT_EQ(g.plm.entryAt(0), K2 | 6);
    EXPECT_EQ(g.plm.entryAt(2), K2 | 8);
}

TEST(PlmFile, AddEntryOnAFullTableShows10333) {
    test::ScopedPorts ports;
    Folder f;
    std::vector<uint16_t> entries;
    for (int n = 1; n <= 999; ++n) entries.push_back(static_cast<uint16_t>(n));
    f.writePlm(entries);
    // Every number is taken, so no free number exists and addEntry refuses with 0 after one error
    // box, leaving the table untouched.
    EXPECT_EQ(f.plm.firstFreeNumber(999), -1);
    EXPECT_EQ(f.plm.addEntry(5, 999, 0), 0);
    ASSERT_EQ(ports.messages.shown.size(), 1u);
    EXPECT_EQ(ports.messages.shown[0].text, "MSG10333");
    EXPECT_EQ(ports.messages.shown[0].flags, box::Ok | box::IconError);
    EXPECT_EQ(table(f.plm), entries);

    // The capacity limits the slots too.
    Folder g;
    g.build({1, 2, 3});
    // With capacity 3 and three numbers used, nothing is free. Raising the capacity to 4 lets
    // number 4 in, and only the failed call shows a box.
    EXPECT_EQ(g.plm.firstFreeNumber(3), -1);
    EXPECT_EQ(g.plm.addEntry(4, 3, 0), 0);
    EXPECT_EQ(g.plm.addEntry(4, 4, 0), 1);
    EXPECT_EQ(ports.messages.shown.size(), 2u);
}

TEST(PlmFile, FilesFromOtherProducersReadSafely) {
    test::ScopedPorts ports;
    {
        // Cut after three entries: the rest reads as zero.
        Folder f;
        // 518 bytes keep the header and entries 0 to 2; the chain starting at slot 1 has no end,
        // so its span runs from slot 1 through the last slot.
        f.writePlm({1, K1 | 5, K2 | 6}, 518);
        EXPECT_EQ(f.plm.trackCount(), 2);
        EXPECT_EQ(order(f.plm), (std::vector<int>{1, 5}));
        EXPECT_EQ(f.plm.entryAt(3), 0);
        EXPECT_EQ(f.plm.spanAt(1), 998);  // an unfinished chain runs to the end, no further
        EXPECT_EQ(f.plm.removeTrackAt(1, false), 1);
        EXPECT_EQ(order(f.plm), (std::vector<int>{1}));
        EXPECT_EQ(f.plm.entryAt(1), 0);         // the zeros move up; the freed slots at the end
        EXPECT_EQ(f.plm.entryAt(997), K5 | 2);  // become free numbers
        EXPECT_EQ(f.plm.entryAt(998), K5 | 3);
        EXPECT_EQ(f.fileBytes().size(), 2560u);
    }
    {
        // Numbers of 1000 or more, kinds 6 and 7, and a chain start in the last slot.
        Folder f;
        // 2000 and K1 | 1500 start tracks whose numbers read as -1, kinds 6 and 7 start no track,
        // and K1 | 9 in the last slot is a chain of one, so there are four tracks in all.
        std::vector<uint16_t> entries = {2000, 3, 0xC001, 0xE002, K1 | 1500, K5 | 7, 0};
        entries.resize(999, 0);
        entries[998] = K1 | 9;
        f.writePlm(entries);
        EXPECT_EQ(f.plm.trackCount(), 4);
        EXPECT_EQ(order(f.plm), (std::vector<int>{-1, 3, -1, 9}));
        EXPECT_EQ(f.plm.spanAt(998), 1);
        EXPECT_EQ(f.plm.spanAt(999), 0);
        EXPECT_EQ(f.plm.spanAt(-1), 0);
        // Number 1 counts as free although 0xC001 carries it under kind 6.
        EXPECT_EQ(f.plm.firstFreeNumber(999), 1);
        // Normalizing keeps the kind 6 and 7 entries in their slots and writes 1 into slot 5 as
        // kind 4.
        f.plm.normalize();
        EXPECT_EQ(f.plm.usedCount(), 2);
        EXPECT_EQ(f.plm.entryAt(2), 0xC001);
        EXPECT_EQ(f.plm.entryAt(3), 0xE002);
        EXPECT_EQ(f.plm.entryAt(5), K4 | 1);

        // Swaps and moves across broken chains and the last slot stay inside the table.
        f.plm.copyToScratch();
        f.plm.swapInScratch(3, 4);
        f.plm.swapInScratch(1, 4);
        f.plm.commitScratch();
        EXPECT_EQ(f.plm.trackCount(), 4);
        // Position 4 is one past the last of four tracks: valid as a before, refused as a from.
        EXPECT_EQ(f.plm.moveTrack(3, 0), 1);
        EXPECT_EQ(f.plm.moveTrack(0, 4), 1);
        EXPECT_EQ(f.plm.trackCount(), 4);
        EXPECT_EQ(f.plm.moveTrack(4, 0), 0);
        std::vector<int> numbers = order(f.plm);
        std::sort(numbers.begin(), numbers.end());
        EXPECT_EQ(numbers, (std::vector<int>{-1, -1, 3, 9}));
    }
    {
        // A chain without its last entry: removing it leaves the next track in place.
        Folder f;
        f.writePlm({K1 | 5, K2 | 6, 7, 8});
        // The unended chain from slot 0 spans 3 slots, yet removing it keeps 7 as a track.
        EXPECT_EQ(f.plm.spanAt(0), 3);
        EXPECT_EQ(f.plm.removeTrackAt(0, false), 1);
        EXPECT_EQ(order(f.plm), (std::vector<int>{7, 8}));
    }
    EXPECT_TRUE(ports.messages.shown.empty());
}

// Fails every write after opening, as a full or failing card would.
class FailingPlmFile : public PlmFile {
protected:
    // Every write fails with errno set to EIO, while opening still succeeds.
    bool writeBytes(int, const uint8_t*, size_t) override {
        errno = EIO;
        return false;
    }
};

TEST(PlmFile, FailuresAreReportedAndTheImageKeepsTheChange) {
    test::ScopedPorts ports;
    {
        // Missing file: 10058, empty table, and the next access tries again.
        Folder f;
        // Each access on a missing file shows MSG10058 and leaves nothing loaded, so the next
        // access tries again.
        EXPECT_EQ(f.plm.trackCount(), 0);
        EXPECT_EQ(f.plm.numberAt(0), -1);
        EXPECT_FALSE(f.plm.isLoaded());
        EXPECT_EQ(ports.messages.texts(), (std::vector<std::string>{"MSG10058", "MSG10058"}));
        f.writePlm({4});
        // Once the file exists, the next access loads it without a further message.
        EXPECT_EQ(f.plm.numberAt(0), 4);
        EXPECT_EQ(ports.messages.shown.size(), 2u);
    }
    ports.messages.shown.clear();
    {
        // Unreadable: a folder in the file's place opens but cannot be read.
        Folder f;
        // Opening a directory read-only succeeds but reading it fails, which gives MSG10045 rather
        // than MSG10058.
        std::filesystem::create_directory(f.plmPath());
        f.plm.load();
        EXPECT_FALSE(f.plm.isLoaded());
        EXPECT_EQ(ports.messages.texts(), (std::vector<std::string>{"MSG10045"}));
    }
    ports.messages.shown.clear();
    {
        // The folder is gone: opening for writing fails.
        Folder f;
        f.plm.setFolder(f.path + "/gone");
        f.plm.initNew();
        EXPECT_EQ(ports.messages.texts(), (std::vector<std::string>{"MSG10058"}));
        // The image holds the new table even though the file could not be written.
        EXPECT_EQ(f.plm.entryAt(0), K5 | 1);
    }
    ports.messages.shown.clear();
    {
        Folder f;
        FailingPlmFile failing;
        failing.setFolder(f.path);
        failing.initNew();
        EXPECT_EQ(ports.messages.texts(), (std::vector<std::string>{"MSG10045"}));
        // The playlist is written beside itself and renamed over: a failed write leaves no
        // file (rather than an empty one) and no copy beside it.
        EXPECT_FALSE(PathExists(f.plmPath()));
        EXPECT_FALSE(PathExists(f.plmPath() + ".new"));
        // Changes keep working on the image after failed writes.
        EXPECT_EQ(failing.addEntry(1, 999, 0), 1);
        EXPECT_EQ(failing.numberAt(0), 1);
    }
}

// Fails the first writes after opening, then works: a card that hiccups.
class HiccupPlmFile : public PlmFile {
public:
    // How many of the next writes fail before writes go through again.
    int failuresLeft = 0;

protected:
    bool writeBytes(int fd, const uint8_t* data, size_t size) override {
        if (failuresLeft > 0) {
            --failuresLeft;
            errno = EIO;
            return false;
        }
        return PlmFile::writeBytes(fd, data, size);
    }
};

// Held writes: the file keeps its last flushed contents while tracks are added, a flush writes
// the image once, retries one failed write, and a load drops what was held.
TEST(PlmFile, HeldWritesReachTheFileAtFlushOnly) {
    test::ScopedPorts ports;
    // A flush retries one failed write, so one failure still flushes, while two leave the change
    // held and are counted by writeFailures.
    struct Case {
        const char* name;
        int failures;
        bool flushed;
    } cases[] = {{"no failure", 0, true}, {"one failure", 1, true}, {"two failures", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        HiccupPlmFile plm;
        plm.setFolder(f.path);
        plm.initNew();
        const Bytes empty = f.fileBytes();
        plm.holdWrites(true);
        // Holding alone is no change; holdsChanges turns true only after addEntry.
        EXPECT_FALSE(plm.holdsChanges());
        for (int n = 1; n <= 3; ++n) plm.addEntry(n, 999, 0);
        EXPECT_TRUE(plm.holdsChanges());
        EXPECT_EQ(f.fileBytes(), empty) << "nothing written while held";
        plm.failuresLeft = c.failures;
        EXPECT_EQ(plm.flush(), c.flushed);
        EXPECT_EQ(plm.holdsChanges(), !c.flushed);
        if (c.flushed) {
            EXPECT_EQ(f.fileBytes(), Bytes(plm.image().begin(), plm.image().end()));
        } else {
            EXPECT_EQ(f.fileBytes(), empty);
            EXPECT_EQ(plm.writeFailures(), 2);
        }
        plm.load();  // the file's word again; nothing is held any more
        EXPECT_FALSE(plm.holdsChanges());
        EXPECT_EQ(plm.trackCount(), c.flushed ? 3 : 0);
        plm.addEntry(9, 999, 0);
        plm.holdWrites(false);  // releasing writes
        // Releasing the hold writes what was held at once, so the file matches the image right
        // after holdWrites(false).
        EXPECT_EQ(f.fileBytes(), Bytes(plm.image().begin(), plm.image().end()));
        ports.messages.shown.clear();
    }
}

}  // namespace
}  // namespace pd
