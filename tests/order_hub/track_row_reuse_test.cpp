/*
 * Checks that a track row widget can be given another order in place, that it refuses a row built
 * of other parts or laid out for another width class, and that its due caption has room for its
 * text. Orders are read through the document parser and, for the single-row tests, mapped at the
 * fixed kNow; the resulting views are drawn to images or measured. The last test drives the whole
 * list view and checks that the same widgets come back with new orders and that a tap reports the
 * order now shown.
 */
#include "hub_test_orders.h"
#include "row_name.h"

#include "pages/order_hub/model/order_list_model.h"
#include "pages/order_hub/widgets/pos_track_list_view.h"
#include "pages/order_hub/widgets/pos_track_row_view.h"
#include "shared/components/pos_lazy_list.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

using hub_test::HubOrder;
using hub_test::kNow;
using hub_test::readHubOrder;

// The 800 by 600 layouts used below fall into another width class than this one.
const PosLayout kRegular { QSizeF(1280, 800) };

// A negative dueMinutes makes the order overdue: -28 puts the due time at 11:32.
HubOrder takeAway(const char *id, qint64 number, const char *first, int dueMinutes)
{
    HubOrder o;
    o.id = id;
    o.number = number;
    o.firstName = first;
    o.lastName = "Lee";
    o.dueTime = kNow.addSecs(60 * dueMinutes);
    o.kitchenSentAt = kNow.addSecs(-60 * 3);
    return o;
}

HubOrder withTotal(HubOrder o, double total)
{
    o.total = total;
    return o;
}

// Paid, with a driver and a colour, so two of these orders differ in content but not in which
// parts their rows have.
HubOrder delivery(const char *id, qint64 number, const char *driver, const char *colour)
{
    HubOrder o = takeAway(id, number, "Bo", 40);
    o.type = "delivery";
    o.payment = "paid";
    o.postCode = "AB1 2CD";
    o.groupColor = colour;
    o.driverName = driver;
    return o;
}

PosTrackRow rowOf(const HubOrder &o)
{
    return PosTrackMapper::rowAt(readHubOrder(o), QStringLiteral("\u00a3"), false, false, kNow);
}

// The view is never shown here, so styling and layout are forced by hand before it is drawn. The
// fixed width makes pictures of two views comparable, and the caption test relies on this call to
// get real label widths.
QImage picture(PosTrackRowView &view)
{
    view.resize(900, PosTrackRowView::heightFor(kRegular));
    view.ensurePolished();
    view.layout()->activate();
    return view.grab().toImage();
}

struct ReuseCase
{
    const char *name;
    HubOrder before;
    HubOrder after;
};

void PrintTo(const ReuseCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrackRowReuse : public testing::TestWithParam<ReuseCase>
{
};

// A row widget that shows another order in place looks exactly as one made for that order.
TEST_P(TrackRowReuse, LooksAsARowMadeForTheOrder)
{
    const PosTrackRow before = rowOf(GetParam().before);
    const PosTrackRow after = rowOf(GetParam().after);
    // Equal rows would let the comparison pass without anything having been updated.
    ASSERT_NE(before, after);
    PosTrackRowView reused(before, kRegular);
    // Draws the earlier order first, so that whatever the widget builds up while painting exists
    // before the row is replaced.
    picture(reused);
    // A refused row would still show the earlier order, which makes the checks below pointless, so
    // the test stops here.
    ASSERT_TRUE(reused.setRow(after, kRegular));
    PosTrackRowView fresh(after, kRegular);
    EXPECT_EQ(reused.objectName(), fresh.objectName());
    EXPECT_EQ(reused.accessibleName().toStdString(), fresh.accessibleName().toStdString());
    EXPECT_EQ(reused.trailingPill() ? reused.trailingPill()->accessibleName() : QString(),
        fresh.trailingPill() ? fresh.trailingPill()->accessibleName() : QString());
    EXPECT_TRUE(picture(reused) == picture(fresh))
        << "the reused row shows parts of its earlier order";
}

// The two orders of a case must have the same parts, or setRow refuses. They differ in length and
// value instead: due in 5 or 90 minutes, "Ann" or "Cyrus", a light or a dark group colour.
INSTANTIATE_TEST_SUITE_P(Table, TrackRowReuse,
    testing::Values(ReuseCase { "names_due_times_and_take_amounts", takeAway("1", 812, "Ann", 5),
                        withTotal(takeAway("2", 9913, "Cyrus", 90), 30) },
        ReuseCase { "drivers_and_group_colours", delivery("3", 814, "Dee Ray", "#ffe066"),
            delivery("4", 815, "Al Bo", "#1d3557") }),
    testing_support::rowName);

// Rows with other parts (a tag, a caption or the trailing pill more or less) are not reused.
TEST(TrackRowReuseRefused, OtherPartsLeaveTheRowAsItWas)
{
    const PosTrackRow unpaid = rowOf(takeAway("1", 812, "Ann", 5));
    HubOrder paidOrder = takeAway("2", 813, "Bo", 5);
    paidOrder.payment = "paid";
    const PosTrackRow paid = rowOf(paidOrder);
    ASSERT_NE(unpaid.tags.size(), paid.tags.size());
    PosTrackRowView view(unpaid, kRegular);
    EXPECT_FALSE(view.setRow(paid, kRegular));
    // A refusal must leave the earlier row in place, not a partly updated one.
    EXPECT_EQ(view.row(), unpaid);
    EXPECT_FALSE(view.setRow(unpaid, PosLayout(QSizeF(800, 600)))) << "another width class";
}

// The due column shows an order's lateness whole, in every width class.
struct DueCaptionCase
{
    const char *name;
    int dueMinutes;
    PosLayout layout;
};

void PrintTo(const DueCaptionCase &c, std::ostream *os)
{
    *os << c.name;
}

class DueCaption : public testing::TestWithParam<DueCaptionCase>
{
};

TEST_P(DueCaption, IsNotCut)
{
    PosTrackRowView view(
        rowOf(takeAway("1", 812, "Ann", GetParam().dueMinutes)), GetParam().layout);
    picture(view);
    auto *caption = view.findChild<QLabel *>(QStringLiteral("trackRowDueCaption"));
    ASSERT_NE(caption, nullptr);
    // A label narrower than its size hint would cut its text.
    EXPECT_GE(caption->width(), caption->sizeHint().width()) << caption->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, DueCaption,
    testing::Values(DueCaptionCase { "overdue_28m", -28, kRegular },
        DueCaptionCase { "overdue_59m_compact", -59, PosLayout(QSizeF(800, 600)) },
        DueCaptionCase { "due_in_28_min", 28, kRegular }),
    testing_support::rowName);

// A search that keeps few rows shows the newly listed orders in the rows it no longer needs, and
// their taps name the orders they now show.
TEST(TrackListReuse, ARowShowingAnotherOrderTapsThatOrder)
{
    QList<Order> orders;
    for (int i = 0; i < 12; ++i) {
        const std::string id = std::to_string(i);
        orders.append(readHubOrder(takeAway(id.c_str(), 800 + i, "Ann", 30)));
    }
    PosTrackListView view;
    view.resize(900, 700);
    view.show();
    QStringList tapped;
    PosTrackListActions actions;
    actions.onRowTap = [&](QString id) { tapped << id; };
    const auto show = [&](const QList<Order> &listed) {
        PosTrackListModel model;
        model.rows = PosTrackRows({ listed, QStringLiteral("\u00a3"), {}, std::nullopt });
        view.setContent(std::move(model), actions, kRegular);
    };
    show(orders.mid(0, 6));
    // QPointer becomes null when its widget is deleted, so a new widget at the same address cannot
    // pass for a reused one.
    QList<QPointer<PosTrackRowView>> first;
    for (int i = 0; i < 6; ++i) {
        first << qobject_cast<PosTrackRowView *>(view.list()->builtItem(i));
        ASSERT_TRUE(first.last());
    }

    // The second six orders share none with the first six, so every widget has to change its
    // order.
    show(orders.mid(6, 6));
    for (int i = 0; i < 6; ++i) {
        auto *row = qobject_cast<PosTrackRowView *>(view.list()->builtItem(i));
        ASSERT_NE(row, nullptr);
        // Which widget takes which position is left open; it only has to be one of the first six.
        EXPECT_TRUE(first.contains(row)) << "row " << i << " was made again";
        EXPECT_EQ(row->row().id, orders.at(6 + i).id);
        EXPECT_EQ(row->objectName(), PosTrackListView::rowKey(orders.at(6 + i).id));
        // Pressed only after the new content is set, so a tap still tied to the earlier order
        // would report an id from 0 to 5.
        row->posAccessiblePress();
    }
    EXPECT_EQ(tapped.join(QLatin1Char(',')).toStdString(), "6,7,8,9,10,11");
}

} // namespace
