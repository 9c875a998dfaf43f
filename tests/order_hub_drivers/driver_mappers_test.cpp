/*
 * Checks how driver, order and delivery group records turn into the text, counts and flags that
 * the drivers page and its dialogs display. Tests build records with the shared helpers, pass them
 * to static mapper functions and compare the resulting card, row or sentence, so no widget is
 * created. Times are measured against the fixed kNow or given outright. Money reaches the mappers
 * as decimal text or doubles, is summed in minor units and is shown with two decimals.
 */
#include "driver_records.h"
#include "row_name.h"

#include "pages/order_hub/drivers/pos_drivers_view.h"
#include "pages/order_hub/model/pos_filter_popover_model.h"
#include "pages/order_hub/model/pos_track_mapper.h"

#include <gtest/gtest.h>

namespace {

using namespace driver_records;
using namespace std::chrono_literals;

// --- Cards
// ----------------------------------------------------------------------------------------

TEST(DriverCards, ShowTheThreeShiftStatesWithTheirFigures)
{
    // No shift at all, as opposed to one that has ended.
    const User idle
        = driverOf("50", QStringLiteral("Sam Idle"), std::nullopt, deliveriesOf(0, 0, 0));
    // The first order has a postcode and a due time, the second neither, so the second line of its
    // entry must come out empty.
    const QList<Order> unpaid { unpaidOrder("101", 1234, 12.34, QStringLiteral("AB1 2CD"),
                                    QDateTime(QDate(2026, 1, 5), QTime(18, 40))),
        unpaidOrder("102", 1235, 5.0) };
    // Started 67 minutes before kNow, hence "1h 07m". The cash due of 17.34 is the two orders
    // together, 12.34 + 5.00.
    const User out = driverOf("51", QStringLiteral("Jo Brown"),
        shiftOf(kNow.addSecs(-67 * 60), std::nullopt, 20.0, unpaid), deliveriesOf(1, 1, 3),
        QStringLiteral("17.34"));
    // The shift has an end time, which makes it ended; "12.5" must be padded to £12.50.
    const User done = driverOf("52", QStringLiteral("Dev Patel"),
        shiftOf(kNow.addSecs(-5 * 3600), QDateTime(QDate(2026, 1, 5), QTime(18, 30))),
        deliveriesOf(0, 0, 1), QStringLiteral("12.5"));

    const PosDriverCard a = PosTrackMapper::driverAt(idle, QStringLiteral("£"), kNow);
    EXPECT_EQ(a.state, PosDriverShiftState::notStarted);
    EXPECT_EQ(a.statusLine,
        QStringLiteral("No deliveries today · can't be assigned until the shift starts"));
    EXPECT_EQ(a.initials, QStringLiteral("SI"));

    const PosDriverCard b = PosTrackMapper::driverAt(out, QStringLiteral("£"), kNow);
    EXPECT_EQ(b.state, PosDriverShiftState::onShift);
    // The start time is formatted from the same instant with the mapper's own helper, so this line
    // fixes the wording around it and not the clock format.
    EXPECT_EQ(b.statusLine,
        QStringLiteral("Started ") + PosTrackDialogMapper::hhmm(kNow.addSecs(-67 * 60))
            + QStringLiteral(" · 1h 07m · float £20.00"));
    // All three delivery counts make up today's figure, 1 + 1 + 3 = 5, while only the first two
    // are still out, 1 + 1 = 2.
    EXPECT_EQ(b.todayCount, QStringLiteral("5"));
    EXPECT_EQ(b.outNow, QStringLiteral("2"));
    EXPECT_EQ(b.cashDue, QStringLiteral("£17.34"));
    EXPECT_TRUE(b.hasCashDue);
    // Guards the indexing below.
    ASSERT_EQ(b.outWith.size(), 2);
    EXPECT_EQ(b.outWith[0].first, QStringLiteral("#1234"));
    EXPECT_EQ(b.outWith[0].second, QStringLiteral("AB1 2CD · due 18:40"));
    EXPECT_EQ(b.outWith[1].first, QStringLiteral("#1235"));
    // Qt treats a null and an empty string as equal here, so either passes.
    EXPECT_EQ(b.outWith[1].second, QString());

    const PosDriverCard c = PosTrackMapper::driverAt(done, QStringLiteral("£"), kNow);
    EXPECT_EQ(c.state, PosDriverShiftState::ended);
    EXPECT_EQ(c.endedAt, QStringLiteral("18:30"));
    EXPECT_EQ(c.statusLine, QStringLiteral("1 delivery today · £12.50 outstanding"));
    EXPECT_TRUE(c.outWith.isEmpty());
}

struct NameCase
{
    const char *name;
    std::optional<QString> driverName;
    std::optional<QString> email;
    QString shown;
    // Initials the mapper puts on the card; it sets them only from a driver name that has words in
    // it.
    std::optional<QString> initials;
    // Letters finally drawn: the card's initials, or else those the view derives from the shown
    // name.
    QString avatar;
};
void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class DriverNames : public testing::TestWithParam<NameCase>
{
};

TEST_P(DriverNames, FallBackToTheMailThenTheId)
{
    const NameCase &c = GetParam();
    User u = driverOf("77", c.driverName);
    // Set outright, also to nothing, so a default mail from the helper cannot decide the case.
    u.email = c.email;
    const PosDriverCard card = PosTrackMapper::driverAt(u, QStringLiteral("£"), kNow);
    EXPECT_EQ(card.name, c.shown);
    EXPECT_EQ(card.initials, c.initials);
    // Repeats the fallback from card to view, so both sources of initials are held to the same
    // table.
    EXPECT_EQ(card.initials.value_or(PosDriversView::initialsOf(card.name)), c.avatar);
}

// A name is shown exactly as stored, spaces included, yet its initials skip the extra spaces and
// stop at two words: "AM", not "AML". An empty name still counts as a name, so the mail is not
// used and nothing is shown. A mail is one word and gives "D"; "Driver 77" gives "D7".
INSTANTIATE_TEST_SUITE_P(Table, DriverNames,
    testing::Values(
        NameCase { "name", QStringLiteral("  ann  marie lee "), QStringLiteral("a@x.io"),
            QStringLiteral("  ann  marie lee "), QStringLiteral("AM"), QStringLiteral("AM") },
        NameCase { "empty name counts", QStringLiteral(""), QStringLiteral("a@x.io"), QString(),
            std::nullopt, QString() },
        NameCase { "mail", std::nullopt, QStringLiteral("dee@x.io"), QStringLiteral("dee@x.io"),
            std::nullopt, QStringLiteral("D") },
        NameCase { "id", std::nullopt, std::nullopt, QStringLiteral("Driver 77"), std::nullopt,
            QStringLiteral("D7") }),
    testing_support::rowName);

TEST(DriverCards, CashDueThatIsZeroOrNotANumberCannotBeCollected)
{
    // Zero, text that is no number and a missing value all end as £0.00 with collecting switched
    // off; the driver is on shift, so the shift is not the reason.
    for (const QString &text : { QStringLiteral("0.0"), QStringLiteral("abc"), QString() }) {
        const PosDriverCard card = PosTrackMapper::driverAt(
            driverOf("1", QStringLiteral("A"), shiftOf(kNow), std::nullopt, text),
            QStringLiteral("£"), kNow);
        EXPECT_EQ(card.cashDue, QStringLiteral("£0.00")) << text.toStdString();
        EXPECT_FALSE(card.hasCashDue) << text.toStdString();
    }
}

struct ElapsedCase
{
    const char *name;
    std::chrono::milliseconds d;
    QString text;
};
void PrintTo(const ElapsedCase &c, std::ostream *os)
{
    *os << c.name;
}
class Elapsed : public testing::TestWithParam<ElapsedCase>
{
};
TEST_P(Elapsed, ReadsInHoursAndMinutes)
{
    EXPECT_EQ(PosTrackMapper::elapsed(GetParam().d), GetParam().text);
}
// Whole minutes are cut, not rounded: 59 min 59 s is still "59m". Anything under a minute, a start
// in the future included, reads "<1m". From one hour on, minutes take two digits, and hours are
// not turned into days: 26 h stays "26h 00m".
INSTANTIATE_TEST_SUITE_P(Table, Elapsed,
    testing::Values(ElapsedCase { "future", -5min, QStringLiteral("<1m") },
        ElapsedCase { "seconds", 59s, QStringLiteral("<1m") },
        ElapsedCase { "59 minutes", 59min + 59s, QStringLiteral("59m") },
        ElapsedCase { "one hour", 60min, QStringLiteral("1h 00m") },
        ElapsedCase { "125 minutes", 125min, QStringLiteral("2h 05m") },
        ElapsedCase { "a day", 26h, QStringLiteral("26h 00m") }),
    testing_support::rowName);

TEST(DriversSummary, CountsDriversOnShiftAndWaitingDeliveries)
{
    PosDriverCard on;
    on.state = PosDriverShiftState::onShift;
    // Keeps its default state, which the summary must not count as on shift.
    PosDriverCard off;
    // No waiting count leaves that part out, while a count of 0 is stated; the two must not be
    // merged.
    EXPECT_EQ(PosDriversView::summary({}, std::nullopt), QStringLiteral("0 drivers · 0 on shift"));
    EXPECT_EQ(PosDriversView::summary({}, 0),
        QStringLiteral("0 drivers · 0 on shift · 0 deliveries waiting"));
    EXPECT_EQ(PosDriversView::summary({ on }, 1),
        QStringLiteral("1 driver · 1 on shift · 1 delivery waiting"));
    EXPECT_EQ(PosDriversView::summary({ on, off, off }, 2),
        QStringLiteral("3 drivers · 1 on shift · 2 deliveries waiting"));
}

// --- Assign dialog
// --------------------------------------------------------------------------------

TEST(AssignRows, CaptionEachShiftStateAndCountOrdersOut)
{
    const QDateTime start(QDate(2026, 1, 5), QTime(17, 5));
    const QDateTime end(QDate(2026, 1, 5), QTime(18, 30));
    // No name and no shift. Unlike the driver card, the row does not fall back to the id: the name
    // stays empty.
    const PosAssignDriverRow idle
        = PosTrackDialogMapper::driverRow(driverOf("1", std::nullopt), false);
    EXPECT_EQ(idle.state, PosDriverShiftState::notStarted);
    EXPECT_EQ(idle.caption, QStringLiteral("Shift not started · start it from Drivers first"));
    EXPECT_EQ(idle.name, QString());
    EXPECT_EQ(idle.outCount, 0);
    // Orders out are the first two counts, 2 + 1 = 3; the 9 is left out.
    const PosAssignDriverRow on = PosTrackDialogMapper::driverRow(
        driverOf("2", QStringLiteral("Jo Brown"), shiftOf(start), deliveriesOf(2, 1, 9)), true);
    EXPECT_EQ(on.caption, QStringLiteral("On shift · started 17:05"));
    EXPECT_EQ(on.outCount, 3);
    EXPECT_TRUE(on.selected);
    EXPECT_EQ(on.initials, QStringLiteral("JB"));
    // Once the shift has an end, the caption gives that time and not the start.
    const PosAssignDriverRow ended = PosTrackDialogMapper::driverRow(
        driverOf("3", QStringLiteral("X"), shiftOf(start, end)), false);
    EXPECT_EQ(ended.caption, QStringLiteral("Shift ended 18:30"));
}

TEST(AssignRows, GroupChipsCountIdsThenRelationshipsAndNumberByPlace)
{
    // Holds plain order ids; the next group has only related orders, and the last has neither and
    // counts 0.
    DeliveryGroup withIds;
    withIds.id = QStringLiteral("31");
    withIds.orderIds = QList<qint64> { 1, 2 };
    withIds.color = 0xffff8800;
    DeliveryGroup related;
    related.orders = QList<QString> { QStringLiteral("9") };
    const DeliveryGroup bare;
    // The label numbers the group by its place in the list plus one, so id 31 at place 0 is "Group
    // 1".
    const PosDeliveryGroupChip a = PosTrackDialogMapper::groupChip(withIds, 0, true);
    EXPECT_EQ(a.id, QStringLiteral("31"));
    EXPECT_EQ(a.label, QStringLiteral("Group 1 · 2 orders"));
    EXPECT_EQ(a.color, 0xffff8800u);
    const PosDeliveryGroupChip b = PosTrackDialogMapper::groupChip(related, 1, false);
    // A group without an id uses its place as the id, counted from zero, while its label counts
    // from one: id "1" is "Group 2".
    EXPECT_EQ(b.id, QStringLiteral("1"));
    EXPECT_EQ(b.label, QStringLiteral("Group 2 · 1 order"));
    EXPECT_EQ(PosTrackDialogMapper::groupChip(bare, 2, false).label,
        QStringLiteral("Group 3 · 0 orders"));
}

TEST(AssignRows, SubtitleLeavesOutMissingPartsAndListsSeveralOrders)
{
    // Has every part of the subtitle; the orders below lack customer, postcode and due time, which
    // must leave no stray separators.
    Order full = unpaidOrder(
        "1", 1234, 10, QStringLiteral("AB1 2CD"), QDateTime(QDate(2026, 1, 5), QTime(18, 40)));
    full.customer = customerOf(QStringLiteral("Ann"), QStringLiteral("lee"));
    EXPECT_EQ(PosTrackDialogMapper::assignSubtitle({ full }),
        QStringLiteral("#1234 · Ann L. · AB1 2CD · due 18:40"));
    EXPECT_EQ(
        PosTrackDialogMapper::assignSubtitle({ unpaidOrder("2", 7, 1) }), QStringLiteral("#7"));
    // With several orders the details give way to a count and the order numbers.
    EXPECT_EQ(PosTrackDialogMapper::assignSubtitle(
                  { unpaidOrder("2", 7, 1), unpaidOrder("3", 8, 1), unpaidOrder("4", 9, 1) }),
        QStringLiteral("3 orders · #7, #8, #9"));
    EXPECT_EQ(PosTrackDialogMapper::assignSubtitle({}), QString());
    // The last name becomes a capital initial; one that is a single letter gets no full stop,
    // unlike "Ann L." above.
    EXPECT_EQ(PosTrackDialogMapper::customerShortName(
                  customerOf(QStringLiteral("Jo"), QStringLiteral("b")).get()),
        QStringLiteral("Jo B"));
    EXPECT_EQ(PosTrackDialogMapper::customerShortName(customerOf(std::nullopt, std::nullopt).get()),
        std::nullopt);
    // Orders may have no customer, so a null pointer must give no name.
    EXPECT_EQ(PosTrackDialogMapper::customerShortName(nullptr), std::nullopt);
}

// --- Complete all
// ---------------------------------------------------------------------------------

Order completeOrder(qint64 number, std::optional<PaymentStatus> payment,
    std::optional<QString> nextName, OrderStatus current = OrderStatus::inKitchen,
    bool hasNext = true)
{
    // All these orders share the id "1"; the number tells them apart. When no payment is passed,
    // the status that unpaidOrder gave stays.
    Order o = unpaidOrder("1", number, 10);
    if (payment) {
        o.paymentStatus = EnumValue<PaymentStatus>(*payment);
    }
    OrderStatusButton now;
    now.status = current;
    o.currentStatus = now;
    if (hasNext) {
        OrderStatusButton next;
        next.status = OrderStatus::readyToDispatch;
        next.statusName = nextName;
        o.nextStatus = next;
    }
    return o;
}

TEST(CompleteAll, SplitCountsEachOrderOnceByTheFirstRuleThatApplies)
{
    // Order 1 can be completed. Order 2 is unpaid. Order 3 is unpaid and ready to dispatch but
    // counts only as unpaid, as that rule comes first. Order 4 is refunded, which is not unpaid,
    // so it waits for a driver. Order 5 has no next step. That makes 1 + 2 + 1 + 1 = 5, with none
    // counted twice.
    const CompleteAllSplit split = PosTrackDialogMapper::completeAllSplit({
        completeOrder(1, PaymentStatus::paid, QStringLiteral("Ready")),
        completeOrder(2, std::nullopt, QStringLiteral("Ready")),
        completeOrder(
            3, PaymentStatus::unpaid, QStringLiteral("Ready"), OrderStatus::readyToDispatch),
        completeOrder(
            4, PaymentStatus::refunded, QStringLiteral("x"), OrderStatus::readyToDispatch),
        completeOrder(
            5, PaymentStatus::partiallyRefunded, std::nullopt, OrderStatus::inKitchen, false),
    });
    // first() on an empty list is not allowed, so the size is asserted before it.
    ASSERT_EQ(split.completable.size(), 1);
    EXPECT_EQ(split.completable.first().orderId, 1);
    EXPECT_EQ(split.unpaid, 2);
    EXPECT_EQ(split.waitingForDriver, 1);
    EXPECT_EQ(split.noNextStep, 1);
}

struct BodyCase
{
    const char *name;
    // Name of the next status of each order, in order; an empty entry is a next status without a
    // name.
    QList<std::optional<QString>> targets;
    int noNext;
    // Tab named at the end of the sentence on what stays; without one that sentence ends at
    // "stay".
    std::optional<QString> tab;
    int unpaid;
    int waiting;
    QString body;
};
void PrintTo(const BodyCase &c, std::ostream *os)
{
    *os << c.name;
}
class CompleteAllBody : public testing::TestWithParam<BodyCase>
{
};
TEST_P(CompleteAllBody, NamesTheOrdersTheTargetAndWhatStays)
{
    const BodyCase &c = GetParam();
    QList<Order> orders;
    for (int i = 0; i < c.targets.size(); ++i) {
        // Numbers run from 101, so the body can be checked by order number.
        orders.append(completeOrder(101 + i, PaymentStatus::paid, c.targets.at(i)));
    }
    EXPECT_EQ(PosTrackDialogMapper::completeAllBody(orders, c.noNext, c.tab, c.unpaid, c.waiting),
        c.body);
}
const std::optional<QString> kReady = QStringLiteral("Ready");
// Target names are compared without case or outer spaces and shown in lower case; if they differ
// or one is missing, the text says "complete". Up to six orders are all named, seven become five
// and "2 more". The verb follows the total that stays: one order "stays", one unpaid plus one
// waiting "stay". Kinds with a count of zero are left out.
INSTANTIATE_TEST_SUITE_P(Table, CompleteAllBody,
    testing::Values(
        BodyCase { "one target despite case and spaces",
            { QStringLiteral(" Ready "), QStringLiteral("READY"), QStringLiteral("ready") }, 0,
            QStringLiteral("Pending"), 0, 0,
            QStringLiteral("#101, #102 and #103 will be marked ready.") },
        BodyCase { "two targets", { kReady, QStringLiteral("Done") }, 0, std::nullopt, 0, 0,
            QStringLiteral("#101 and #102 will be marked complete.") },
        BodyCase { "no name", { std::nullopt }, 0, std::nullopt, 0, 0,
            QStringLiteral("#101 will be marked complete.") },
        BodyCase { "seven orders", { kReady, kReady, kReady, kReady, kReady, kReady, kReady }, 0,
            std::nullopt, 0, 0,
            QStringLiteral("#101, #102, #103, #104, #105 and 2 more will be marked ready.") },
        BodyCase { "six orders", { kReady, kReady, kReady, kReady, kReady, kReady }, 0,
            std::nullopt, 0, 0,
            QStringLiteral("#101, #102, #103, #104, #105 and #106 will be marked ready.") },
        BodyCase { "one unpaid stays", { kReady }, 0, QStringLiteral("Pending"), 1, 0,
            QStringLiteral("#101 will be marked ready. 1 unpaid order stays in Pending.") },
        BodyCase { "two stay", { kReady }, 0, QStringLiteral("Pending"), 1, 1,
            QStringLiteral("#101 will be marked ready. 1 unpaid order and 1 waiting for a driver "
                           "stay in Pending.") },
        BodyCase { "three kinds without a tab", { kReady }, 1, std::nullopt, 2, 1,
            QStringLiteral("#101 will be marked ready. 2 unpaid orders, 1 waiting for a driver "
                           "and 1 with no next step stay.") }),
    testing_support::rowName);

TEST(CompleteAll, AndListShowsAllOrAFewAndHowManyMore)
{
    // With a limit of 5, seven entries show five and "2 more", but six are shown in full, so the
    // list never ends in "1 more" here. Without a limit everything is listed.
    const QStringList seven { "a", "b", "c", "d", "e", "f", "g" };
    EXPECT_EQ(PosTrackDialogMapper::andList({}), QString());
    EXPECT_EQ(PosTrackDialogMapper::andList({ "a" }, 5), QStringLiteral("a"));
    EXPECT_EQ(PosTrackDialogMapper::andList(seven, 5), QStringLiteral("a, b, c, d, e and 2 more"));
    EXPECT_EQ(
        PosTrackDialogMapper::andList(seven.mid(0, 6), 5), QStringLiteral("a, b, c, d, e and f"));
    EXPECT_EQ(PosTrackDialogMapper::andList(seven), QStringLiteral("a, b, c, d, e, f and g"));
}

// --- Cash collection
// ------------------------------------------------------------------------------

TEST(CollectSumsTest, CountInMinorUnitsFromEachTotalRoundedOnce)
{
    // Totals whose doubles do not add up exactly: 0.1 + 0.2 and 12.345.
    const QList<Order> unpaid { unpaidOrder("1", 1, 0.1), unpaidOrder("2", 2, 0.2),
        unpaidOrder("3", 3, 12.34), unpaidOrder("4", 4, 5.0) };
    // Nothing is selected, so nothing is due and receiving 0 is not short. The grand total covers
    // all orders regardless: 10 + 20 + 1234 + 500 = 1764.
    const CollectSums none = CollectSums::of(unpaid, {}, 0);
    EXPECT_EQ(none.due, 0);
    EXPECT_EQ(none.grandTotal, 1764);
    EXPECT_FALSE(none.isShort);

    // Orders are selected by id; 3 and 4 make 1234 + 500 = 1734, which the amount received meets
    // exactly.
    const CollectSums exact = CollectSums::of(unpaid, { 3, 4 }, 1734);
    EXPECT_EQ(exact.due, 1734);
    EXPECT_EQ(exact.count, 2);
    EXPECT_FALSE(exact.isShort);
    EXPECT_EQ(exact.change, 0);

    // 2000 - 1734 = 266 to give back; below, 1734 - 1500 = 234 is missing.
    const CollectSums over = CollectSums::of(unpaid, { 3, 4 }, 2000);
    EXPECT_EQ(over.change, 266);
    const CollectSums shortOf = CollectSums::of(unpaid, { 3, 4 }, 1500);
    EXPECT_TRUE(shortOf.isShort);
    EXPECT_EQ(shortOf.shortfall, 234);
    // As doubles 0.1 + 0.2 is slightly more than 0.3; rounding each total first gives 10 + 20 =
    // 30.
    EXPECT_EQ(CollectSums::of(unpaid, { 1, 2 }, 30).due, 30);
}

TEST(CollectRows, ShowOrdersOutForDeliveryAsNotCollectable)
{
    // The order is given no postcode, so the area in the row has to come from the customer's
    // address.
    Order named = unpaidOrder("101", 1234, 12.34, std::nullopt,
        QDateTime(QDate(2026, 1, 5), QTime(18, 5)), OrderStatus::delivered);
    // The order holds its customer as a pointer to const, so the record is filled in through this
    // one first.
    auto customer = std::make_shared<Customer>();
    customer->firstName = QStringLiteral("Ann");
    // An empty last name must leave just "Ann", with no trailing space or initial.
    customer->lastName = QStringLiteral("");
    Address home;
    home.postCode = QStringLiteral("ZZ9 9ZZ");
    customer->addresses = QList<Address> { home };
    named.customer = std::shared_ptr<const Customer>(customer);
    const PosCollectOrderRow row
        = PosTrackDialogMapper::collectRow(named, QStringLiteral("£"), true);
    EXPECT_EQ(row.time, QStringLiteral("18:05"));
    EXPECT_EQ(row.customer, QStringLiteral("Ann"));
    EXPECT_EQ(row.area, QStringLiteral("ZZ9 9ZZ"));
    EXPECT_EQ(row.number, QStringLiteral("#1234"));
    EXPECT_EQ(row.total, QStringLiteral("£12.34"));
    EXPECT_TRUE(row.collectable);

    // Still on the way, so its cash cannot be handed in yet; the missing time and customer get
    // placeholders, while the area stays unset.
    const PosCollectOrderRow bare = PosTrackDialogMapper::collectRow(
        unpaidOrder("102", 9, 1, std::nullopt, std::nullopt, OrderStatus::onTheWay),
        QStringLiteral("£"), false);
    EXPECT_EQ(bare.time, QStringLiteral("—"));
    EXPECT_EQ(bare.customer, QStringLiteral("Customer"));
    EXPECT_EQ(bare.area, std::nullopt);
    EXPECT_FALSE(bare.collectable);

    // Only rows that cannot be collected are named, so with none the hint is the plain
    // instruction.
    EXPECT_EQ(
        PosTrackDialogMapper::collectHint({ row }), QStringLiteral("Tap an order to include it"));
    EXPECT_EQ(PosTrackDialogMapper::collectHint({ row, bare }),
        QStringLiteral("Tap an order to include it · #9 is still out for delivery"));
    // The verb follows the number of rows, and a repeated row is listed again, not merged.
    EXPECT_EQ(PosTrackDialogMapper::collectHint({ bare, row, bare }),
        QStringLiteral("Tap an order to include it · #9 and #9 are still out for delivery"));
    // Due and float are both in minor units: 1234 is £12.34 and 2000 is £20.00.
    EXPECT_EQ(PosTrackDialogMapper::collectSummary(QStringLiteral("£"), 1, 1234, 2000),
        QStringLiteral("1 unpaid delivery · £12.34 due · float £20.00"));
}

} // namespace
