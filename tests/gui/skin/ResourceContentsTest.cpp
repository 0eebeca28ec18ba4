// Walks everything the program asks of the resource modules: every bitmap by name and by
// number (present, decodable, of the size its user draws it at), the controls of each
// dialog template, the layout captions of the main window, and the menus' commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <set>

#include "gui/UiSupport.h"
#include "gui/skin/DialogTemplate.h"
#include "gui/skin/SkinLayout.h"
#include "gui/skin/SkinResources.h"

namespace pd {
namespace {

// Each test runs once per language module. The module is loaded from GetParam() when the fixture
// is built, and SetUp stops the test if that load failed.
class ModuleContents : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_TRUE(module_.ok()) << module_.error(); }

    // The image of a bitmap, with a failure naming it when it is missing.
    QSize sizeOf(const QString& name, int style = 0) {
        // A non-zero style selects the copy of the bitmap for that panel style; style 0 selects
        // the plain skin bitmap.
        QPixmap p = style ? SkinPanelBitmap(name, style) : SkinBitmap(name);
        EXPECT_FALSE(p.isNull()) << "bitmap " << name.toStdString()
                                 << (style ? " of panel style " : "")
                                 << (style ? std::to_string(style) : "");
        return p.size();
    }
    void expectSize(const QString& name, QSize size, int style = 0) {
        EXPECT_EQ(sizeOf(name, style), size) << name.toStdString() << " style " << style;
    }
    // Four images of one set, all of the same size; returns it.
    QSize expectSet(const QStringList& names) {
        // The first image's size is the reference. The loop also compares the first image with
        // itself, which always passes.
        QSize first = sizeOf(names.front());
        for (const QString& n : names) EXPECT_EQ(sizeOf(n), first) << n.toStdString();
        return first;
    }
    // Four consecutive numbers are used as names. For example, base 1136 gives "1136" through
    // "1139".
    QSize expectNumberedSet(int base) {
        return expectSet({QString::number(base), QString::number(base + 1),
                          QString::number(base + 2), QString::number(base + 3)});
    }

    test::ScopedModule module_{GetParam()};
};

// Builds one name per state letter. For example, "PLAY" with the default letters gives
// IDB_S_PLAY_N, IDB_S_PLAY_P, IDB_S_PLAY_F and IDB_S_PLAY_G.
QStringList letters(const QString& name, const QString& states = "NPFG") {
    QStringList out;
    for (QChar c : states) out << QString("IDB_S_%1_%2").arg(name, c);
    return out;
}

TEST_P(ModuleContents, MainWindowButtonsTakeTheirImagesAndPlacesFromTheirCaptions) {
    DialogTemplate main = LoadDialogTemplate(4000);
    ASSERT_TRUE(main.isValid());
    QSize back = sizeOf("IDB_S_BACK");
    EXPECT_EQ(back, QSize(471, 249));
    std::set<QString> names;
    for (int id : {1000, 1005, 1010, 1015, 1020, 1025, 1030, 1035, 1040, 1045, 2021, 4002}) {
        const ControlSpec* c = main.find(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->kind, "skinbutton") << id;
        // A button's caption must read "NAME X Y". NAME picks the image set, and X and Y must
        // match the control's top-left corner.
        QStringList parts = c->text.split(' ');
        ASSERT_EQ(parts.size(), 3) << id << " " << c->text.toStdString();
        names.insert(parts[0]);
        EXPECT_EQ(QPoint(parts[1].toInt(), parts[2].toInt()), c->geometry.topLeft()) << id;
        QSize size = expectSet(letters(parts[0]));
        EXPECT_EQ(size, c->geometry.size()) << id;
        // Each button, at the size of its images, must lie entirely inside the 471 x 249
        // background.
        EXPECT_TRUE(QRect(QPoint(0, 0), back).contains(QRect(c->geometry.topLeft(), size))) << id;
    }
    // Twelve ids giving twelve distinct names means no two buttons share an image set.
    EXPECT_EQ(names.size(), 12u);
    // The images the player swaps in.
    EXPECT_EQ(sizeOf("IDB_S_PLAY_R"), sizeOf("IDB_S_PLAY_N"));
    EXPECT_EQ(sizeOf("IDB_S_PAUSE_R"), sizeOf("IDB_S_PAUSE_N"));
    EXPECT_EQ(sizeOf("IDB_S_MUTE_S"), sizeOf("IDB_S_MUTE_N"));

    // The layout text and the panel it places.
    const ControlSpec* layout = main.find(4001);
    ASSERT_NE(layout, nullptr);
    EXPECT_FALSE(layout->visible);
    int style = 0, x = 0, y = 0;
    ASSERT_TRUE(ParseLayoutText(layout->text.toUtf8().constData(), &style, &x, &y));
    EXPECT_GE(style, 1);
    EXPECT_LE(style, 3);
    QSize panel = sizeOf("IDB_S_PANEL", style);
    EXPECT_TRUE(QRect(QPoint(0, 0), back).contains(QRect(x, y, panel.width(), panel.height())));
}

// Where the panel of each style draws its pieces; every piece must lie inside its panel.
TEST_P(ModuleContents, PanelsOfEveryStyleHoldTheirDigitsMetersAndPictures) {
    struct Style {
        int style;
        QSize digit, level, volume;
        // Style 1 leaves volume as an empty QSize. That is invalid, so the volume images are only
        // checked for presence and not for size.
        QList<QRect> extents;  // areas the panel draws into
    } styles[] = {
        {1,
         {9, 14},
         {4, 3},
         {},
         {QRect(206, 4, 70, 14), QRect(297, 4, 70, 14), QRect(8, 20, 45 * 4, 3)}},
        {2,
         {5, 9},
         {2, 7},
         {1, 5},
         {QRect(3, 25, 15, 9), QRect(3, 49, 38, 9), QRect(3, 73, 38, 9), QRect(4, 9, 19 * 2, 7),
          QRect(4, 90, 37, 5)}},
        {3,
         {12, 9},
         {9, 4},
         {9, 4},
         {QRect(53, 7, 36, 9), QRect(16, 102, 78, 9), QRect(16, 124, 78, 9), QRect(83, 36, 9, 44),
          QRect(12, 36, 9, 44), QRect(27, 38, 50, 50), QRect(15, 20, 16 * 6, 12)}},
    };
    for (const Style& s : styles) {
        QSize panel = sizeOf("IDB_S_PANEL", s.style);
        for (const QRect& r : s.extents)
            EXPECT_TRUE(QRect(QPoint(0, 0), panel).contains(r))
                << "style " << s.style << " area " << r.x() << "," << r.y();
        // The ten digits and the hyphen all share one digit size within each style.
        for (int d = 0; d <= 9; ++d) expectSize(QString("IDB_S_NO_%1").arg(d), s.digit, s.style);
        expectSize("IDB_S_HYPHEN", s.digit, s.style);
        expectSize("IDB_S_LEVEL_P", s.level, s.style);
        expectSize("IDB_S_LEVEL_N", s.level, s.style);
        if (s.volume.isValid()) {
            expectSize("IDB_S_VOLUME_P", s.volume, s.style);
            expectSize("IDB_S_VOLUME_N", s.volume, s.style);
        } else {
            sizeOf("IDB_S_VOLUME_P", s.style);  // loaded in every style
            sizeOf("IDB_S_VOLUME_N", s.style);
        }
    }
    for (int d = 0; d <= 9; ++d) expectSize(QString("IDB_S_TITLE_NO_%1").arg(d), {12, 9});
    expectSize("IDB_S_TITLE_HYPHEN", {12, 9});
    auto frames = [&](const QString& stem, int count) {
        for (int k = 1; k <= count; ++k)
            expectSize(QString("IDB_S_C_%1_%2").arg(stem).arg(k, 2, 10, QChar('0')), {50, 50});
    };
    frames("PLAY", 20);
    frames("FF", 10);
    frames("REW", 10);
    for (const char* n : {"IDB_S_C_STOP", "IDB_S_C_NEXT", "IDB_S_C_PREV", "IDB_S_C_PAUSE"})
        expectSize(n, {50, 50});
}

TEST_P(ModuleContents, DialogButtonsIconsFramesSliderAndListIcons) {
    // Message box buttons: OK, Cancel, Abort, Retry, Ignore, Yes, No; they sit 92 apart.
    for (int b : {1136, 2017, 2074, 2195, 2155, 2507, 2167})
        EXPECT_EQ(expectNumberedSet(b), QSize(82, 24)) << b;
    expectNumberedSet(2183);  // Browse
    for (int b : {2151, 2152, 2153, 2154}) {
        QSize icon = sizeOf(QString::number(b));
        EXPECT_LE(icon.width(), 32);
        EXPECT_LE(icon.height(), 32);
    }
    // Edit window buttons (control id + 1 .. + 4) and the set of control 2580.
    for (int id : {1090, 1130, 1110, 1115, 2021, 2570}) expectNumberedSet(id + 1);
    // The 13 frame bitmaps.
    const std::pair<int, QSize> frame[] = {
        {3029, {128, 5}}, {3030, {5, 5}},   {3031, {5, 128}}, {3032, {5, 5}}, {3033, {5, 128}},
        {3034, {5, 5}},   {3035, {128, 5}}, {609, {12, 12}},  {3036, {3, 7}}, {3037, {128, 7}},
        {3038, {5, 7}},   {3039, {5, 36}},  {3040, {5, 3}}};
    for (const auto& [id, size] : frame) expectSize(QString::number(id), size);
    // Volume slider: mask and thumbs of one size, channel and lit channel of one size.
    QSize mask = sizeOf("3049");
    for (int id : {2411, 2412, 2413, 2414}) EXPECT_EQ(sizeOf(QString::number(id)), mask) << id;
    EXPECT_EQ(sizeOf("4006"), sizeOf("4004"));
    EXPECT_EQ(sizeOf("4006"), QSize(40, 20)) << "the slider's window is 40 x 20";
    // Track list icons.
    for (int id : {19, 26, 29, 12}) {
        // Track list icons are fetched with SkinIcon rather than by bitmap name, and each must be
        // 16 pixels high.
        QPixmap icon = SkinIcon(id);
        EXPECT_FALSE(icon.isNull()) << "icon " << id;
        EXPECT_EQ(icon.height(), 16) << "icon " << id;
    }
}

TEST_P(ModuleContents, TemplatesCarryTheControlsTheWindowsLookUp) {
    // Each entry lists the control ids a window looks up, with their expected kinds. Every control
    // must exist, be of that kind and lie inside the template. The template's title must not be
    // empty.
    struct Expect {
        int tmpl;
        std::vector<std::pair<int, const char*>> controls;
    } expects[] = {
        {6000,
         {{1090, "skinbutton"},
          {1130, "skinbutton"},
          {1110, "skinbutton"},
          {1115, "skinbutton"},
          {2021, "skinbutton"},
          {608, "groupbox"},
          {6001, "radio"},
          {6002, "radio"}}},
        {109,
         {{313, "progress"},
          {340, "static"},
          {312, "progress"},
          {339, "static"},
          {338, "static"},
          {2, "skinbutton"}}},
        {110, {{1, "skinbutton"}, {2, "skinbutton"}, {319, "skinbutton"}, {258, "edit"}}},
        {111, {{1, "skinbutton"}, {2, "skinbutton"}, {261, "edit"}, {246, "tree"}, {242, "combo"}}},
        {116,
         {{356, "static"},
          {357, "icon"},
          {1, "skinbutton"},
          {2, "skinbutton"},
          {3, "skinbutton"},
          {4, "skinbutton"},
          {5, "skinbutton"},
          {6, "skinbutton"},
          {7, "skinbutton"}}},
    };
    for (const Expect& e : expects) {
        DialogTemplate t = LoadDialogTemplate(e.tmpl);
        ASSERT_TRUE(t.isValid()) << e.tmpl;
        EXPECT_FALSE(t.title.isEmpty()) << e.tmpl;
        for (const auto& [id, kind] : e.controls) {
            const ControlSpec* c = t.find(id);
            ASSERT_NE(c, nullptr) << "template " << e.tmpl << " control " << id;
            EXPECT_EQ(c->kind, kind) << "template " << e.tmpl << " control " << id;
            EXPECT_TRUE(QRect(QPoint(0, 0), t.size).contains(c->geometry))
                << "template " << e.tmpl << " control " << id;
        }
    }
    EXPECT_EQ(LoadDialogTemplate(6000).size, QSize(471, 249));
    // The title display switch exists only for the language with two titles.
    bool japanese = std::string(GetParam()) == "ja";
    EXPECT_EQ(LoadDialogTemplate(6000).find(6001)->visible, japanese);
    EXPECT_EQ(LoadDialogTemplate(6000).find(608)->visible, japanese);
}

TEST_P(ModuleContents, MenusCarryTheCommandsTheWindowsHandle) {
    QWidget owner;
    // Collects the command id stored in each non-separator action. Because the result is a set,
    // order and duplicates do not count. A menu that fails to load records a failure and yields an
    // empty set.
    auto commands = [&](int menu) {
        std::set<int> ids;
        QMenu* popup = LoadPopupMenu(menu, 0, &owner);
        EXPECT_NE(popup, nullptr) << menu;
        if (popup)
            for (QAction* a : popup->actions())
                if (!a->isSeparator()) ids.insert(a->data().toInt());
        return ids;
    };
    bool japanese = std::string(GetParam()) == "ja";
    std::set<int> main = {10262, 6004, 10533, 10534, 57670, 57665, 10480, 10481,
                          10482, 10483, 10484, 10485, 10486, 10487};
    // The "ja" main menu carries two extra commands.
    if (japanese) main.insert({10295, 10296});
    EXPECT_EQ(commands(6003), main);
    EXPECT_EQ(commands(53), (std::set<int>{10278, 10277, 57634, 57637, 10257, 10258, 10530,
                                           10531, 10532}));
}

// Every TEST_P above runs twice, once with "en" and once with "ja".
INSTANTIATE_TEST_SUITE_P(Languages, ModuleContents, ::testing::Values("en", "ja"));

}  // namespace
}  // namespace pd
