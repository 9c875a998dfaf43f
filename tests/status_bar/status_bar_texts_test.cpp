/*
 * Pins the wording of the status bar by calling the status_bar functions with plain values,
 * without a widget or a running clock. Most of the rules are tables: a row holds the input and
 * expected result, the TEST_P body compares them, and the row's name labels it in the test report.
 * Time comes in as a number of seconds or as an explicit now, so results do not depend on when the
 * tests run. Missing input has a defined result throughout, either an empty text, a fixed phrase
 * or an undecided state.
 */
#include "shared/status_bar/status_bar_texts.h"

#include "server/dto/terminal_details.h"
#include "server/dto/user.h"

#include "row_name.h"

#include <gtest/gtest.h>

using status_bar::apiState;
using status_bar::onlineState;
using status_bar::waitingLabel;

namespace {

struct WaitCase
{
    const char *name;
    // Signed, because a clock that was set back can give a negative wait.
    qint64 seconds;
    const char *text;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WaitCase; without it a failing row would be printed as raw bytes.
void PrintTo(const WaitCase &c, std::ostream *os)
{
    *os << c.name;
}

class WaitingLabel : public ::testing::TestWithParam<WaitCase>
{
};

TEST_P(WaitingLabel, TruncatesToWholeUnits)
{
    EXPECT_EQ(waitingLabel(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

// The rows sit on both sides of each change of unit: 59 and 60, 3599 and 3600. 7659 seconds is 2
// hours, 7 minutes and 39 seconds; from an hour on the seconds are dropped, not rounded, giving 2h
// 07m. A negative wait reads as 0s.
INSTANTIATE_TEST_SUITE_P(Table, WaitingLabel,
    ::testing::Values(WaitCase { "zero", 0, "0s" }, WaitCase { "under a minute", 59, "59s" },
        WaitCase { "one minute", 60, "1m 00s" }, WaitCase { "two minutes five", 125, "2m 05s" },
        WaitCase { "last second of the hour", 3599, "59m 59s" },
        WaitCase { "one hour", 3600, "1h 00m" }, WaitCase { "two hours seven", 7659, "2h 07m" },
        WaitCase { "clock stepped back", -5, "0s" }),
    testing_support::rowName);

struct ApiCase
{
    const char *name;
    int code;
    std::optional<QString> message;
    bool ok;
    const char *text;
};
void PrintTo(const ApiCase &c, std::ostream *os)
{
    *os << c.name;
}

class ApiText : public ::testing::TestWithParam<ApiCase>
{
};

TEST_P(ApiText, ReadsTheLastAnswer)
{
    const auto state = apiState(GetParam().code, GetParam().message);
    EXPECT_EQ(state.ok, GetParam().ok);
    EXPECT_EQ(state.text, QString::fromUtf8(GetParam().text));
}

// Code 0 has two meanings, told apart by the message: with none at all nothing has been recorded
// and the state is ok, while an empty message means a request got no answer and is an error. A 302
// is an error too, although it is below 400. Messages are trimmed, and a blank one leaves out the
// separator as well.
INSTANTIATE_TEST_SUITE_P(Table, ApiText,
    ::testing::Values(ApiCase { "nothing recorded", 0, std::nullopt, true, "API OK" },
        ApiCase { "created", 201, QStringLiteral("Created"), true, "API OK" },
        ApiCase { "no content", 204, std::nullopt, true, "API OK" },
        ApiCase {
            "not found", 404, QStringLiteral("Not Found"), false, "API error 404 · Not Found" },
        ApiCase { "no answer at all", 0, QString(), false, "API error 0" },
        ApiCase {
            "message trimmed", 500, QStringLiteral("  Boom \n"), false, "API error 500 · Boom" },
        ApiCase { "blank message", 503, QStringLiteral("   "), false, "API error 503" },
        ApiCase { "redirect is not ok", 302, std::nullopt, false, "API error 302" }),
    testing_support::rowName);

struct OnlineCase
{
    const char *name;
    std::optional<ConnectivityStatus> status;
    std::optional<qint64> awayFor; // seconds before now; none = start unknown
    // Three states: true is online, false is offline, and none means still trying.
    std::optional<bool> online;
    std::optional<QString> waited;
};
void PrintTo(const OnlineCase &c, std::ostream *os)
{
    *os << c.name;
}

class OnlineState : public ::testing::TestWithParam<OnlineCase>
{
};

TEST_P(OnlineState, FollowsTheChannel)
{
    // A fixed UTC time keeps the time zone and daylight saving of the machine out of the sums.
    const QDateTime now(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
    std::optional<QDateTime> since;
    if (GetParam().awayFor) {
        // Negative, to put the start before now: 45 gives 11:59:15.
        since = now.addSecs(-*GetParam().awayFor);
    }
    const auto state = onlineState(GetParam().status, since, now);
    EXPECT_EQ(state.online, GetParam().online);
    EXPECT_EQ(state.waited, GetParam().waited);
}

using S = ConnectivityStatus;
// Connecting stays undecided at 44 seconds and becomes offline at 45. Without a known start that
// limit cannot be reached, so it stays undecided, whereas disconnected is offline even then. A
// start time left over from before is ignored once connected, and also while there is no status.
INSTANTIATE_TEST_SUITE_P(Table, OnlineState,
    ::testing::Values(OnlineCase { "connected", S::connected, std::nullopt, true, std::nullopt },
        OnlineCase { "connected ignores a stale start", S::connected, 90, true, std::nullopt },
        OnlineCase { "connecting for 44s", S::connecting, 44, std::nullopt, QStringLiteral("44s") },
        OnlineCase { "connecting for 45s", S::connecting, 45, false, QStringLiteral("45s") },
        OnlineCase {
            "connecting start unknown", S::connecting, std::nullopt, std::nullopt, std::nullopt },
        OnlineCase {
            "disconnected start unknown", S::disconnected, std::nullopt, false, std::nullopt },
        OnlineCase {
            "disconnected for 125s", S::disconnected, 125, false, QStringLiteral("2m 05s") },
        OnlineCase { "no status yet", std::nullopt, 10, std::nullopt, std::nullopt },
        OnlineCase { "unsupported", S::unsupported, 10, std::nullopt, QStringLiteral("10s") }),
    testing_support::rowName);

struct PlaceCase
{
    const char *name;
    std::optional<QString> terminalName;
    std::optional<QString> terminalId;
    std::optional<QString> storeId;
    const char *longText;
    const char *shortText;
};
void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlaceText : public ::testing::TestWithParam<PlaceCase>
{
};

TEST_P(PlaceText, JoinsThePartsThatHaveValues)
{
    TerminalDetails terminal;
    terminal.name = GetParam().terminalName;
    terminal.id = GetParam().terminalId;
    terminal.storeId = GetParam().storeId;
    // Both texts come from the same terminal. The compact one leaves out the store and shortens
    // the terminal to #12; a missing or empty part takes its separator with it.
    EXPECT_EQ(status_bar::placeText(&terminal), QString::fromUtf8(GetParam().longText));
    EXPECT_EQ(status_bar::placeTextCompact(&terminal), QString::fromUtf8(GetParam().shortText));
}

INSTANTIATE_TEST_SUITE_P(Table, PlaceText,
    ::testing::Values(
        PlaceCase { "full", QStringLiteral("Front"), QStringLiteral("12"), QStringLiteral("7"),
            "Till Front · Terminal 12 · Store 7", "Till Front · #12" },
        PlaceCase { "no name", std::nullopt, QStringLiteral("12"), QStringLiteral("7"),
            "Terminal 12 · Store 7", "#12" },
        PlaceCase {
            "empty name", QString(), QStringLiteral("12"), std::nullopt, "Terminal 12", "#12" },
        PlaceCase { "nothing known", std::nullopt, std::nullopt, std::nullopt, "", "" }),
    testing_support::rowName);

// Plain tests can share the suite name, because the table's tests are registered as
// Table/PlaceText.
TEST(PlaceText, NoRegisteredTerminalGivesEmptyTexts)
{
    EXPECT_EQ(status_bar::placeText(nullptr), QString());
    EXPECT_EQ(status_bar::placeTextCompact(nullptr), QString());
}

TEST(PlaceText, StoreIdFallsBackToTheIncludedStore)
{
    TerminalDetails terminal;
    terminal.id = QStringLiteral("12");
    // storeId is left unset here, so the id 9 can come only from the nested store.
    terminal.store = Store();
    terminal.store->id = QStringLiteral("9");
    EXPECT_EQ(status_bar::placeText(&terminal), QStringLiteral("Terminal 12 · Store 9"));
}

TEST(UserText, TrimsTheJoinedNames)
{
    User user;
    EXPECT_EQ(status_bar::userText(&user), QString()) << "no profile";
    user.profile = Profile();
    user.profile->firstName = QStringLiteral("Ann");
    EXPECT_EQ(status_bar::userText(&user), QStringLiteral("Ann"));
    user.profile->lastName = QStringLiteral("Lee");
    EXPECT_EQ(status_bar::userText(&user), QStringLiteral("Ann Lee"));
    // With the first name empty, no space may be left in front of Lee.
    user.profile->firstName.clear();
    EXPECT_EQ(status_bar::userText(&user), QStringLiteral("Lee"));
    EXPECT_EQ(status_bar::userText(nullptr), QString());
}

TEST(OrderText, NamesTheOrderOrSaysThereIsNone)
{
    EXPECT_EQ(status_bar::orderText(QStringLiteral("55")), QStringLiteral("Order #55"));
    EXPECT_EQ(status_bar::orderText(std::nullopt), QStringLiteral("No order yet"));
    // A null string counts as no order, just like nullopt, so a bare Order # is not shown.
    EXPECT_EQ(status_bar::orderText(QString()), QStringLiteral("No order yet"));
}

TEST(ClockText, TwentyFourHourWithTwoDigits)
{
    // The 59 seconds show that the minute is cut, not rounded up to 07:05.
    const QDateTime morning(QDate(2026, 1, 5), QTime(7, 4, 59));
    const QDateTime evening(QDate(2026, 1, 5), QTime(19, 30));
    EXPECT_EQ(status_bar::clockText(morning), QStringLiteral("07:04"));
    EXPECT_EQ(status_bar::clockText(evening), QStringLiteral("19:30"));
}

} // namespace
