/*
 * Tests the service that switches menu items off for a while: its label texts, the end time it
 * sends, the change request, and the state it answers for an item. A change is a POST whose answer
 * is kept as this terminal's own record, followed by a GET that refreshes the list of snoozed
 * items. Both stateOf and the labels depend on the current time, so the tests drive a ManualClock.
 * The changes() counter and the changesChanged signal tell when there is something new to show.
 * Answers come from a fake server.
 */
#include "services/menu_snooze_service.h"

#include "server/app_http_exception.h"
#include "server/json/json_errors.h"
#include "utils/completion_signal.h"

#include "http_fixture.h"
#include "manual_clock.h"
#include "row_name.h"

#include <QSignalSpy>
#include <QTimeZone>

namespace {

using namespace std::chrono_literals;
using http_test::HttpFixture;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::ManualClock;

// Built from the code point, so the expected text does not depend on the encoding of this source.
const QString kSnoozeMiddleDot = QString(QChar(0x00B7));

// The day is an offset from that Friday: 1 is Saturday the 7th, 4 is Tuesday the 10th.
QDateTime localAt(int day, int hour, int minute)
{
    // Friday 6 March 2026, in the terminal's own zone.
    return QDateTime(QDate(2026, 3, 6).addDays(day), QTime(hour, minute), Qt::LocalTime);
}

// An empty until is a snooze without an end, not an item that is on sale.
struct LabelCase
{
    const char *name;
    QDateTime now;
    std::optional<QDateTime> until;
    QString label;
    QString tileLabel;
};

void PrintTo(const LabelCase &c, std::ostream *os)
{
    *os << c.name;
}

// Expected long label: back("23:15") gives the word Snoozed, a middle dot and "back 23:15". The
// tile label has its own, shorter wording.
QString back(const QString &rest)
{
    return QStringLiteral("Snoozed ") + kSnoozeMiddleDot + QStringLiteral(" back ") + rest;
}

class SnoozeLabelTest : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P(SnoozeLabelTest, NamesWhenTheItemIsBack)
{
    const LabelCase &c = GetParam();
    ManualClock clock(c.now);
    // Labels and end times are worked out from the clock alone, so no HTTP client is needed here.
    const MenuSnoozeService service(nullptr, &clock);
    EXPECT_EQ(service.label(c.until), c.label);
    EXPECT_EQ(service.tileLabel(c.until), c.tileLabel);
}

// The day turns at 06:00. Seen from Friday 21:00, an end on Saturday at 04:00 is still "today",
// while Saturday at 06:00 is named with its weekday. Seen from Friday 01:00, 05:30 is "today" and
// 06:00 is shown as a time. An early hour counts as today only for the coming morning: Sunday
// 03:00 is spelled out. The weekday is left off when the end falls on the current date.
INSTANTIATE_TEST_SUITE_P(Table, SnoozeLabelTest,
    ::testing::Values(LabelCase { "no end", localAt(0, 21, 0), std::nullopt,
                          QStringLiteral("Snoozed"), QStringLiteral("Snoozed") },
        LabelCase { "later today", localAt(0, 21, 0), localAt(0, 23, 15), back("23:15"),
            QStringLiteral("Back 23:15") },
        LabelCase { "early tomorrow", localAt(0, 21, 0), localAt(1, 4, 0),
            QStringLiteral("Snoozed today"), QStringLiteral("Snoozed today") },
        LabelCase { "tomorrow from six", localAt(0, 21, 0), localAt(1, 6, 0), back("Sat 06:00"),
            QStringLiteral("Back Sat 06:00") },
        LabelCase { "before six today", localAt(0, 1, 0), localAt(0, 5, 30),
            QStringLiteral("Snoozed today"), QStringLiteral("Snoozed today") },
        LabelCase { "six today", localAt(0, 1, 0), localAt(0, 6, 0), back("06:00"),
            QStringLiteral("Back 06:00") },
        LabelCase { "three days on", localAt(0, 21, 0), localAt(4, 9, 5), back("Tue 09:05"),
            QStringLiteral("Back Tue 09:05") },
        LabelCase { "early on the day after tomorrow", localAt(0, 21, 0), localAt(2, 3, 0),
            back("Sun 03:00"), QStringLiteral("Back Sun 03:00") },
        LabelCase { "the same end given in UTC", localAt(0, 21, 0), localAt(0, 23, 15).toUTC(),
            back("23:15"), QStringLiteral("Back 23:15") }),
    testing_support::rowName);

TEST(SnoozeUntil, IsTakenFromTheClockAndSentInUtc)
{
    // 13:00 at UTC+1 is 12:00 UTC.
    ManualClock clock(QDateTime(QDate(2026, 1, 5), QTime(13, 0), QTimeZone(3600)));
    const MenuSnoozeService service(nullptr, &clock);
    EXPECT_EQ(service.untilParam(SnoozeLength::thirtyMinutes),
        QStringLiteral("2026-01-05T12:30:00.000Z"));
    EXPECT_EQ(
        service.untilParam(SnoozeLength::oneHour), QStringLiteral("2026-01-05T13:00:00.000Z"));
    // The rest of the day is sent as a fixed word, with no time worked out here; a snooze without
    // an end gives no value at all.
    EXPECT_EQ(service.untilParam(SnoozeLength::restOfToday), QStringLiteral("end_of_day"));
    EXPECT_EQ(service.untilParam(SnoozeLength::untilBack), std::nullopt);
}

// Reduces the typed lookup to yes or no, so an error of another type fails the expectation.
template<typename E> bool snoozeFailsAs(std::exception_ptr error)
{
    return http_test::as<E>(error).has_value();
}

class MenuSnoozeServiceTest : public HttpFixture
{
protected:
    MenuSnoozeServiceTest()
    {
        // A successful change is followed by a refresh, so the GET needs an answer even in tests
        // that look at the POST alone. This one is an empty list.
        server.on("GET", "/api/v3/menu_availability",
            FakeResponse::json(R"({"data":{"supported":true,"items":[]}})"));
    }

    // The POST of the change; the refresh that follows it is a GET.
    testing_support::RecordedRequest sentChange() const
    {
        const auto posts = server.requestsTo("POST", QStringLiteral("/api/v3/menu_availability"));
        // With no POST recorded, an empty request is returned, so a test fails on its comparison
        // instead of reading from an empty list.
        return posts.isEmpty() ? testing_support::RecordedRequest {} : posts.last();
    }

    void answerChange(const char *body, int status = 200)
    {
        // Replaces the answer set before, which lets one test go through several answers in turn.
        server.on("POST", "/api/v3/menu_availability", FakeResponse::json(body, status));
    }

    // Must stay declared before the service, which holds its address: members are built in this
    // order and destroyed in reverse.
    ManualClock clock { QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC) };
    MenuSnoozeService service { sharedHttp(), &clock };
};

TEST_F(MenuSnoozeServiceTest, SendsTheChangeAsAsked)
{
    struct BodyCase
    {
        QList<MenuItemRef> items;
        bool available;
        SnoozeLength length;
        std::optional<QString> userId;
        QByteArray body;
    };
    // The quote inside the second id checks that ids are escaped in the body.
    const QList<MenuItemRef> two = { { QStringLiteral("Product"), QStringLiteral("12") },
        { QStringLiteral("ProductOptionValue"), QStringLiteral("a\"b") } };
    // A snooze without an end sends "until":null, which is not the same as leaving the key out as
    // switching on does. An absent user id leaves its key out. Bodies are compared as bytes, so
    // the key order counts.
    const std::vector<BodyCase> cases = {
        { two, false, SnoozeLength::thirtyMinutes, QStringLiteral("5"),
            R"({"items":[{"type":"Product","id":"12"},{"type":"ProductOptionValue","id":"a\"b"}],"available":false,"until":"2026-01-05T12:30:00.000Z","user_id":"5"})" },
        { two.mid(0, 1), false, SnoozeLength::untilBack, std::nullopt,
            R"({"items":[{"type":"Product","id":"12"}],"available":false,"until":null})" },
        { two.mid(0, 1), false, SnoozeLength::restOfToday, std::nullopt,
            R"({"items":[{"type":"Product","id":"12"}],"available":false,"until":"end_of_day"})" },
        // Switching back on sends no "until", whatever length is passed.
        { two.mid(0, 1), true, SnoozeLength::oneHour, QStringLiteral("5"),
            R"({"items":[{"type":"Product","id":"12"}],"available":true,"user_id":"5"})" },
    };
    // The answer needs an items list, even an empty one; a null in its place makes the call fail.
    answerChange(R"({"data":{"items":[]}})");
    for (const BodyCase &c : cases) {
        awaitTask(service.setAvailability(c.items, c.available, c.length, c.userId), 10s);
        EXPECT_EQ(sentChange().body, c.body);
    }
    // One refresh was requested for each change that went through.
    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/api/v3/menu_availability")).size(),
        qsizetype(cases.size()));
}

TEST_F(MenuSnoozeServiceTest, ThisTerminalsChangeShowsUntilTheNextMenu)
{
    // The id comes back as a number; the menu asks with its text.
    answerChange(
        R"({"data":{"items":[{"type":"Product","id":12,"snoozed":true,"snoozed_until":null},
        {"type":"Product","id":"13","snoozed":true}]}})");
    QSignalSpy spy(&service, &MenuSnoozeService::changesChanged);
    const int count = awaitTask(
        service.setAvailability({ { QStringLiteral("Product"), QStringLiteral("12") } }, false));
    // Counts the items in the answer, not those asked for: one was sent and two came back.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(service.changes(), 2); // the change, then the refresh
    EXPECT_EQ(spy.count(), 2);

    const SnoozeState snoozed { true, std::nullopt };
    // False and the empty end are what the menu data says, so the snooze seen here comes from the
    // change itself. The refresh in between returned an empty list and did not undo it.
    EXPECT_EQ(service.stateOf(QStringLiteral("Product"), QStringLiteral("12"), false, {}), snoozed);
    // An entry without snoozed_until reads like one with null: snoozed with no end.
    EXPECT_EQ(service.stateOf(QStringLiteral("Product"), QStringLiteral("13"), false, {}), snoozed);
    // The same id under another type is a different item, so type and id together make the key.
    EXPECT_EQ(service.stateOf(QStringLiteral("ProductAttribute"), QStringLiteral("12"), false, {}),
        SnoozeState {});

    // Once a new menu is applied, the terminal's own changes are dropped and the menu data decides
    // again, here that the item is on sale.
    service.menuApplied();
    EXPECT_EQ(service.changes(), 3);
    EXPECT_EQ(service.stateOf(QStringLiteral("Product"), QStringLiteral("12"), false, {}),
        SnoozeState {});
    service.menuApplied(); // nothing left to clear
    EXPECT_EQ(service.changes(), 3);
}

TEST_F(MenuSnoozeServiceTest, ASnoozeEndsOnTimeWithoutARefresh)
{
    answerChange(R"({"data":{"items":[
        {"type":"Product","id":"12","snoozed":true,"snoozed_until":"2026-01-05T12:30:00Z"}]}})");
    awaitTask(service.setAvailability({ { QStringLiteral("Product"), QStringLiteral("12") } },
        false, SnoozeLength::thirtyMinutes));
    // Taken after the change and its refresh; the equal count at the end shows that the snooze
    // lapsed by the clock, without asking the server.
    const int requests = server.requestCount();

    const QDateTime end(QDate(2026, 1, 5), QTime(12, 30), Qt::UTC);
    EXPECT_TRUE(
        service.stateOf(QStringLiteral("Product"), QStringLiteral("12"), false, {}).snoozed);
    // The end itself still counts as snoozed: at 12:30:00.000 the item is off, and one millisecond
    // later it is back.
    clock.set(end);
    EXPECT_TRUE(
        service.stateOf(QStringLiteral("Product"), QStringLiteral("12"), false, {}).snoozed);
    clock.advance(1ms);
    EXPECT_EQ(service.stateOf(QStringLiteral("Product"), QStringLiteral("12"), false, {}),
        SnoozeState {});
    // The menu data's own end counts the same way.
    EXPECT_EQ(service.stateOf(QStringLiteral("Product"), QStringLiteral("40"), true, end),
        SnoozeState {});
    // Without an end there is nothing for the clock to pass, so the item stays snoozed.
    EXPECT_EQ(service.stateOf(QStringLiteral("Product"), QStringLiteral("41"), true, std::nullopt),
        (SnoozeState { true, std::nullopt }));
    EXPECT_EQ(server.requestCount(), requests);
}

TEST_F(MenuSnoozeServiceTest, RefreshReadsTheListAndKeepsItOnABadAnswer)
{
    // The answer mixes good and odd entries: the numeric id 7 must become the text "7", a null
    // name an empty one, and the unreadable end "later" no end at all.
    server.on("GET", "/api/v3/menu_availability", FakeResponse::json(R"({"data":{"supported":true,
        "items":[{"type":"Product","id":7,"name":"Chips","snoozed_until":"2026-01-05T15:00:00Z"},
                 {"id":"8","name":"no type"},
                 {"type":"ProductAttribute","id":"9","name":null,"snoozed_until":"later"}]}})"));
    awaitTask(service.refresh());
    EXPECT_TRUE(service.supported());
    EXPECT_TRUE(service.loaded());
    EXPECT_EQ(service.changes(), 1);
    ASSERT_EQ(service.snoozedItems().size(), 2); // the entry without a type is left out
    EXPECT_EQ(service.snoozedItems().at(0).id, QStringLiteral("7"));
    EXPECT_EQ(service.snoozedItems().at(0).name, QStringLiteral("Chips"));
    EXPECT_EQ(service.snoozedItems().at(0).snoozedUntil,
        QDateTime(QDate(2026, 1, 5), QTime(15, 0), Qt::UTC));
    // The comparison above holds for equal instants in different zones, so the conversion to local
    // time is checked separately.
    EXPECT_EQ(service.snoozedItems().at(0).snoozedUntil->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(service.snoozedItems().at(1).name, QString());
    EXPECT_EQ(service.snoozedItems().at(1).snoozedUntil, std::nullopt);

    // Answers that say less keep the list; none of them fails the refresh.
    for (const char *body : { R"({"data":{"supported":false}})", R"({"data":[]})", "not json",
             R"({"data":{"supported":true,"items":{}}})" }) {
        server.on("GET", "/api/v3/menu_availability", FakeResponse::json(body));
        awaitTask(service.refresh());
        EXPECT_EQ(service.snoozedItems().size(), 2) << body;
        // The counter stands still because the list was not replaced.
        EXPECT_EQ(service.changes(), 1) << body;
    }
    EXPECT_TRUE(service.supported()); // the last answer said true again
    server.on("GET", "/api/v3/menu_availability", FakeResponse::json(R"({"error":"x"})", 500));
    awaitTask(service.refresh());
    EXPECT_EQ(service.snoozedItems().size(), 2);
}

TEST_F(MenuSnoozeServiceTest, AnOvertakenRefreshIsDropped)
{
    const auto olderAnswer = std::make_shared<CompletionSignal>();
    // Queued answers are handed out in order of request: the first refresh gets the held one, the
    // second the answer that comes at once.
    server.enqueue("GET", QStringLiteral("/api/v3/menu_availability"),
        FakeResponse::json(R"({"data":{"supported":true,"items":[{"type":"Product","id":"1"}]}})")
            .until(olderAnswer));
    server.enqueue("GET", QStringLiteral("/api/v3/menu_availability"),
        FakeResponse::json(R"({"data":{"supported":true,"items":[{"type":"Product","id":"2"}]}})"));
    QCoro::Task<void> older = service.refresh();
    // The older request must have reached the server before the second refresh starts, or the two
    // could swap their queued answers.
    ASSERT_TRUE(testing_support::waitUntil([this] { return server.requestCount() == 1; }));
    awaitTask(service.refresh());
    // Released only after the newer refresh has finished, so the older answer arrives last and
    // would overwrite the list if it were taken.
    olderAnswer->finish();
    awaitTask(std::move(older));
    ASSERT_EQ(service.snoozedItems().size(), 1);
    EXPECT_EQ(service.snoozedItems().at(0).id, QStringLiteral("2"));
    EXPECT_EQ(service.changes(), 1);
}

TEST_F(MenuSnoozeServiceTest, RefreshWithoutItemsStillTakesTheFlags)
{
    server.on(
        "GET", "/api/v3/menu_availability", FakeResponse::json(R"({"data":{"supported":true}})"));
    awaitTask(service.refresh());
    EXPECT_TRUE(service.supported());
    EXPECT_TRUE(service.loaded());
    // With no list in the answer there are no new items to show, so the counter stays at 0
    // although the flags were read.
    EXPECT_EQ(service.changes(), 0);
}

TEST_F(MenuSnoozeServiceTest, AFailedChangeIsRaisedAndKeepsWhatWasRead)
{
    const QList<MenuItemRef> items = { { QStringLiteral("Product"), QStringLiteral("12") } };
    // Sets the answer first, then runs the change and hands back the exception it ended with.
    const auto raises = [&](const char *body, int status = 200) {
        answerChange(body, status);
        return failureOf(service.setAvailability(items, false));
    };
    EXPECT_TRUE(snoozeFailsAs<JsonTypeError>(raises(R"({"data":[]})")));
    EXPECT_TRUE(snoozeFailsAs<JsonTypeError>(raises(R"({"data":{"items":null}})")));
    EXPECT_TRUE(snoozeFailsAs<AppHttpException>(
        raises(R"({"success":false,"message":"Unknown item"})", 422)));
    // None of the three failures above recorded anything, so the counter has not moved.
    EXPECT_EQ(service.changes(), 0);

    // The first entry reads, the second has no type: the first is kept, the call fails.
    EXPECT_TRUE(snoozeFailsAs<JsonTypeError>(raises(R"({"data":{"items":[
        {"type":"Product","id":"12","snoozed":true},{"id":"13","snoozed":true}]}})")));
    EXPECT_TRUE(
        service.stateOf(QStringLiteral("Product"), QStringLiteral("12"), false, {}).snoozed);
    // A change that fails is not followed by a refresh; this covers all four calls.
    EXPECT_TRUE(server.requestsTo("GET", QStringLiteral("/api/v3/menu_availability")).isEmpty());
}

} // namespace
