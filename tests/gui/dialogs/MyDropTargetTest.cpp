// The drop target: moving the list's own tracks to the drop row, the insertion line and its
// scrolling, importing dropped packages, and the refusals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QMimeData>
#include <cerrno>
#include <cstring>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QUrl>

#include "base/Ports.h"
#include "gui/dialogs/CEditDlg.h"
#include "gui/dialogs/MyDropTarget.h"
#include "gui/dialogs/PackageImport.h"
#include "gui/player/PlayerFixture.h"
#include "operations/PackageWriter.h"
#include "operations/UndoStore.h"

// A write-protected card: while set, the drive write test (a unique file made in the card
// root) fails with EROFS under this prefix, as it does on a locked SD card. Other callers of
// mkstemp reach the C library's own.
std::string g_writeProtectedRoot;

extern "C" int mkstemp(char* name) {
    using Real = int (*)(char*);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "mkstemp"));
    if (!g_writeProtectedRoot.empty() &&
        std::strncmp(name, g_writeProtectedRoot.c_str(), g_writeProtectedRoot.size()) == 0) {
        errno = EROFS;
        return -1;
    }
    return real(name);
}

namespace pd::test {
namespace {

std::vector<TrackSpec> Named(std::initializer_list<const char*> titles) {
    std::vector<TrackSpec> specs;
    for (const char* t : titles) specs.push_back({t});
    return specs;
}

// The track list's drag payload for n tracks: offset 20, then "dummy" per track.
std::unique_ptr<QMimeData> TrackDrag(int n) {
    QByteArray block(512 * n, '\0');
    block[0] = 20;
    for (int i = 0; i < n; ++i) std::memcpy(block.data() + 20 + 6 * i, "dummy", 5);
    auto data = std::make_unique<QMimeData>();
    data->setData(TrackListCtrl::kDragFormat, block);
    return data;
}

std::unique_ptr<QMimeData> FileDrag(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    for (const auto& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// A package of one G.726 track of a second of silence.
void WritePackage(const std::string& path, const std::string& title) {
    PackageWriter writer(CodecType::G726, RecordingMode::SP);
    std::string error;
    ASSERT_TRUE(writer.begin(&error)) << error;
    TrackInfo info;
    info.title1 = info.title2 = title;
    std::vector<int16_t> silence(8000, 0);
    ASSERT_NE(writer.addTrack(info, silence.data(), silence.size(), 8000, &error), 0) << error;
    ASSERT_TRUE(writer.finish(path, &error)) << error;
}

class DropFixture {
public:
    explicit DropFixture(std::vector<TrackSpec> tracks) : fx(std::move(tracks)) {
        edit = std::make_unique<CEditDlg>(fx.core(), &fx.window());
        edit->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(edit.get()));
        target = MyDropTarget::forList(fx.core());
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        VoiceFolder* folder = fx.core().currentFolder();
        for (int i = 0; i < folder->trackCount(); ++i) {
            TrackInfo info;
            folder->readInfo(folder->numberAt(i), info);
            out.push_back(info.title1);
        }
        return out;
    }
    // A point in the upper or lower half of a row, in list viewport coordinates.
    QPoint at(int row, bool lowerHalf) {
        QRect r = fx.list().visualRect(fx.list().model()->index(row, 0));
        return QPoint(20, lowerHalf ? r.bottom() - 2 : r.top() + 2);
    }

    PlayerFixture fx;
    std::unique_ptr<CEditDlg> edit;
    MyDropTarget* target = nullptr;
};

TEST(MyDropTargetTest, TracksMoveToTheDropRowInTheirOrder) {
    struct Case {
        const char* name;
        std::initializer_list<int> selected;
        int row;  // -1: below the last row
        bool lowerHalf;
        std::vector<std::string> order;
    } cases[] = {
        {"two rows after a third", {0, 1}, 2, true, {"C", "A", "B", "D"}},
        {"one row before another", {3}, 1, false, {"A", "D", "B", "C"}},
        {"onto a selected row", {1, 2}, 2, false, {"A", "B", "C", "D"}},
        {"below the last row", {0}, -1, false, {"B", "C", "D", "A"}},
    };
    for (const Case& c : cases) {
        DropFixture d(Named({"A", "B", "C", "D"}));
        d.fx.select(c.selected);
        d.fx.core().Play(true);
        auto drag = TrackDrag(static_cast<int>(c.selected.size()));
        QPoint point =
            c.row < 0 ? QPoint(20, d.fx.list().viewport()->height() - 2) : d.at(c.row, c.lowerHalf);
        EXPECT_EQ(d.target->dragOver(drag.get(), point), Qt::MoveAction) << c.name;
        if (c.row >= 0) {
            QRect r = d.fx.list().visualRect(d.fx.list().model()->index(c.row, 0));
            EXPECT_EQ(MyDropTarget::insertionLineY(), c.lowerHalf ? r.top() + r.height() : r.top())
                << c.name;
        }
        EXPECT_TRUE(d.target->drop(drag.get(), point)) << c.name;
        EXPECT_EQ(MyDropTarget::insertionLineY(), -1) << c.name;
        EXPECT_EQ(d.titles(), c.order) << c.name;
        EXPECT_EQ(d.fx.list().rowCount(), 4) << c.name;
        EXPECT_EQ(d.fx.core().state(), PlayerCore::Stopped) << c.name;
        // Undo puts the order from before the drop back; a drop that moves nothing writes
        // nothing and leaves nothing to undo.
        const bool moved = c.order != std::vector<std::string>{"A", "B", "C", "D"};
        EXPECT_EQ(UndoStore::instance().kind(), moved ? UndoStore::kFolderFiles : 0) << c.name;
        if (moved) UndoStore::instance().undo(d.fx.core().currentCard());
        d.fx.core().ReloadList();
        EXPECT_EQ(d.titles(), (std::vector<std::string>{"A", "B", "C", "D"})) << c.name;
    }
}

TEST(MyDropTargetTest, HoveringTheTopRowScrollsUpByOneRow) {
    std::vector<TrackSpec> many;
    for (int i = 0; i < 20; ++i) many.push_back({"T" + std::to_string(i)});
    DropFixture d(many);
    QScrollBar* bar = d.fx.list().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2);
    bar->setValue(bar->maximum());
    int before = bar->value();
    auto drag = TrackDrag(1);
    d.target->dragOver(drag.get(), QPoint(20, 3));
    EXPECT_EQ(bar->value(), before - 1);
    d.target->dragOver(drag.get(), QPoint(20, d.fx.list().viewport()->height() / 2));
    EXPECT_EQ(bar->value(), before - 1);  // rows in the middle do not scroll
    d.target->dragLeave();
    EXPECT_EQ(MyDropTarget::insertionLineY(), -1);
}

TEST(MyDropTargetTest, PackagesAmongOtherFilesAreImportedThenTheSkipIsReported) {
    DropFixture d(Named({"A"}));
    const TempDir& dir = d.fx.dir();
    WritePackage(dir / "one.QKX", "From one");
    WritePackage(dir / "two.qkx", "From two");
    writeFileBytes(dir / "voice.WAV", {'R', 'I', 'F', 'F', 0, 0, 0, 0});
    auto files = FileDrag({dir / "one.QKX", dir / "voice.WAV", dir / "two.qkx"});

    EXPECT_EQ(d.target->dragEnter(files.get()), Qt::IgnoreAction);
    EXPECT_EQ(d.target->pendingRefusal(), 0);
    EXPECT_EQ(d.target->dragOver(files.get(), QPoint(5, 5)), Qt::CopyAction);
    EXPECT_TRUE(d.target->drop(files.get(), QPoint(5, 5)));
    EXPECT_EQ(d.titles(), (std::vector<std::string>{"A", "From one", "From two"}));
    EXPECT_EQ(d.fx.list().rowCount(), 3);
    EXPECT_EQ(d.fx.list().selectedRowList(), std::vector<int>{0});
    ASSERT_FALSE(d.fx.messages().texts().empty());
    EXPECT_EQ(d.fx.messages().texts().back(), loadString(10320));
}

// One package import at a time: while one runs (its flag set), the drop, the command-line
// import and the menu's import start nothing and leave the running one's flag alone.
TEST(MyDropTargetTest, NoImportStartsWhileAnotherRuns) {
    DropFixture d(Named({"A"}));
    const TempDir& dir = d.fx.dir();
    WritePackage(dir / "one.QKX", "From one");
    QString package = QString::fromStdString(dir / "one.QKX");
    int dialogsOpened = 0;
    // Ends any dialog that opens, counting it (a refused import opens none).
    std::function<void()> closeDialogs = [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++dialogsOpened;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        }
    };
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, closeDialogs);
    closer.start(20);

    struct EntryPoint {
        const char* name;
        std::function<int()> start;
    } entries[] = {
        {"drop", [&] {
             auto files = FileDrag({dir / "one.QKX"});
             d.target->dragEnter(files.get());
             d.target->dragOver(files.get(), QPoint(5, 5));
             return d.target->drop(files.get(), QPoint(5, 5)) ? 1 : 0;
         }},
        {"command line", [&] { return d.fx.core().ImportPackage(package.toStdString()); }},
        {"menu", [&] { return ChooseAndImportPackage(d.fx.core(), &d.fx.window()); }},
    };
    d.fx.core().setImportRunning(true);
    for (const EntryPoint& e : entries) {
        SCOPED_TRACE(e.name);
        e.start();
        EXPECT_EQ(d.titles(), std::vector<std::string>{"A"});
        EXPECT_TRUE(d.fx.core().importRunning());
        EXPECT_EQ(dialogsOpened, 0);
    }
    // Only the drop, which the user made with the mouse, is told why nothing happened.
    EXPECT_EQ(d.fx.messages().texts(), std::vector<std::string>{loadString(10742)});

    // The menu's own import holds the flag while its dialog is open, and lets it go.
    d.fx.core().setImportRunning(false);
    bool runningWhileOpen = false;
    QObject::disconnect(&closer, nullptr, nullptr, nullptr);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget()) runningWhileOpen = d.fx.core().importRunning();
        closeDialogs();
    });
    EXPECT_EQ(ChooseAndImportPackage(d.fx.core(), &d.fx.window()), 0);
    EXPECT_EQ(dialogsOpened, 1);
    EXPECT_TRUE(runningWhileOpen);
    EXPECT_FALSE(d.fx.core().importRunning());
    EXPECT_EQ(d.fx.core().ImportPackage(package.toStdString()), 1);
    EXPECT_EQ(d.titles(), (std::vector<std::string>{"A", "From one"}));
}

TEST(MyDropTargetTest, FilesWithoutAPackageShowNoEffectAndARefusedDropSays10319) {
    DropFixture d(Named({"A"}));
    const TempDir& dir = d.fx.dir();
    writeFileBytes(dir / "voice.wav", {'R', 'I', 'F', 'F'});
    writeFileBytes(dir / "fake.QKX", {'n', 'o', 't', ' ', 'z', 'i', 'p'});
    auto files = FileDrag({dir / "voice.wav", dir / "fake.QKX"});
    d.target->dragEnter(files.get());
    EXPECT_EQ(d.target->pendingRefusal(), 10319);
    EXPECT_EQ(d.target->dragOver(files.get(), QPoint(5, 5)), Qt::IgnoreAction);
    EXPECT_FALSE(d.target->drop(files.get(), QPoint(5, 5)));
    EXPECT_EQ(d.fx.messages().texts(), std::vector<std::string>{loadString(10319)});
    EXPECT_EQ(d.target->pendingRefusal(), 0);
    EXPECT_EQ(d.titles(), std::vector<std::string>{"A"});
}

TEST(MyDropTargetTest, APackageDroppedOnAWriteProtectedCardIsRefusedWith10318) {
    DropFixture d(Named({"A"}));
    const TempDir& dir = d.fx.dir();
    WritePackage(dir / "one.QKX", "From one");
    auto files = FileDrag({dir / "one.QKX"});
    g_writeProtectedRoot = dir / "store";
    d.target->dragEnter(files.get());
    g_writeProtectedRoot.clear();
    EXPECT_EQ(d.target->pendingRefusal(), 10318);
    EXPECT_EQ(d.target->dragOver(files.get(), QPoint(5, 5)), Qt::IgnoreAction);
    EXPECT_FALSE(d.target->drop(files.get(), QPoint(5, 5)));
    EXPECT_EQ(d.fx.messages().texts(), std::vector<std::string>{loadString(10318)});
    EXPECT_EQ(d.titles(), std::vector<std::string>{"A"});
}

}  // namespace
}  // namespace pd::test
