/*
 * Checks the header bar from the model it is given: which controls a mode shows, how they read on
 * wide and narrow windows, what a press runs and who owns the search widget. HeaderWindow hosts
 * the bar, and its show() passes on a model together with a layout made from the window's size.
 * Setting contents replaces the controls, so tests look them up again by object name after each
 * show(). Most behaviour is laid out in tables, and the last suite draws the bar just below and at
 * the sizes where its looks change.
 */
#include "shared/components/design/pos_header_view.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/header_panel_search.h"

#include "row_name.h"
#include "settled_picture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A window of the given size with the header at its top.
struct HeaderWindow
{
    // Zero margins let the bar span the whole window, and the stretch below keeps it at the top.
    // The window owns the bar, so header stays valid as long as this object does.
    explicit HeaderWindow(QSizeF size)
    {
        window.resize(size.toSize());
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        header = new PosHeaderView(&window);
        column->addWidget(header);
        column->addStretch(1);
    }
    // May be called again with a changed model. Activating the layout applies the geometry at
    // once, so positions and sizes can be read without running the event loop first.
    void show(PosHeaderModel model)
    {
        header->setContent(PosLayout(QSizeF(window.size())), std::move(model));
        window.show();
        window.layout()->activate();
    }
    // Gives null when there is no part of that name or when it is not a T, so the tests use it to
    // check both presence and type. A pointer from it should not be kept across a show().
    template<typename T = QWidget> T *part(const char *name) const
    {
        return header->findChild<T *>(QString::fromUtf8(name));
    }

    QWidget window;
    PosHeaderView *header = nullptr;
};

// A plain starting point with both times known and an open shift. It sets no actions and no
// search, so each test adds just what it is about.
PosHeaderModel baseModel(PosHeaderMode mode)
{
    PosHeaderModel m;
    m.mode = mode;
    m.prepTime = QStringLiteral("20");
    m.deliveryTime = QStringLiteral("45");
    m.shiftOpen = true;
    return m;
}

// What one mode must show. The last two flags say whether the shift control and the order mode
// choice exist at all, not whether they are enabled.
struct PrimaryCase
{
    const char *name;
    PosHeaderMode mode;
    const char *label;
    PosButtonKind kind;
    bool settingsSelected;
    bool hasShift;
    bool orderModes;
};
void PrintTo(const PrimaryCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeaderModes : public ::testing::TestWithParam<PrimaryCase>
{
};

TEST_P(HeaderModes, ShowTheirOwnControls)
{
    const PrimaryCase &c = GetParam();
    HeaderWindow w({ 1280, 800 });
    w.show(baseModel(c.mode));
    auto *primary = w.part<PosButton>("headerPrimary");
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->label(), QString::fromUtf8(c.label));
    EXPECT_EQ(primary->kind(), c.kind);
    EXPECT_EQ(w.part<PosIconButton>("headerSettings")->isSelected(), c.settingsSelected);
    // Looked up as a plain widget, because only the presence of the control matters here and not
    // its kind.
    EXPECT_EQ(w.part("headerShift") != nullptr, c.hasShift);
    EXPECT_EQ(w.part("headerOrderMode") != nullptr, c.orderModes);
    EXPECT_NE(w.part("headerPrepTime"), nullptr) << "times show in every mode";
}

// Only create mode has the shift control and the order modes, and only settings mode marks the
// settings button as selected.
INSTANTIATE_TEST_SUITE_P(Table, HeaderModes,
    ::testing::Values(PrimaryCase { "create", PosHeaderMode::create, "Track",
                          PosButtonKind::secondary, false, true, true },
        PrimaryCase {
            "track", PosHeaderMode::track, "Create", PosButtonKind::ink, false, false, false },
        PrimaryCase { "settings", PosHeaderMode::settings, "Back to orders",
            PosButtonKind::secondary, true, false, false }),
    testing_support::rowName);

// One prep time at one window width. Minutes of std::nullopt stand for an unknown time, which is
// drawn as a dash and announced as "unknown".
struct TimeCase
{
    const char *name;
    int width;
    std::optional<QString> minutes;
    bool paused;
    const char *shown; // chip label or joint half text
    const char *announced;
};
void PrintTo(const TimeCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeaderTimes : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P(HeaderTimes, ReadAndAnnounceTheMinutes)
{
    const TimeCase &c = GetParam();
    // The cast is needed because an int variable may not be narrowed to a floating-point value
    // inside braces.
    HeaderWindow w({ qreal(c.width), 800 });
    auto m = baseModel(PosHeaderMode::create);
    m.prepTime = c.minutes;
    m.prepPaused = c.paused;
    w.show(m);
    QWidget *prep = w.part("headerPrepTime");
    ASSERT_NE(prep, nullptr);
    // The wide and the narrow form share one object name, so the cast finds out which was built,
    // and each branch then checks that the width allows it. At 1080 the time is a chip reading "20
    // min"; at 1079 it is half of a joint control.
    if (auto *chip = qobject_cast<PosChip *>(prep)) {
        EXPECT_GE(c.width, 1080) << "chips only on wide windows";
        EXPECT_EQ(chip->label(), QString::fromUtf8(c.shown));
        EXPECT_EQ(chip->announcedName(), QString::fromUtf8(c.announced));
    } else {
        EXPECT_LT(c.width, 1080) << "the joint control only on narrow windows";
        EXPECT_NE(w.part("headerTimes"), nullptr);
        EXPECT_EQ(prep->accessibleName(), QString::fromUtf8(c.announced));
    }
}

// The widths 1080 and 1079 lie on either side of the switch between the two forms. A pause wins
// over known minutes: the paused rows still pass "20", but the text says paused.
INSTANTIATE_TEST_SUITE_P(Table, HeaderTimes,
    ::testing::Values(TimeCase { "chip running", 1080, QStringLiteral("20"), false, "20 min",
                          "Prep time 20 minutes" },
        TimeCase {
            "chip absent time", 1080, std::nullopt, false, "– min", "Prep time unknown minutes" },
        TimeCase { "chip paused", 1080, QStringLiteral("20"), true, "Prep paused", "Prep paused" },
        TimeCase {
            "joint running", 1079, QStringLiteral("20"), false, "20", "Prep time 20 minutes" },
        TimeCase {
            "joint absent time", 1079, std::nullopt, false, "–", "Prep time unknown minutes" },
        TimeCase {
            "joint paused", 1079, QStringLiteral("20"), true, "Paused", "Prep time paused" }),
    testing_support::rowName);

// One shift state with its label; pressable tells whether a press may reach the action.
struct ShiftCase
{
    const char *name;
    bool open;
    bool checking;
    const char *label;
    bool pressable;
};
void PrintTo(const ShiftCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeaderShiftChip : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P(HeaderShiftChip, ShowsTheShiftState)
{
    const ShiftCase &c = GetParam();
    HeaderWindow w({ 1280, 800 });
    auto m = baseModel(PosHeaderMode::create);
    m.shiftOpen = c.open;
    m.shiftChecking = c.checking;
    int taps = 0;
    m.onShift = [&taps] { ++taps; };
    w.show(m);
    auto *chip = w.part<PosChip>("headerShift");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->label(), QString::fromUtf8(c.label));
    // Pressed in every row, also while checking, where the press must leave taps at 0.
    chip->press();
    EXPECT_EQ(taps, c.pressable ? 1 : 0);
}

// Checking wins over an open shift: the first row sets both flags and expects the checking label
// and no action.
INSTANTIATE_TEST_SUITE_P(Table, HeaderShiftChip,
    ::testing::Values(ShiftCase { "checking", true, true, "Checking shift…", false },
        ShiftCase { "open", true, false, "Shift open", true },
        ShiftCase { "none", false, false, "Start shift", true }),
    testing_support::rowName);

// Just below 1080 the shift is an icon button under the same object name. The base model has an
// open shift, so at first the checking flag alone blocks the press.
TEST(HeaderView, NarrowShiftButtonCannotBePressedWhileChecking)
{
    HeaderWindow w({ 1079, 800 });
    auto m = baseModel(PosHeaderMode::create);
    m.shiftChecking = true;
    w.show(m);
    auto *button = w.part<PosIconButton>("headerShift");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->canPress());
    m.shiftChecking = false;
    m.shiftOpen = false;
    w.show(m);
    // Looked up again, since the second show() has replaced the first button.
    button = w.part<PosIconButton>("headerShift");
    EXPECT_TRUE(button->canPress());
    EXPECT_EQ(button->label(), QStringLiteral("No shift started"));
}

TEST(HeaderView, SettingsModeHidesTheSearchAndNamesThePlace)
{
    HeaderWindow w({ 1280, 800 });
    // The field belongs to this test. The header takes it as a child only while a model that shows
    // it is set.
    QLineEdit search;
    auto m = baseModel(PosHeaderMode::settings);
    m.search = &search;
    m.storeName = QStringLiteral("High Street");
    m.terminalName = QStringLiteral("Front");
    w.show(m);
    EXPECT_FALSE(search.isVisible());
    EXPECT_EQ(w.part<QLabel>("headerTitle")->text(), QStringLiteral("Settings"));
    EXPECT_EQ(w.part<QLabel>("headerPlace")->text(), QStringLiteral("High Street · Front"));

    // One name is absent and the other is an empty string; both count as no name, so the place
    // label is left out entirely.
    m.storeName.reset();
    m.terminalName = QString();
    w.show(m);
    EXPECT_EQ(w.part("headerPlace"), nullptr) << "only \"Settings\" without names";

    // The same model with its search pointer unchanged: going back to create mode makes the hidden
    // field visible inside the bar.
    m.mode = PosHeaderMode::create;
    w.show(m);
    EXPECT_TRUE(search.isVisible());
    EXPECT_EQ(search.parentWidget(), w.header);
    // The header never deletes the caller's field.
    w.header->setContent(w.header->posLayout(), baseModel(PosHeaderMode::track));
    EXPECT_EQ(search.parentWidget(), nullptr);
}

// The model leaves the order mode at its default, which must select segment 1 of 3. Pressing
// segment 0 reports phone, so the order of the segments is part of what is checked.
TEST(HeaderView, OrderModeDefaultsToTakeawayAndReportsChoices)
{
    HeaderWindow w({ 1280, 800 });
    auto m = baseModel(PosHeaderMode::create);
    std::optional<PosOrderMode> chosen;
    m.onOrderMode = [&chosen](PosOrderMode mode) { chosen = mode; };
    w.show(m);
    auto *segments = w.part<PosSegmentedBase>("headerOrderMode");
    ASSERT_NE(segments, nullptr);
    ASSERT_EQ(segments->count(), 3);
    EXPECT_TRUE(segments->segment(1)->isSelected());
    segments->segment(0)->press();
    EXPECT_EQ(chosen, PosOrderMode::phone);
}

// A control's action may set the bar's contents again at once, as a screen does when the choice
// changes what it shows; the control pressed is replaced, not deleted under its own press.
TEST(HeaderView, AnActionMayRebuildTheBar)
{
    HeaderWindow w({ 1280, 800 });
    PosHeaderModel m = baseModel(PosHeaderMode::create);
    int rebuilds = 0;
    m.onOrderMode = [&](PosOrderMode chosen) {
        // Starting from the header's current model carries the actions over, so the rebuilt bar
        // still reacts to the second press.
        PosHeaderModel next = w.header->model();
        next.orderMode = chosen;
        ++rebuilds;
        w.show(std::move(next));
    };
    m.onPrimary = [&] {
        ++rebuilds;
        w.show(w.header->model());
    };
    w.show(m);
    w.part<PosSegmentedBase>("headerOrderMode")->segment(0)->press();
    // Read from the segments found anew, which shows that the rebuilt bar took over the choice.
    EXPECT_EQ(w.part<PosSegmentedBase>("headerOrderMode")->selectedIndex(), 0);
    w.part<PosButton>("headerPrimary")->press();
    // Controls that were replaced may linger until events have run, so the window settles before
    // the primary buttons are counted.
    testing_support::settle(&w.window);
    EXPECT_EQ(rebuilds, 2);
    EXPECT_EQ(w.header->findChildren<PosButton *>(QStringLiteral("headerPrimary")).size(), 1);
}

TEST(HeaderView, ButtonsRunTheirActionsAndTheNewOrderDotFollowsTheMode)
{
    HeaderWindow w({ 1280, 800 });
    auto m = baseModel(PosHeaderMode::track);
    QStringList ran;
    m.onPrimary = [&ran] { ran << QStringLiteral("primary"); };
    m.onExit = [&ran] { ran << QStringLiteral("exit"); };
    m.onLock = [&ran] { ran << QStringLiteral("lock"); };
    m.onReader = [&ran] { ran << QStringLiteral("reader"); };
    m.hasNewOrder = true;
    m.readerConnected = true;
    w.show(m);
    EXPECT_EQ(
        w.part<PosIconButton>("headerReader")->label(), QStringLiteral("Card reader, connected"));
    EXPECT_NE(w.part("headerNewOrder"), nullptr);
    w.part<PosButton>("headerPrimary")->press();
    w.part<PosIconButton>("headerReader")->press();
    w.part<PosIconButton>("headerLock")->press();
    w.part<PosIconButton>("headerExit")->press();
    // Compares the whole list, so each press must run its own action once and in the order
    // pressed.
    EXPECT_EQ(ran,
        (QStringList { QStringLiteral("primary"), QStringLiteral("reader"), QStringLiteral("lock"),
            QStringLiteral("exit") }));

    // The new order flag is still set in the model, so it is the mode alone that removes the dot.
    m.mode = PosHeaderMode::settings;
    w.show(m);
    EXPECT_EQ(w.part("headerNewOrder"), nullptr) << "never in settings";
}

// One picture to draw. The name also becomes the file name, so it has to be unique, and it is a
// bare pointer whose text must outlive the case; shotCases() sees to both.
struct ShotCase
{
    const char *name;
    PosHeaderMode mode;
    int width;
    int height;
};
void PrintTo(const ShotCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeaderShots : public ::testing::TestWithParam<ShotCase>
{
};

// Pictures of the three modes where the header's looks change, with the search control each
// screen gives it, kept in the build folder for review; each checks the bar's height, that every
// control stays inside it and that none is squeezed below the width its text needs.
TEST_P(HeaderShots, DrawsWithinTheBar)
{
    const ShotCase &c = GetParam();
    HeaderWindow w({ qreal(c.width), qreal(c.height) });
    const PosLayout layout { QSizeF(c.width, c.height) };
    // The test keeps ownership and the model only gets the raw pointer. In settings mode it stays
    // null.
    std::unique_ptr<QWidget> search;
    if (c.mode == PosHeaderMode::create) {
        auto menu = std::make_unique<HeaderMenuSearch>(
            [](QString) -> QCoro::Task<QList<QVariantMap>> { co_return {}; }, QString(),
            HeaderMenuSearch::Options {});
        menu->setPosLayout(layout);
        search = std::move(menu);
    } else if (c.mode == PosHeaderMode::track) {
        // Built without a parent, so the unique_ptr can take sole charge of it.
        search.reset(buildOrderSearchField(layout, {}, nullptr));
    }
    auto m = baseModel(c.mode);
    m.hasNewOrder = true;
    m.search = search.get();
    w.show(m);
    // The bar is 56 high for the 790 windows and 64 for those of 800 and 900.
    EXPECT_EQ(w.header->height(), c.height < 800 ? 56 : 64);
    const QRect inside = w.header->rect();
    // The parts may be nested, so each box is mapped into the header's coordinates before the
    // comparison. Hidden widgets are skipped, as their geometry says nothing about what is drawn.
    for (const QWidget *part : w.header->findChildren<QWidget *>()) {
        if (!part->isVisible()) {
            continue;
        }
        const QRect box(part->mapTo(w.header, QPoint(0, 0)), part->size());
        EXPECT_TRUE(inside.contains(box)) << part->objectName().toStdString() << " spills out";
    }
    // The size hint stands for the width a control asks for; a narrower one means that the layout
    // has squeezed it.
    for (const PosPressable *control : w.header->findChildren<PosPressable *>()) {
        if (control->isVisible()) {
            EXPECT_GE(control->width(), control->sizeHint().width())
                << control->accessibleName().toStdString() << " is squeezed";
        }
    }
    const QString dir = QStringLiteral(POS_BINARY_DIR "/screenshots/header");
    QDir().mkpath(dir);
    EXPECT_TRUE(testing_support::settledPicture(w.header).save(
        QDir(dir).filePath(QString::fromUtf8(c.name) + QStringLiteral(".png"))));
    // The search control belongs to the caller and outlives the bar's contents.
    w.header->setContent(layout, baseModel(c.mode));
}

// Crosses 3 modes, 2 widths and 3 heights into 18 cases whose names are built at run time. The
// strings live in a static list because the cases hold only pointers into them. Call it once: a
// second call would append to that list and could move the strings earlier cases point to.
std::vector<ShotCase> shotCases()
{
    static const char *const names[] = { "create", "track", "settings" };
    static std::vector<std::string> keep;
    std::vector<ShotCase> cases;
    const PosHeaderMode modes[]
        = { PosHeaderMode::create, PosHeaderMode::track, PosHeaderMode::settings };
    // All names are stored before any pointer is taken, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (int mi = 0; mi < 3; ++mi) {
        for (int width : { 1079, 1080 }) {
            for (int height : { 790, 800, 900 }) {
                keep.push_back(std::string(names[mi]) + "_" + std::to_string(width) + "x"
                    + std::to_string(height));
            }
        }
    }
    // Runs through the same loops in the same order, so entry i matches its case. For track at
    // 1080 × 790, i is 6 + 3 + 0 = 9, which holds "track_1080x790".
    int i = 0;
    for (int mi = 0; mi < 3; ++mi) {
        for (int width : { 1079, 1080 }) {
            for (int height : { 790, 800, 900 }) {
                cases.push_back({ keep[i++].c_str(), modes[mi], width, height });
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderShots, ::testing::ValuesIn(shotCases()), testing_support::rowName);

} // namespace
