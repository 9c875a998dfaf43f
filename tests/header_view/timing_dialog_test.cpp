/*
 * Builds the order timing dialog from a model, finds its controls by object name, presses them and
 * checks what they show and report. Each test starts from baseModel, changes the fields it is
 * about and, where it listens for presses, passes callbacks that record or answer them.
 * TimingWindow shows the view and settles it before a test measures anything. Three tables cover
 * the order type, the time choice and the loading of sources; the other tests cover wrapping, the
 * frame buttons, replacing the model and saved pictures.
 */
#include "shared/components/design/pos_timing_dialog_view.h"

#include "shared/components/design/pos_flow_box.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_spinner.h"

#include "row_name.h"
#include "settled_picture.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// Leaves `when`, `collection` and `deliveryEnabled` at the model's own defaults until a test sets
// them. The date and time labels are filled in even for an order that is not scheduled, so a
// missing date button is due to `when` and not to an empty label.
PosTimingModel baseModel()
{
    PosTimingModel m;
    m.asapEstimate = QStringLiteral("~20 min");
    m.dateLabel = QStringLiteral("Mon 14 Dec");
    m.timeLabel = QStringLiteral("18:30");
    // Each source is a code followed by its label. The code is what `selectedSource` and onSource
    // carry, and it ends the control's object name, as in "timingSource_walk_in".
    m.sources = { { QStringLiteral("phone"), QStringLiteral("Phone") },
        { QStringLiteral("walk_in"), QStringLiteral("Walk-in") } };
    m.selectedSource = QStringLiteral("phone");
    return m;
}

// The dialog on a window of a terminal's size, as staff see it.
struct TimingWindow
{
    // The callbacks capture locals of the test by reference, so those locals must be declared
    // before the window and outlive it.
    explicit TimingWindow(const PosTimingModel &model, PosTimingActions actions = {})
        : view(model, std::move(actions))
    {
        // The size is set before the view is shown and settling comes last, so the positions and
        // widths a test reads are those of the finished layout.
        view.fitTo(QSize(1280, 800));
        view.show();
        testing_support::settle(&view);
    }
    // Gives null when no child has both this name and this type. Tests rely on that to prove a
    // control is absent, so a wrong T looks the same as a missing control.
    template<typename T = PosTimingChoice> T *part(const QString &name) const
    {
        return view.findChild<T *>(name);
    }
    void save(const char *name)
    {
        const QString dir = QStringLiteral(POS_BINARY_DIR "/screenshots/timing_dialog");
        QDir().mkpath(dir);
        // Only the saving is checked; the picture is not compared with an earlier one.
        EXPECT_TRUE(testing_support::settledPicture(&view).save(
            QDir(dir).filePath(QString::fromUtf8(name) + QStringLiteral(".png"))));
    }

    PosTimingDialogView view;
};

// The fields up to `note` go into the model; the last three are what the dialog must then show.
struct TypeCase
{
    const char *name;
    bool collection;
    bool deliveryEnabled;
    std::optional<QString> note;
    bool deliverySelected;
    bool collectionSelected;
    bool noteShown;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of the type. Without
// it a failure would print the raw bytes of the row.
void PrintTo(const TypeCase &c, std::ostream *os)
{
    *os << c.name;
}

class TimingOrderType : public ::testing::TestWithParam<TypeCase>
{
};

// A delivery order falls back to collection when delivery is off: "delivery off with note" has
// `collection` false, yet the collection choice must be the selected one.
TEST_P(TimingOrderType, SelectsWhatCanBeChosen)
{
    const TypeCase &c = GetParam();
    PosTimingModel m = baseModel();
    m.collection = c.collection;
    m.deliveryEnabled = c.deliveryEnabled;
    m.deliveryNote = c.note;
    std::vector<bool> chosen;
    PosTimingActions actions;
    // Receives true for collection and false for delivery.
    actions.onOrderType = [&chosen](bool collection) { chosen.push_back(collection); };
    TimingWindow w(m, actions);
    auto *delivery = w.part(QStringLiteral("timingDelivery"));
    auto *collection = w.part(QStringLiteral("timingCollection"));
    ASSERT_NE(delivery, nullptr);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(delivery->isSelected(), c.deliverySelected);
    EXPECT_EQ(collection->isSelected(), c.collectionSelected);
    EXPECT_EQ(delivery->canPress(), c.deliveryEnabled);
    auto *note = w.part<QLabel>(QStringLiteral("timingDeliveryNote"));
    EXPECT_EQ(note != nullptr, c.noteShown);
    if (note) {
        EXPECT_EQ(note->text(), *c.note);
    }
    // The two sit side by side at equal width.
    EXPECT_EQ(delivery->width(), collection->width());
    EXPECT_EQ(delivery->y(), collection->y());

    // The callback only records and sets no new model, so both pointers stay good through the two
    // presses. With delivery on, the record is false then true; with it off, the first press must
    // leave no trace and only true remains.
    delivery->press();
    collection->press();
    const std::vector<bool> expected
        = c.deliveryEnabled ? std::vector<bool> { false, true } : std::vector<bool> { true };
    EXPECT_EQ(chosen, expected) << "a greyed delivery cannot be pressed";
}

// The last row gives a note while delivery is possible: the note must stay hidden, as it only
// explains why delivery is off.
INSTANTIATE_TEST_SUITE_P(Table, TimingOrderType,
    ::testing::Values(TypeCase { "delivery", false, true, std::nullopt, true, false, false },
        TypeCase { "collection", true, true, std::nullopt, false, true, false },
        TypeCase { "delivery off with note", false, false, QStringLiteral("Outside the area"),
            false, true, true },
        TypeCase { "delivery off without note", false, false, std::nullopt, false, true, false },
        TypeCase { "note while delivery possible", false, true, QStringLiteral("Busy"), true, false,
            false }),
    testing_support::rowName);

// `selected` is the object name of the one choice that must be selected; `scheduled` tells whether
// the date and time buttons must exist.
struct WhenCase
{
    const char *name;
    PosOrderWhen when;
    const char *selected;
    bool scheduled;
};
void PrintTo(const WhenCase &c, std::ostream *os)
{
    *os << c.name;
}

class TimingWhen : public ::testing::TestWithParam<WhenCase>
{
};

TEST_P(TimingWhen, ShowsTheScheduleOnlyForALaterTime)
{
    const WhenCase &c = GetParam();
    PosTimingModel m = baseModel();
    m.when = c.when;
    int dates = 0;
    int times = 0;
    std::vector<PosOrderWhen> chosen;
    PosTimingActions actions;
    actions.onPickDate = [&dates] { ++dates; };
    actions.onPickTime = [&times] { ++times; };
    actions.onWhen = [&chosen](PosOrderWhen w) { chosen.push_back(w); };
    TimingWindow w(m, actions);
    for (const char *name : { "timingAsap", "timingToday", "timingAnotherDay" }) {
        auto *choice = w.part(QString::fromUtf8(name));
        ASSERT_NE(choice, nullptr) << name;
        // Going through all three names proves that the expected choice is selected and the other
        // two are not.
        EXPECT_EQ(choice->isSelected(), qstrcmp(name, c.selected) == 0) << name;
    }
    // The estimate is part of the ASAP choice in every row, also when a later time is selected.
    EXPECT_EQ(
        w.part(QStringLiteral("timingAsap"))->announcedName(), QStringLiteral("ASAP · ~20 min"));
    auto *date = w.part<PosTimingPickerButton>(QStringLiteral("timingDate"));
    auto *time = w.part<PosTimingPickerButton>(QStringLiteral("timingTime"));
    EXPECT_EQ(date != nullptr, c.scheduled);
    EXPECT_EQ(time != nullptr, c.scheduled);
    // Each picker button must show its own label and reach its own callback once, which the two
    // separate counters would reveal if they were swapped.
    if (c.scheduled) {
        EXPECT_EQ(date->label(), QStringLiteral("Mon 14 Dec"));
        EXPECT_EQ(time->label(), QStringLiteral("18:30"));
        date->press();
        time->press();
        EXPECT_EQ(dates, 1);
        EXPECT_EQ(times, 1);
        EXPECT_NE(w.part<QLabel>(QStringLiteral("timingAsapRule")), nullptr);
    }
    // A choice that is already selected still reports its press: the "asap" row presses timingAsap
    // and the "another day" row presses timingAnotherDay, and both expect the full record.
    w.part(QStringLiteral("timingAnotherDay"))->press();
    w.part(QStringLiteral("timingAsap"))->press();
    EXPECT_EQ(chosen, (std::vector<PosOrderWhen> { PosOrderWhen::anotherDay, PosOrderWhen::asap }));
}

INSTANTIATE_TEST_SUITE_P(Table, TimingWhen,
    ::testing::Values(WhenCase { "asap", PosOrderWhen::asap, "timingAsap", false },
        WhenCase { "today", PosOrderWhen::today, "timingToday", true },
        WhenCase { "another day", PosOrderWhen::anotherDay, "timingAnotherDay", true }),
    testing_support::rowName);

TEST(TimingDialog, AsapWithoutAnEstimateHasNoSuffix)
{
    PosTimingModel m = baseModel();
    // Without an estimate the separating dot must go as well, not just the time.
    m.asapEstimate.reset();
    TimingWindow w(m);
    EXPECT_EQ(w.part(QStringLiteral("timingAsap"))->announcedName(), QStringLiteral("ASAP"));
}

// `sources` is how many of the two base sources the model keeps, and also how many items the flow
// box must then hold.
struct SourcesCase
{
    const char *name;
    bool loading;
    int sources;
    bool spinner;
};
void PrintTo(const SourcesCase &c, std::ostream *os)
{
    *os << c.name;
}

class TimingSources : public ::testing::TestWithParam<SourcesCase>
{
};

TEST_P(TimingSources, SpinOnlyWhileNoneHaveCome)
{
    const SourcesCase &c = GetParam();
    PosTimingModel m = baseModel();
    m.loadingSources = c.loading;
    // Keeps the first `sources` entries: 0 leaves an empty list, 2 leaves both. `selectedSource`
    // stays "phone" even when that source is no longer listed.
    m.sources = m.sources.mid(0, c.sources);
    TimingWindow w(m);
    // The spinner and the flow box exclude each other. Sources that have come are shown even while
    // loading goes on, and a finished load with none gives an empty flow box, not a spinner.
    EXPECT_EQ(w.part<PosSpinner>(QStringLiteral("timingSourcesLoading")) != nullptr, c.spinner);
    auto *flow = w.part<PosFlowBox>(QStringLiteral("timingSources"));
    EXPECT_EQ(flow != nullptr, !c.spinner);
    if (flow) {
        EXPECT_EQ(flow->items().size(), c.sources);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TimingSources,
    ::testing::Values(SourcesCase { "loading none", true, 0, true },
        SourcesCase { "loading with sources", true, 2, false },
        SourcesCase { "loaded none", false, 0, false }, SourcesCase { "loaded", false, 2, false }),
    testing_support::rowName);

// Many sources, some with long names: they wrap onto further lines inside the dialog's width and
// none is drawn past its edge.
TEST(TimingDialog, ManySourcesWrapWithoutOverflow)
{
    PosTimingModel m = baseModel();
    m.sources.clear();
    // Makes the codes s0 to s13; only s5 gets the name that is too long for one line.
    for (int i = 0; i < 14; ++i) {
        m.sources.push_back({ QStringLiteral("s%1").arg(i),
            i == 5 ? QStringLiteral("A source whose name is far too long to fit on one line of "
                                    "this dialog however it is drawn")
                   : QStringLiteral("Source %1").arg(i) });
    }
    m.selectedSource = QStringLiteral("s3");
    QString picked;
    PosTimingActions actions;
    actions.onSource = [&picked](QString code) { picked = code; };
    TimingWindow w(m, actions);
    w.save("many_sources");
    auto *flow = w.part<PosFlowBox>(QStringLiteral("timingSources"));
    ASSERT_NE(flow, nullptr);
    // Items on one line share the same y, so the number of different values is the number of
    // lines.
    QSet<int> rows;
    for (QWidget *item : flow->items()) {
        rows.insert(item->y());
        EXPECT_GE(item->x(), 0);
        // QRect::right() is x + width - 1, so an item at x 0 that fills a flow box 400 wide ends
        // at 399, which is the last column allowed.
        EXPECT_LE(item->geometry().right(), flow->width() - 1)
            << item->objectName().toStdString() << " spills out";
    }
    EXPECT_GE(rows.size(), 3) << "the sources wrap";
    EXPECT_LE(flow->width(), PosTimingDialogView::kWidth);
    EXPECT_LE(w.view.width(), int(PosTimingDialogView::kWidth));
    auto *scroll = w.part<QScrollArea>(QStringLiteral("timingBody"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "no sideways scrolling";

    auto *selected = w.part(QStringLiteral("timingSource_s3"));
    auto *other = w.part(QStringLiteral("timingSource_s4"));
    ASSERT_NE(selected, nullptr);
    EXPECT_TRUE(selected->isSelected());
    // A selected source is told apart by a heavier text as well, 600 against 500.
    EXPECT_EQ(selected->textWeight(), 600);
    EXPECT_FALSE(other->isSelected());
    EXPECT_EQ(other->textWeight(), 500);
    // The callback must get the code "s4", not the label "Source 4".
    other->press();
    EXPECT_EQ(picked, QStringLiteral("s4"));
}

TEST(TimingDialog, FrameButtonsReportAndANewModelReplacesTheOld)
{
    // One shared record shows both that each button reaches its own callback and that none fires
    // twice.
    std::vector<std::string> heard;
    PosTimingActions actions;
    actions.onCancel = [&heard] { heard.push_back("cancel"); };
    actions.onSubmit = [&heard] { heard.push_back("submit"); };
    actions.onClose = [&heard] { heard.push_back("close"); };
    TimingWindow w(baseModel(), actions);
    EXPECT_EQ(w.view.width(), int(PosTimingDialogView::kWidth));
    w.view.findChild<PosPressable *>(QStringLiteral("timingCancel"))->press();
    w.view.findChild<PosPressable *>(QStringLiteral("timingSubmit"))->press();
    ASSERT_NE(w.view.closeButton(), nullptr);
    w.view.closeButton()->press();
    EXPECT_EQ(heard, (std::vector<std::string> { "cancel", "submit", "close" }));

    PosTimingModel next = baseModel();
    next.when = PosOrderWhen::today;
    next.collection = true;
    w.view.setModel(next);
    EXPECT_TRUE(w.part(QStringLiteral("timingCollection"))->isSelected());
    EXPECT_NE(w.part<PosTimingPickerButton>(QStringLiteral("timingDate")), nullptr);
    // Counted right after setModel, with no event loop in between: old controls that were only
    // marked with deleteLater and left in the tree would still be found here.
    EXPECT_EQ(w.view.findChildren<PosTimingChoice *>(QStringLiteral("timingDelivery")).size(), 1)
        << "the old controls are gone";
}

// The dialog that owns the view answers a press by showing the new choice at once.
TEST(TimingDialog, APressMayShowANewModelAtOnce)
{
    PosTimingActions actions;
    // The callbacks need the view, but the view is built with the callbacks. They capture this
    // pointer by reference, and it is set once the window exists, so nothing may be pressed before
    // that.
    PosTimingDialogView *shown = nullptr;
    actions.onWhen = [&shown](PosOrderWhen when) {
        // Works on a copy of the view's model, so the fields not chosen here carry over.
        PosTimingModel next = shown->model();
        next.when = when;
        shown->setModel(next);
    };
    // The code is taken by value, so it stays valid while setModel replaces the control that sent
    // it.
    actions.onSource = [&shown](QString code) {
        PosTimingModel next = shown->model();
        next.selectedSource = code;
        shown->setModel(next);
    };
    TimingWindow w(baseModel(), actions);
    shown = &w.view;
    // setModel runs inside this press, so the pressed control must survive until its own press
    // returns, although the view is already replacing it.
    w.part(QStringLiteral("timingToday"))->press();
    // Looks the control up again by name, since the one that was pressed may be gone.
    EXPECT_TRUE(w.part(QStringLiteral("timingToday"))->isSelected());
    EXPECT_NE(w.part<PosTimingPickerButton>(QStringLiteral("timingDate")), nullptr);
    w.part(QStringLiteral("timingSource_walk_in"))->press();
    testing_support::settle(&w.view);
    EXPECT_TRUE(w.part(QStringLiteral("timingSource_walk_in"))->isSelected());
    EXPECT_EQ(w.view.findChildren<PosTimingChoice *>(QStringLiteral("timingToday")).size(), 1);
}

TEST(TimingDialog, Pictures)
{
    TimingWindow asap(baseModel());
    asap.save("asap");
    PosTimingModel scheduled = baseModel();
    scheduled.when = PosOrderWhen::today;
    scheduled.collection = true;
    TimingWindow later(scheduled);
    later.save("scheduled_collection");
    PosTimingModel blocked = baseModel();
    blocked.deliveryEnabled = false;
    blocked.deliveryNote = QStringLiteral("Delivery is paused for this store");
    // Loading with an empty list is what brings up the spinner, and delivery must be off for the
    // note to show, so one picture covers both.
    blocked.loadingSources = true;
    blocked.sources.clear();
    TimingWindow loading(blocked);
    loading.save("delivery_off_loading_sources");
}

} // namespace
