/*
 * Checks how PosTrackMapper and PosOrderMapper turn orders and a clock reading into what a track
 * row shows: due and kitchen captions, day labels, tags, status and trailing pill, and also tabs,
 * driver initials and the reason drivers are locked. The current time is an argument, mostly the
 * fixed kNow, so the expected captions do not depend on when the tests run. Captions and rows are
 * flattened to one string, text with tone, so a table entry states the whole result. Row cases
 * pass through the server document parser first, while the caption cases call the mapper directly.
 * The local-time tests instead set a time zone for each case and compare with Qt's own conversion.
 */
#include "hub_test_orders.h"
#include "row_name.h"
#include "scoped_time_zone.h"

#include "pages/order_hub/model/pos_track_mapper.h"
#include "server/dto/order_status_filter.h"
#include "server/dto/user.h"
#include "shared/components/order_panel/model/pos_order_mapper.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using hub_test::HubOrder;
using hub_test::kNow;
using hub_test::readHubOrder;
using namespace std::chrono_literals;

// Offsets are in milliseconds because the cases feed them to addMSecs.
constexpr auto kSec = 1000;

// The tone's numeric value is the index, so the names must stand in the order of the enumerators,
// and a tone added to the enum needs its name at the same position.
QString toneName(PosStatusTone tone)
{
    static const char *names[] = { "neutral", "positive", "attention", "negative", "info", "deal" };
    return QString::fromLatin1(names[static_cast<int>(tone)]);
}

// A missing caption becomes "-", which keeps it apart from an empty text. "Due 10 min" with the
// attention tone reads "Due 10 min|attention".
QString caption(const PosTrackCaption &c)
{
    return c.first.value_or(QStringLiteral("-")) + QLatin1Char('|') + toneName(c.second);
}

struct DueCase
{
    const char *name;
    qint64 offsetMs; // due − now
    bool completed;
    bool scheduled;
    QString expected;
};

void PrintTo(const DueCase &c, std::ostream *os)
{
    *os << c.name;
}

class DueCaptions : public testing::TestWithParam<DueCase>
{
};

TEST_P(DueCaptions, ReadAgainstTheClock)
{
    const DueCase &c = GetParam();
    const QDateTime due = kNow.addMSecs(c.offsetMs);
    EXPECT_EQ(
        caption(PosTrackMapper::dueCaptionFor(due, c.completed, kNow, c.scheduled)), c.expected);
}

const qint64 kMin = 60 * kSec;
const qint64 kHour = 60 * kMin;

// Times are rounded down: ten minutes less a second is 599 seconds and reads "Due 9 min", still
// negative, while ten full minutes turn to attention. Days are rounded down too, so 49 hours late
// is "2 days". Scheduled wording goes by calendar day: 14 hours after 12:00 is 02:00 the next day,
// hence "Tomorrow", but an order due in 15 minutes drops it for the normal countdown. A completed
// order shows its due time with a neutral tone even when that time has passed.
INSTANTIATE_TEST_SUITE_P(Table, DueCaptions,
    testing::Values(
        DueCase { "five seconds overdue", -5 * kSec, false, false, "Overdue <1m|negative" },
        DueCase { "three hours overdue", -3 * kHour, false, false, "Overdue 3h|negative" },
        DueCase { "two days overdue", -49 * kHour, false, false, "Overdue 2 days|negative" },
        DueCase { "just under ten minutes", 10 * kMin - kSec, false, false, "Due 9 min|negative" },
        DueCase { "ten minutes", 10 * kMin, false, false, "Due 10 min|attention" },
        DueCase { "twenty minutes", 20 * kMin, false, false, "Due 20 min|positive" },
        DueCase { "one hour", kHour, false, false, "Due 1h|neutral" },
        DueCase { "one hour one", kHour + kMin, false, false, "Due 1h 01|neutral" },
        DueCase { "twenty five hours", 25 * kHour, false, false, "Due 1 day|neutral" },
        DueCase { "forty nine hours", 49 * kHour, false, false, "Due 2 days|neutral" },
        DueCase { "scheduled later today", 3 * kHour, false, true, "In 3h|info" },
        DueCase { "scheduled tomorrow", 14 * kHour, false, true, "Tomorrow|info" },
        DueCase { "scheduled but close", 15 * kMin, false, true, "Due 15 min|attention" },
        DueCase { "completed today", 2 * kHour + 5 * kMin, true, false, "@ 14:05|neutral" },
        DueCase { "completed late", -3 * kHour, true, false, "@ 09:00|neutral" }),
    testing_support::rowName);

TEST(DueCaptionsOtherDays, CompletedOnAnotherDayNamesTheDayAndScheduledNextWeekItsDate)
{
    // The due day lies in an earlier month than now, so the caption must name the day and month
    // and not the time alone.
    const QDateTime jan5(QDate(2026, 1, 5), QTime(14, 5));
    const QDateTime now(QDate(2026, 2, 1), QTime(12, 0));
    // The month name is taken from the default locale, so the expectation holds whatever language
    // the tests run in.
    EXPECT_EQ(caption(PosTrackMapper::dueCaptionFor(jan5, true, now, false)).toStdString(),
        QStringLiteral("@ 5 %1 \u00b7 14:05|neutral")
            .arg(QLocale().monthName(1, QLocale::ShortFormat))
            .toStdString());
    // Seven days ahead is past "Tomorrow", so a scheduled order shows its weekday and date without
    // a countdown.
    const QDateTime nextWeek = kNow.addDays(7);
    EXPECT_EQ(PosTrackMapper::dueCaptionFor(nextWeek, false, kNow, true).first,
        QLocale().toString(nextWeek.date(), QStringLiteral("ddd d MMM")));
}

struct KitchenCase
{
    const char *name;
    std::optional<qint64> offsetMs; // kitchen time − now; none: no kitchen time
    bool sent;
    QString expected;
};

void PrintTo(const KitchenCase &c, std::ostream *os)
{
    *os << c.name;
}

class KitchenCaptions : public testing::TestWithParam<KitchenCase>
{
};

TEST_P(KitchenCaptions, ReadAgainstTheClock)
{
    const KitchenCase &c = GetParam();
    // An absent offset becomes an absent time and not kNow itself, which would read as "Any second
    // now".
    const std::optional<QDateTime> when
        = c.offsetMs ? std::optional<QDateTime>(kNow.addMSecs(*c.offsetMs)) : std::nullopt;
    EXPECT_EQ(caption(PosTrackMapper::kitchenFor(when, kNow, c.sent)), c.expected);
}

// Thirty seconds either side of now reads "Any second now", and 61 seconds past is already "Late 1
// min". Being sent wins over lateness: a time 30 minutes ago gives "Sent 11:30" and not a late
// caption. 21 hours 30 minutes after 12:00 is 09:30 the next day, so the day label stands before
// the time.
INSTANTIATE_TEST_SUITE_P(Table, KitchenCaptions,
    testing::Values(KitchenCase { "sent without a time", std::nullopt, true, "Sent|positive" },
        KitchenCase { "not sent without a time", std::nullopt, false, "-|neutral" },
        KitchenCase { "sent at a time today", -30 * kMin, true, "Sent 11:30|positive" },
        KitchenCase { "thirty seconds ago", -30 * kSec, false, "Any second now|positive" },
        KitchenCase { "thirty seconds ahead", 30 * kSec, false, "Any second now|positive" },
        KitchenCase { "sixty one seconds late", -61 * kSec, false, "Late 1 min|negative" },
        KitchenCase { "fifty nine minutes ahead", 59 * kMin, false, "In 59 min|attention" },
        KitchenCase { "two hours ahead", 2 * kHour, false, "In 2h|neutral" },
        KitchenCase {
            "tomorrow morning", 21 * kHour + 30 * kMin, false, "Tomorrow \u00b7 09:30|neutral" }),
    testing_support::rowName);

TEST(TrackDayLabels, RollOverMonthAndYearEnds)
{
    // Nine hours apart across the end of January, and in the next check about two hours across the
    // end of the year. The label has to compare calendar dates, since neither elapsed hours nor
    // the day number within the month would give "Tomorrow".
    EXPECT_EQ(PosOrderMapper::dayLabel(QDateTime(QDate(2026, 2, 1), QTime(8, 0)),
                  QDateTime(QDate(2026, 1, 31), QTime(23, 0))),
        QStringLiteral("Tomorrow"));
    EXPECT_EQ(PosOrderMapper::dayLabel(QDateTime(QDate(2027, 1, 1), QTime(0, 5)),
                  QDateTime(QDate(2026, 12, 31), QTime(22, 0))),
        QStringLiteral("Tomorrow"));
    // There is no word for yesterday; a past day is written as a date. A time later on the same
    // day, below, gives no label.
    const QDateTime yesterday = kNow.addDays(-1);
    EXPECT_EQ(PosOrderMapper::dayLabel(yesterday, kNow),
        QLocale().toString(yesterday.date(), QStringLiteral("ddd d MMM")));
    EXPECT_FALSE(PosOrderMapper::dayLabel(kNow.addSecs(3600), kNow));
}

TEST(TrackHumanise, SplitsCamelCaseAndKeepsNone)
{
    // Each capital starts a new word and is lowered, and only the first letter of the result is
    // raised.
    EXPECT_EQ(PosTrackMapper::humanise(QStringLiteral("readyToDispatch")),
        QStringLiteral("Ready to dispatch"));
    EXPECT_EQ(PosTrackMapper::humanise(QStringLiteral("onTheWay")), QStringLiteral("On the way"));
    // A null string and an absent value both give no text, so a caller has a single empty result
    // to handle.
    EXPECT_FALSE(PosTrackMapper::humanise(QString()));
    EXPECT_FALSE(PosTrackMapper::humanise(std::nullopt));
}

// Rows: what staff read in each column for one order.
QString describeRow(const PosTrackRow &r)
{
    QStringList tags;
    // Tags keep the row's order, so the expected texts check their sequence too. A row without
    // tags leaves this column empty, seen as two blanks between the bars.
    for (const PosTrackTag &t : r.tags) {
        tags << t.text + QLatin1Char('/') + toneName(t.tone);
    }
    // Indexed by the value of r.trailing, so these names must follow the order of its enumerators.
    static const char *trailing[] = { "none", "driver", "noDriver", "take" };
    // The expected strings depend on this column order: due time, due caption, title, source,
    // tags, status, kitchen, trailing pill with its label, and scheduled or asap. A column added
    // here changes every expected row.
    return QStringList { r.dueText, r.dueCaption.value_or(QStringLiteral("-")), r.title,
        r.sourceLine, tags.join(QLatin1Char(',')),
        r.statusLabel + QLatin1Char('/') + toneName(r.statusTone),
        r.kitchenCaption.value_or(QStringLiteral("-")),
        QString::fromLatin1(trailing[static_cast<int>(r.trailing)]) + QLatin1Char(':')
            + r.trailingLabel.value_or(QStringLiteral("-")),
        r.scheduled ? QStringLiteral("scheduled") : QStringLiteral("asap") }
        .join(QStringLiteral(" | "));
}

struct RowCase
{
    const char *name;
    HubOrder order;
    QString expected;
};

void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrackRows : public testing::TestWithParam<RowCase>
{
};

TEST_P(TrackRows, ShowEveryColumn)
{
    const RowCase &c = GetParam();
    // Both sides are compared as UTF-8 std::string, so a mismatch prints as readable text.
    EXPECT_EQ(describeRow(PosTrackMapper::rowAt(
                              readHubOrder(c.order), QStringLiteral("£"), false, false, kNow))
                  .toStdString(),
        c.expected.toStdString());
}

// The type, status, payment state and amount are left at HubOrder's defaults, yet the expected
// rows spell them out as Takeaway, In kitchen, Not paid and £12.50. Changing those defaults
// therefore breaks these cases. The lower-case last name shows that the initial is raised: "smith"
// becomes "S.".
HubOrder takeAwayUnpaid()
{
    HubOrder o;
    o.number = 812;
    o.firstName = "Ann";
    o.lastName = "smith";
    o.dueTime = kNow.addSecs(25 * 60);
    return o;
}

// There is no last name, so the title has "Bo" without an initial, followed by the post code. Sent
// ten minutes before 12:00 gives "Sent 11:50", and being paid leaves the tag column empty.
HubOrder deliveryInKitchen()
{
    HubOrder o;
    o.id = "2";
    o.number = 900;
    o.type = "delivery";
    o.status = "inkitchen";
    o.payment = "paid";
    o.firstName = "Bo";
    o.postCode = "AB1 2CD";
    o.sourceName = "Web";
    o.sourceCode = "web";
    o.dueTime = kNow.addSecs(5 * 60);
    o.kitchenSentAt = kNow.addSecs(-10 * 60);
    return o;
}

// The expected texts contain characters outside ASCII, such as the pound sign and the middle dot,
// so they are read as UTF-8; Latin-1 would turn each of their bytes into a character of its own.
RowCase rowCase(const char *name, HubOrder o, const char *expected)
{
    return { name, std::move(o), QString::fromUtf8(expected) };
}

// Each block starts from a fresh base order, but cases within a block share one object, so a later
// case keeps the changes made for the earlier ones.
std::vector<RowCase> rowCases()
{
    std::vector<RowCase> cases;
    cases.push_back(rowCase("take away unpaid", takeAwayUnpaid(),
        "12:25 | Due 25 min | #812 · Ann S. | POS · Takeaway | Not paid/negative | "
        "In kitchen/attention | Sent | take:Take £12.50 | asap"));
    {
        HubOrder o = takeAwayUnpaid();
        // The pill follows the amount due while the tag follows the payment status, so the pill
        // goes and "Not paid" stays.
        o.paymentDue = 0;
        cases.push_back(rowCase("payment due zero has no pill", o,
            "12:25 | Due 25 min | #812 · Ann S. | POS · Takeaway | Not paid/negative | "
            "In kitchen/attention | Sent | none:- | asap"));
    }
    {
        // Waiting to be sent: "Send to kitchen" is its next step, so the kitchen has nothing.
        HubOrder o = takeAwayUnpaid();
        o.status = "pending";
        o.currentStatus = "pending";
        o.nextStatus = "inkitchen";
        cases.push_back(rowCase("pending not yet sent to the kitchen", o,
            "12:25 | Due 25 min | #812 · Ann S. | POS · Takeaway | Not paid/negative | "
            "Pending/attention | - | take:Take £12.50 | asap"));
    }
    cases.push_back(rowCase("delivery in the kitchen without driver", deliveryInKitchen(),
        "12:05 | Due 5 min | #900 · Bo · AB1 2CD | Web · Delivery |  | In kitchen/attention | "
        "Sent 11:50 | noDriver:- | asap"));
    {
        HubOrder o = deliveryInKitchen();
        // Once the delivery is on its way, the missing driver is no longer shown: the trailing
        // part changes from noDriver to none.
        o.status = "ontheway";
        o.currentStatus = "ontheway";
        cases.push_back(rowCase("delivery on its way without driver", o,
            "12:05 | Due 5 min | #900 · Bo · AB1 2CD | Web · Delivery |  | On the way/info | "
            "Sent 11:50 | none:- | asap"));
        // describeRow has no column for the group colour, so nothing in the expected text reflects
        // it.
        o.groupColor = "#ffffff";
        // Extra blanks are skipped and only the first two words count: "dave" and "o'neil" give
        // "DO", and "smith" is left out.
        o.driverName = "  dave   o'neil smith ";
        cases.push_back(rowCase("delivery with a driver", o,
            "12:05 | Due 5 min | #900 · Bo · AB1 2CD | Web · Delivery |  | On the way/info | "
            "Sent 11:50 | driver:DO | asap"));
    }
    {
        // Sets everything that adds a tag at once, to fix their order: brand, priority, amended,
        // refund. The brand is trimmed, the partial refund stands in place of "Not paid", and the
        // title puts the display id and "Table Patio 4" before the customer.
        HubOrder o = takeAwayUnpaid();
        o.status = "readytocollect";
        o.currentStatus = "readytocollect";
        o.brand = " Burger Co ";
        o.boostedAt = kNow.addSecs(-60);
        o.amendments = 2;
        o.payment = "partially_refunded";
        o.remoteDisplayId = "UE-77";
        o.tableName = "4";
        o.areaName = "Patio";
        cases.push_back(rowCase("every tag in order", o,
            "12:25 | Due 25 min | #812 · UE-77 · Table Patio 4 · Ann S. | POS · Takeaway | "
            "Burger Co/neutral,Priority/attention,Amended/attention,Partial refund/neutral | "
            "Ready to collect/attention | Sent | none:- | asap"));
    }
    {
        HubOrder o = takeAwayUnpaid();
        o.status = "toprepare";
        o.currentStatus = "toprepare";
        o.currentName = "Scheduled";
        o.dueAsap = false;
        o.dueTime = kNow.addSecs(3 * 3600);
        // The kitchen caption counts to this time and the due caption to dueTime, hence "In 2h"
        // beside "In 3h".
        o.kitchenSendTime = kNow.addSecs(2 * 3600);
        cases.push_back(rowCase("scheduled for later today", o,
            "15:00 | In 3h | #812 · Ann S. | POS · Takeaway | Not paid/negative | "
            "Scheduled/attention | In 2h | take:Take £12.50 | scheduled"));
        // With the flag absent the same order reads "Due 3h" and asap, so only an explicit false
        // can make it scheduled.
        o.dueAsap = std::nullopt;
        cases.push_back(rowCase("without due asap never scheduled", o,
            "15:00 | Due 3h | #812 · Ann S. | POS · Takeaway | Not paid/negative | "
            "Scheduled/attention | In 2h | take:Take £12.50 | asap"));
        o.dueAsap = false;
        // Due at 15:00 and created at 14:15. The order is still three hours away from kNow, so the
        // rule looks at the gap between creation and due time, and a gap of exactly 45 minutes is
        // not enough.
        o.createdAt = o.dueTime->addSecs(-45 * 60);
        cases.push_back(rowCase("due exactly 45 minutes after creation is not scheduled", o,
            "15:00 | Due 3h | #812 · Ann S. | POS · Takeaway | Not paid/negative | "
            "Scheduled/attention | In 2h | take:Take £12.50 | asap"));
    }
    {
        // An unknown status shows a dash with a neutral tone and brings no payment pill, while a
        // missing payment state still reads as "Not paid". Without a due time the time is a dash
        // and the caption is absent.
        HubOrder o = takeAwayUnpaid();
        o.status = "mystery";
        o.currentStatus = "mystery";
        o.payment = std::nullopt;
        o.dueTime = std::nullopt;
        cases.push_back(rowCase("unknown status and no due time", o,
            "— | - | #812 · Ann S. | POS · Takeaway | Not paid/negative | —/neutral | Sent | "
            "none:- | asap"));
    }
    {
        HubOrder o = takeAwayUnpaid();
        o.status = "collected";
        o.currentStatus = "collected";
        // Completion happens at 12:00 but the caption reads "@ 14:05", so the time shown is the
        // due time and not the moment of completion.
        o.completedAt = kNow;
        o.dueTime = QDateTime(kNow.date(), QTime(14, 5));
        cases.push_back(rowCase("completed", o,
            "14:05 | @ 14:05 | #812 · Ann S. | POS · Takeaway | Not paid/negative | "
            "Collected/positive | Sent | none:- | asap"));
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, TrackRows, testing::ValuesIn(rowCases()), testing_support::rowName);

// The rows' shared local-time reader gives the wall clock a conversion of each instant gives,
// on both sides of an offset change: one on a quarter hour (London) and one inside a quarter
// (a zone whose summer time starts at 01:07), for UTC instants and for local times.
struct LocalTimeCase
{
    const char *name;
    // Either a zone name or a POSIX rule string that spells out its own change dates.
    const char *zone;
    const char *utc; // ISO, the instants read are this one and the 40 minutes around it
};

void PrintTo(const LocalTimeCase &c, std::ostream *os)
{
    *os << c.name;
}

class TrackLocalTimes : public testing::TestWithParam<LocalTimeCase>
{
private:
    // As a member it is constructed before the test body, so the zone is already set when the
    // first time is converted, and it lasts until the fixture is destroyed.
    ScopedTimeZone m_zone { GetParam().zone };
};

TEST_P(TrackLocalTimes, ReadTheWallClockOfEachInstant)
{
    const QDateTime centre
        = QDateTime::fromString(QString::fromLatin1(GetParam().utc), Qt::ISODate);
    ASSERT_TRUE(centre.isValid());
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // One reader serves the whole loop, so anything it keeps from an instant before the offset
    // change would show up as a wrong time after it.
    PosTrackMapper::LocalTimes local;
    for (int minutes = -20; minutes <= 20; ++minutes) {
        // The start and the last second of each minute, so the change is approached to within one
        // second: 00:59:59 and then 01:00:00 UTC for London.
        for (int seconds : { 0, 59 }) {
            const QDateTime utc = centre.addSecs(60LL * minutes + seconds).toUTC();
            const QDateTime expected = utc.toLocalTime();
            SCOPED_TRACE(utc.toString(Qt::ISODate).toStdString());
            EXPECT_EQ(local(utc).toString(format), expected.toString(format));
            // The text alone can be ambiguous: when London's clocks go back, 01:10 local time
            // occurs twice. Comparing the epoch value shows that the right one of the two was
            // meant.
            EXPECT_EQ(local(utc).toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
            EXPECT_EQ(local(expected).toString(format), expected.toString(format));
            EXPECT_EQ(local(expected).toMSecsSinceEpoch(), utc.toMSecsSinceEpoch());
        }
    }
}

// In London's spring 00:59 UTC reads 00:59 and 01:00 UTC reads 02:00; in autumn 00:59 UTC reads
// 01:59 and 01:00 UTC reads 01:00 again. In the last zone the jump falls between 01:06 and 01:07
// UTC, so an offset found for one quarter hour does not hold for all of it.
INSTANTIATE_TEST_SUITE_P(Table, TrackLocalTimes,
    testing::Values(
        LocalTimeCase { "LondonSpringForward", "Europe/London", "2026-03-29T01:00:00Z" },
        LocalTimeCase { "LondonFallBack", "Europe/London", "2026-10-25T01:00:00Z" },
        LocalTimeCase {
            "ChangeInsideAQuarter", "XST0XDT,M3.5.0/1:07,M10.5.0/1:07", "2026-03-29T01:07:00Z" }),
    testing_support::rowName);

TEST(TrackTabs, FollowTheServerOrderAndMarkTheActiveTab)
{
    QList<OrderStatusFilter> filters;
    // Scheduled is named "Later" so that the test can tell the server's name from one derived from
    // the id.
    for (const auto &[id, name, count] : { std::tuple(OrderStatusFilterId::pending, "Pending", 4),
             std::tuple(OrderStatusFilterId::scheduled, "Later", 1) }) {
        OrderStatusFilter f;
        f.id = id;
        f.name = QString::fromLatin1(name);
        f.count = count;
        filters.append(f);
    }
    const QList<PosTrackTab> tabs = PosTrackMapper::tabs(filters, OrderStatusFilterId::scheduled);
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(
        tabs[0], (PosTrackTab { QStringLiteral("pending"), QStringLiteral("Pending"), 4, false }));
    EXPECT_EQ(
        tabs[1], (PosTrackTab { QStringLiteral("scheduled"), QStringLiteral("Later"), 1, true }));
    EXPECT_EQ(PosTrackMapper::tabId(QStringLiteral("ready")), OrderStatusFilterId::ready);
    // Ids are matched with their case, so a display name such as "Ready" is not accepted as an id.
    EXPECT_FALSE(PosTrackMapper::tabId(QStringLiteral("Ready")));
}

TEST(TrackDrivers, InitialsAndTheLockedReason)
{
    User u;
    u.name = QStringLiteral("  ann   bee cee ");
    EXPECT_EQ(PosTrackMapper::initials(u), QStringLiteral("AB"));
    // Once there is a profile its names are used instead of the user's name, and a missing last
    // name leaves a single initial.
    u.profile = Profile { QStringLiteral("p"), QStringLiteral("zoe"), QString() };
    EXPECT_EQ(PosTrackMapper::initials(u), QStringLiteral("Z"));

    HubOrder ready;
    ready.type = "delivery";
    ready.status = "readytodispatch";
    HubOrder kitchen = ready;
    kitchen.status = "inkitchen";
    EXPECT_FALSE(PosTrackMapper::driversLockedReason({ readHubOrder(ready) }));
    // No orders at all counts as locked, with the singular wording. An absent reason, as for the
    // ready order above, means that drivers can be assigned.
    EXPECT_EQ(PosTrackMapper::driversLockedReason({}),
        QStringLiteral(
            "Drivers can be assigned once the order is ready to dispatch. You can group it now."));
    // One order still in the kitchen locks the whole selection, and more than one order switches
    // the text to the plural.
    EXPECT_EQ(PosTrackMapper::driversLockedReason({ readHubOrder(ready), readHubOrder(kitchen) }),
        QStringLiteral("Drivers can be assigned once every order is ready to dispatch. You can "
                       "group them now."));
}

} // namespace
