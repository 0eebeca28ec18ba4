// The track list: cell formats, column configuration, sorting and row stepping.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "base/Language.h"
#include "gui/player/PlayerFixture.h"
#include "gui/views/TrackListCtrl.h"
#include "gui/views/TrackListFormat.h"
#include "gui/views/TrackListHost.h"
#include "storage/VoiceCard.h"

namespace pd::test {
namespace {

// Sizes round up to whole kilobytes and use comma grouping: 1024 bytes gives 1 KB and 1025 gives 2
// KB. 1048577 is 1024 KB plus one byte, so it shows as 1,025 KB. Lengths drop the leftover
// milliseconds, so 999 ms shows as 00:00:00 and 3723999 as 01:02:03. Hours run past 24, so
// 90000000 ms is 25:00:00.
TEST(TrackListFormat, SizeLengthAndDateTexts) {
    struct SizeCase {
        uint32_t bytes;
        const char* text;
    } sizes[] = {
        {0, "  0 KB"},           {1, "  1 KB"},         {1024, "  1 KB"},
        {1025, "  2 KB"},        {1048577, "  1,025 KB"}, {5120u * 1024, "  5,120 KB"},
        {1024000000, "1,000,000 KB"},
    };
    for (const SizeCase& c : sizes) EXPECT_EQ(FormatTrackSize(c.bytes), c.text) << c.bytes;

    struct LengthCase {
        uint32_t ms;
        const char* text;
    } lengths[] = {{0, "00:00:00"}, {999, "00:00:00"}, {3723999, "01:02:03"}, {90000000, "25:00:00"}};
    for (const LengthCase& c : lengths) EXPECT_EQ(FormatTrackLength(c.ms), c.text) << c.ms;

    // A default TrackInfo formats as "-". The second argument is the language code: 1 and 7 put
    // the day first, 2 puts the year first, and seconds are not shown in any of the three.
    TrackInfo info;
    EXPECT_EQ(FormatTrackDate(info, 1), "-");
    info.year = 2003;
    info.month = 12;
    info.day = 31;
    info.hour = 10;
    info.minute = 5;
    info.second = 59;
    EXPECT_EQ(FormatTrackDate(info, 1), "31/12/2003 10:05");
    EXPECT_EQ(FormatTrackDate(info, 7), "31/12/2003 10:05");
    EXPECT_EQ(FormatTrackDate(info, 2), "2003/12/31 10:05");
}

// Cells compare by the value they show, not by their text, so "  9 KB" sorts before "  1,000 KB".
// Dates are read in the given language's order, so in language 1 "01/02/2004" (1 February) comes
// after "02/01/2004" (2 January). Titles compare ignoring case.
TEST(TrackListFormat, CellOrdering) {
    struct Case {
        int column;
        const char* left;
        const char* right;
        int language;
        int sign;
    } cases[] = {
        {ColSize, "  9 KB", "  1,000 KB", 1, -1},
        {ColSize, "1,000,000 KB", "999,999 KB", 1, 1},
        {ColDate, "31/12/2003 10:00", "01/01/2004 09:00", 1, -1},
        {ColDate, "01/02/2004 09:00", "02/01/2004 09:00", 1, 1},
        {ColDate, "-", "01/01/2004 09:00", 1, -1},  // compared unchanged
        {ColDate, "2003/12/31 10:00", "2004/01/01 09:00", 2, -1},
        {ColTitle, "apple", "BANANA", 1, -1},
        {ColTitle, "Same", "same", 1, 0},
    };
    for (const Case& c : cases) {
        int r = CompareTrackCells(c.column, c.left, c.right, c.language);
        // Only the sign of the comparison is tested: (r > 0) - (r < 0) maps any magnitude to -1, 0
        // or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.left << " vs " << c.right;
    }
}

TEST(TrackListFormat, ColumnConfiguration) {
    // A width of -1 hides the title column, so the list columns after it close up. Length moves to
    // list column 1, and Size, which follows Recorded, moves to 3.
    ColumnConfig c = ParseColumnConfig("No.,Title,Length,Recorded,Size", "40,-1,66,112,62");
    EXPECT_EQ(c[ColNumber].listColumn, 0);
    EXPECT_EQ(c[ColTitle].listColumn, -1);
    EXPECT_EQ(c[ColLength].listColumn, 1);
    EXPECT_EQ(c[ColSize].listColumn, 3);
    EXPECT_EQ(c[ColSize].heading, "Size");
    // Short lists reuse their last token; a width that is no number is a zero-width column.
    c = ParseColumnConfig("A,B", "30,x");
    EXPECT_EQ(c[ColSize].heading, "B");
    EXPECT_EQ(c[ColTitle].width, 0);
    EXPECT_EQ(c[ColSize].width, 0);
    // Nothing is hidden here, so each column keeps its own index and Size is list column 4, even
    // though its width is 0.
    EXPECT_EQ(c[ColSize].listColumn, 4);
}

// Counts the list's calls to its host and keeps, in order, the command ids handed on to it, so
// tests can check which callbacks a list action caused.
class FakeHost : public TrackListHost {
public:
    void SetActivePane(int) override { ++activations; }
    void SetLastList(QWidget*) override {}
    void UpdateButtons() override { ++buttonUpdates; }
    void RefreshSelectionInfo(bool) override {}
    void ListCommand(int id) override { commands.push_back(id); }
    void BeforeSort(VoiceFolder*) override { ++undoPoints; }
    int activations = 0, buttonUpdates = 0, undoPoints = 0;
    std::vector<int> commands;
};

// Writes the given tracks to a temporary folder, scans it as a card and loads its first folder
// into a 600 by 300 list. Language 1 and kana mode 1 are set first, so cell texts come out
// day-first. Members are destroyed in reverse order, so the list, which holds a pointer to host,
// is destroyed before host.
class TrackListFixture {
public:
    explicit TrackListFixture(const std::vector<TrackSpec>& tracks, const QString& widths = {}) {
        setLanguageCode(1);
        setKanaMode(1);
        WriteTracks(dir.path(), tracks);
        card.scan(dir.path());
        list = std::make_unique<TrackListCtrl>(nullptr, &host, widths);
        list->resize(600, 300);
        list->setTrackRows(card.folderAt(0), card.folderAt(0)->trackCount());
    }
    std::vector<QString> column(int id) {
        std::vector<QString> texts;
        for (int r = 0; r < list->rowCount(); ++r) texts.push_back(list->cellText(r, id));
        return texts;
    }
    // Scans a new card from disk, so the MOB numbers come from what a sort wrote rather than from
    // the in-memory card.
    std::vector<int> playOrder() {
        std::vector<int> mobs;
        VoiceCard fresh;
        fresh.scan(dir.path());
        for (int r = 0; r < fresh.folderAt(0)->trackCount(); ++r)
            mobs.push_back(fresh.folderAt(0)->numberAt(r));
        return mobs;
    }
    ScopedModule module;
    TempDir dir;
    VoiceCard card;
    FakeHost host;
    std::unique_ptr<TrackListCtrl> list;
};

TEST(TrackList, FillsRowsLazilyWithTheFiveColumns) {
    // The TrackSpec fields after the title and length are year, month, day, hour and minute, so
    // {2004, 1, 2, 3, 4} shows as 02/01/2004 03:04 in language 1.
    TrackListFixture f({{"Hello", 3723999, 2004, 1, 2, 3, 4}, {"", 1000}});
    EXPECT_EQ(f.list->model()->columnCount(), 5);
    // Row 1 is checked before any of its cells is read, because rows are filled only when first
    // asked for.
    EXPECT_FALSE(f.list->trackModel().row(1).filled);
    EXPECT_EQ(f.list->cellText(0, ColNumber), "001");
    EXPECT_EQ(f.list->cellText(0, ColTitle), "Hello");
    EXPECT_EQ(f.list->cellText(0, ColLength), "01:02:03");
    EXPECT_EQ(f.list->cellText(0, ColDate), "02/01/2004 03:04");
    EXPECT_EQ(f.list->cellText(1, ColDate), "-");
    EXPECT_EQ(f.list->model()->headerData(1, Qt::Horizontal).toString(), "Title");
}

TEST(TrackList, SortingTwiceFlipsTheDirectionAndRewritesThePlayOrder) {
    TrackListFixture f({{"Banana"}, {"apple"}, {"Cherry"}});
    // The sort direction is static and shared by every list, so it is reset here to make the first
    // sort ascending.
    TrackListCtrl::resetSortDirection();
    int title = f.list->columns()[ColTitle].listColumn;
    f.list->sortByListColumn(title);
    EXPECT_EQ(TrackListCtrl::sortDirection(), 0);
    EXPECT_EQ(f.column(ColTitle), (std::vector<QString>{"apple", "Banana", "Cherry"}));
    // The number column shows positions, renumbered after the sort. playOrder shows the MOB
    // numbers now in play order; apple was written second, hence 2, 1, 3.
    EXPECT_EQ(f.column(ColNumber), (std::vector<QString>{"001", "002", "003"}));
    EXPECT_EQ(f.playOrder(), (std::vector<int>{2, 1, 3}));
    f.list->sortByListColumn(title);
    EXPECT_EQ(TrackListCtrl::sortDirection(), 1);
    EXPECT_EQ(f.column(ColTitle), (std::vector<QString>{"Cherry", "Banana", "apple"}));
    EXPECT_EQ(f.playOrder(), (std::vector<int>{3, 1, 2}));
    // BeforeSort is called once per sort, so two sorts give two undo points.
    EXPECT_EQ(f.host.undoPoints, 2);
    // Another column after a descending sort starts ascending again.
    f.list->sortByListColumn(f.list->columns()[ColLength].listColumn);
    EXPECT_EQ(TrackListCtrl::sortDirection(), 0);
}

// Every row is 16 pixels high; the sort mark stands at the right end of the sorted column's
// header section, clear of the caption, for a left- and a right-aligned column alike.
TEST(TrackList, RowsAreSixteenPixelsAndTheSortMarkStandsRightOfTheCaption) {
    TrackListFixture f({{"Banana", 3000}, {"apple", 1000}, {"Cherry", 2000}});
    f.list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.list.get()));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(f.list->visualRect(f.list->model()->index(r, 1)).height(), 16) << r;
    EXPECT_EQ(f.list->visualRect(f.list->model()->index(1, 1)).top(),
              f.list->visualRect(f.list->model()->index(0, 1)).top() + 16);

    QHeaderView* header = f.list->header();
    for (int id : {ColTitle, ColSize}) {
        SCOPED_TRACE(id);
        int column = f.list->columns()[id].listColumn;
        // Removes the sort mark so the first grab is of an unmarked header. Each pass then
        // compares that grab with one taken after sorting the column.
        f.list->clearHeaderImages();
        QImage plain = header->grab().toImage();
        f.list->sortByListColumn(column);
        QImage marked = header->grab().toImage();
        ASSERT_EQ(plain.size(), marked.size());
        int left = header->sectionViewportPosition(column);
        int width = header->sectionSize(column);
        // The pixels that the mark changed lie in the section, the mark in its last 24.
        int inMarkStrip = 0, leftmost = marked.width();
        for (int y = 0; y < marked.height(); ++y)
            for (int x = 0; x < marked.width(); ++x)
                if (plain.pixel(x, y) != marked.pixel(x, y)) {
                    leftmost = std::min(leftmost, x);
                    if (x >= left + width - 24) ++inMarkStrip;
                    EXPECT_GE(x, left) << x << "," << y;
                    EXPECT_LT(x, left + width) << x << "," << y;
                }
        EXPECT_GT(inMarkStrip, 0);
        // A left-aligned caption stays where it was: only the mark's place changed.
        if (id == ColTitle) EXPECT_GE(leftmost, left + width - 24);
    }
}

// As day-first text, "01/01/2004" would sort before "31/12/2003". The Earlier track coming first
// shows the column is ordered by date.
TEST(TrackList, DateSortOrdersByYearMonthAndDay) {
    TrackListFixture f({{"Later", 1000, 2004, 1, 1, 9, 0}, {"Earlier", 1000, 2003, 12, 31, 10, 0}});
    TrackListCtrl::resetSortDirection();
    f.list->sortByListColumn(f.list->columns()[ColDate].listColumn);
    EXPECT_EQ(f.column(ColTitle), (std::vector<QString>{"Earlier", "Later"}));
    EXPECT_EQ(f.playOrder(), (std::vector<int>{2, 1}));
}

TEST(TrackList, TheNumberColumnDoesNotSort) {
    TrackListFixture f({{"B"}, {"A"}});
    f.list->setRowSelected(1, true);
    // List column 0 is the number column. Sorting on it leaves the rows, the selection and the
    // file on disk unchanged and makes no undo point.
    f.list->sortByListColumn(0);
    EXPECT_EQ(f.column(ColTitle), (std::vector<QString>{"B", "A"}));
    EXPECT_EQ(f.host.undoPoints, 0);
    EXPECT_EQ(f.list->selectedRowList(), (std::vector<int>{1}));
    EXPECT_EQ(f.playOrder(), (std::vector<int>{1, 2}));
}

TEST(TrackList, MinusOneInTheWidthSettingHidesAColumn) {
    // Length's width is -1, so the model has four columns and Recorded moves up to list column 2.
    TrackListFixture f({{"Only", 61000}}, "40,160,-1,112,62");
    EXPECT_EQ(f.list->model()->columnCount(), 4);
    EXPECT_EQ(f.list->columns()[ColLength].listColumn, -1);
    EXPECT_EQ(f.list->columns()[ColDate].listColumn, 2);
    EXPECT_EQ(f.list->model()->headerData(2, Qt::Horizontal).toString(), "Recorded");
    EXPECT_EQ(f.list->header()->sectionSize(1), 160);
    // cellText takes a column id, not a list column, so model column 3 holds the Size cell.
    EXPECT_EQ(f.list->model()->data(f.list->model()->index(0, 3)).toString(),
              f.list->cellText(0, ColSize));
}

TEST(TrackList, NextAndPreviousRowWrap) {
    TrackListFixture f({{"1"}, {"2"}, {"3"}, {"4"}});
    // Several selected rows: the playing row moves among them and wraps.
    f.list->setRowSelected(0, true);
    f.list->setRowSelected(2, true);
    f.list->setRowSelected(3, true);
    f.list->setPlayingRow(3);
    // The playing row 3 is the last selected row, so next wraps to row 0, the first selected row,
    // and previous from 0 wraps back to 3.
    EXPECT_EQ(f.list->nextRow(true), 0);
    EXPECT_EQ(f.list->playingRow(), 0);
    EXPECT_EQ(f.list->previousRow(true), 3);
    // One selected row on the last row: next selects row 0.
    f.list->deselectAllRows();
    f.list->setRowSelected(3, true);
    // With a single selected row, next moves the selection itself, wrapping from the last row to
    // row 0. Afterwards playingRow reports -1.
    EXPECT_EQ(f.list->nextRow(false), 0);
    EXPECT_EQ(f.list->selectedRowList(), (std::vector<int>{0}));
    EXPECT_EQ(f.list->playingRow(), -1);
    EXPECT_EQ(f.list->previousRow(true), 3);
    EXPECT_EQ(f.list->playingRow(), 3);
}

TEST(TrackList, SelectionSnapshotSurvivesAReload) {
    TrackListFixture f({{"1"}, {"2"}, {"3"}});
    f.list->setRowSelected(1, true);
    f.list->setRowSelected(2, true);
    f.list->snapshotSelection();
    // Loading the rows again clears the selection. restoreSelection then puts back the rows
    // snapshotted before the reload and makes the first of them current.
    f.list->setTrackRows(f.card.folderAt(0), 3);
    EXPECT_EQ(f.list->selectedCount(), 0);
    f.list->restoreSelection();
    EXPECT_EQ(f.list->selectedRowList(), (std::vector<int>{1, 2}));
    EXPECT_EQ(f.list->currentIndex().row(), 1);
}

TEST(TrackList, MenuCommandsFollowTheSelection) {
    TrackListFixture f({{"1"}, {"2"}});
    // With nothing selected, neither command is enabled. Command 10257 selects both rows, after
    // which 10277 becomes enabled and 10278 stays disabled; 10258 clears the selection again.
    // 57634 reaches the host's ListCommand unchanged.
    EXPECT_FALSE(f.list->commandEnabled(10277));
    EXPECT_FALSE(f.list->commandEnabled(10278));
    f.list->command(10257);
    EXPECT_EQ(f.list->selectedCount(), 2);
    EXPECT_TRUE(f.list->commandEnabled(10277));
    EXPECT_FALSE(f.list->commandEnabled(10278));
    f.list->command(10258);
    EXPECT_EQ(f.list->selectedCount(), 0);
    f.list->command(57634);
    EXPECT_EQ(f.host.commands, (std::vector<int>{57634}));
}

}  // namespace
}  // namespace pd::test
