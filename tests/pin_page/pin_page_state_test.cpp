/*
 * Drives PinPageState without a page: digits, mode switches and staff reads go in through its
 * methods, and the tests check the requests the server got, the model built for the screen and the
 * entries passed to the root. A callback plays the root and hands each entry back to the state, as
 * the real one would. Many answers are held by a CompletionSignal, so a test can switch mode,
 * dispose or start a second read while a request is on its way. Times are passed in as arguments,
 * which keeps the labels predictable. The last test covers the terminal info rows, which need only
 * the configuration.
 */
#include "pin_fixture.h"

#include "pages/pin/terminal_info_rows.h"
#include "server/error_texts.h"

#include "reading_settle.h"

using namespace pin_test;
using testing_support::awaitTask;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

class PinStateTest : public PinFixture
{
protected:
    // Builds a state wired to the fixture's configuration and root callback but does not call
    // initState(), so no periodic reading starts unless a test asks for it. The default options
    // wait 20 ms for the first staff read and 150 ms between refreshes.
    std::unique_ptr<PinPageState> makeState(PinPageOptions options = fastOptions())
    {
        auto state = std::make_unique<PinPageState>(
            config, [this] { return container->get<ClockInOutService>(); }, options);
        // The root keeps what it is given as its entry, as the root view does.
        state->setOnRootPinChanged([this, s = state.get()](const QString &entry) {
            // The entry is recorded as the state sent it, before the cut to the PIN length, so an
            // entry that is too long would show up in rootEntries. The callback holds the raw
            // pointer because the unique_ptr goes to the test.
            rootEntries.append(entry);
            s->setRootPin(entry.left(s->pinLength()));
        });
        return state;
    }

    // Sends the digits one after another without turning the event loop, so the answer to a
    // request started by the fourth digit cannot slip in before a fifth.
    void typeDigits(PinPageState &state, const QString &digits)
    {
        for (const QChar d : digits) {
            state.digit(QString(d));
        }
    }

    // Clock mode, four digits, and the answer awaited.
    void clockWith(PinPageState &state, const QString &pin)
    {
        // Counting from the requests already made lets a test call this several times without
        // clearing the server. Both conditions are needed: the new request must have arrived, and
        // its answer must have been taken in. The caller has to be in clock mode already, since
        // sign-in digits send no clock request and the wait would run out.
        const int before = static_cast<int>(clockRequests().size());
        typeDigits(state, pin);
        ASSERT_TRUE(waitUntil([&] { return clockRequests().size() > before && !state.busy(); }));
    }

    QStringList rootEntries;
};

TEST_F(PinStateTest, StaffListIsReadShortlyAfterStartThenOnEveryPeriodUntilDisposed)
{
    registerTerminal();
    auto state = makeState();
    state->initState();
    // The list counts as loading from the start, before a request has gone out, so the page need
    // not show an empty list during the start delay.
    EXPECT_TRUE(state->loadingStaff());
    EXPECT_TRUE(staffRequests().isEmpty()) << "the first read waits for the start delay";

    ASSERT_TRUE(waitUntil([&] { return staffRequests().size() >= 1; }));
    EXPECT_EQ(staffRequests().first().query, QStringLiteral("active_only=true"));
    // The start delay accounts for one read, so a third one shows that the period repeats and does
    // not fire just once.
    ASSERT_TRUE(waitUntil([&] { return staffRequests().size() >= 3; }));
    EXPECT_TRUE(state->staffTimerActive());

    state->dispose();
    // The period is stopped and the first read went long ago: once the read on its way is back,
    // nothing is left to ask again.
    EXPECT_FALSE(state->staffTimerActive());
    ASSERT_TRUE(waitUntil([&] { return client->inFlightCount() == 0; }));
    // Counted only after the last read is back; a request still on its way could otherwise raise
    // the number and look like a new one.
    const auto afterDispose = staffRequests().size();
    spin();
    EXPECT_EQ(staffRequests().size(), afterDispose);
}

TEST_F(PinStateTest, PairingModeAsksForNoStaffAndStopsAtSixCharacters)
{
    auto state = makeState();
    // Set before initState(), which looks at the mode to decide whether staff reads are scheduled.
    state->setPairing(true);
    state->initState();
    typeDigits(*state, QStringLiteral("1234567"));
    spin();

    EXPECT_TRUE(staffRequests().isEmpty());
    EXPECT_FALSE(state->staffTimerActive());
    EXPECT_FALSE(state->loadingStaff());
    EXPECT_EQ(rootEntries.last(), QStringLiteral("123456"));
    // Seven digits were typed but the root heard of six entries: the seventh is dropped before the
    // callback, not cut off by the root.
    EXPECT_EQ(rootEntries.size(), 6);
    EXPECT_EQ(state->buildModel(clock.now()).mode, PosSignInMode::pair);
    EXPECT_EQ(state->buildModel(clock.now()).pinLength, 6);
}

TEST_F(PinStateTest, AKeptPageFollowsPairingBothWays)
{
    // A root that keeps one page across pairing: staff are read once it is paired and never
    // while it is pairing again.
    auto state = makeState();
    state->setPairing(true);
    state->initState();
    // No read is scheduled while pairing.
    EXPECT_FALSE(state->loadingStaff());
    EXPECT_FALSE(state->staffTimerActive());
    spin();
    EXPECT_TRUE(staffRequests().isEmpty());

    registerTerminal();
    // Leaving pairing starts the reads by itself; initState() is not called a second time.
    state->setPairing(false);
    ASSERT_TRUE(waitUntil([&] { return !staffRequests().isEmpty(); }));
    EXPECT_TRUE(state->staffTimerActive());

    state->setPairing(true);
    EXPECT_FALSE(state->staffTimerActive());
    ASSERT_TRUE(waitUntil([&] { return client->inFlightCount() == 0; }));
    const auto before = staffRequests().size();
    spin();
    EXPECT_EQ(staffRequests().size(), before);
}

TEST_F(PinStateTest, SignInPassesEachEntryToTheRootAndIgnoresAFifthDigit)
{
    registerTerminal();
    auto state = makeState();
    // The mode is never switched here, so this also shows that a new state begins in sign-in.
    // There the full PIN goes to the root, and no clock request is sent, as the last check
    // confirms.
    typeDigits(*state, QStringLiteral("12345"));
    EXPECT_EQ(rootEntries,
        QStringList({ QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("123"),
            QStringLiteral("1234") }));
    state->backspace();
    EXPECT_EQ(rootEntries.last(), QStringLiteral("123"));
    state->clear();
    EXPECT_EQ(rootEntries.last(), QString());
    EXPECT_TRUE(clockRequests().isEmpty());
}

TEST_F(PinStateTest, FourthClockDigitSendsTheExactBodyAndShowsTheServersAction)
{
    registerTerminal();
    // Holding the answer back keeps the state busy for as long as the test needs to try more keys.
    const auto answer = std::make_shared<CompletionSignal>();
    server.on(
        "POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", false)).until(answer));
    auto state = makeState();
    state->modeChanged(PosSignInMode::clockInOut);
    // Whatever the mode switch told the root is dropped here, so the check for a single cleared
    // entry at the end counts from this point.
    rootEntries.clear();

    typeDigits(*state, QStringLiteral("041"));
    EXPECT_FALSE(state->busy());
    spin();
    EXPECT_TRUE(clockRequests().isEmpty());
    state->digit(QStringLiteral("7"));
    // Busy is set within the call for the fourth digit, before the event loop turns, so a quick
    // next key already finds the pad locked.
    EXPECT_TRUE(state->busy());
    EXPECT_EQ(state->buildModel(clock.now()).enteredCount, 4);
    // While the request runs, digits and backspace change nothing.
    state->digit(QStringLiteral("9"));
    state->backspace();
    EXPECT_EQ(state->entry(), QStringLiteral("0417"));

    answer->finish();
    ASSERT_TRUE(waitUntil([&] { return !state->busy(); }));
    ASSERT_EQ(clockRequests().size(), 1);
    // The PIN travels as a string and keeps its leading zero, while the terminal's id, held as the
    // text "12", is sent as a number.
    EXPECT_EQ(clockRequests().first().body,
        QByteArray(R"({"clock_in_out":{"user_pin":"0417","terminal_id":12}})"));
    const PosSignInModel model = state->buildModel(clock.now());
    ASSERT_TRUE(model.message);
    EXPECT_EQ(model.message->text, QStringLiteral("Clocked in"));
    EXPECT_EQ(model.message->tone, PosStatusTone::positive);
    EXPECT_EQ(model.enteredCount, 0);
    EXPECT_FALSE(model.canClockOutAll);
    EXPECT_EQ(rootEntries, QStringList({ QString() })) << "the root's entry is cleared once";
    // The list is read again after the action.
    EXPECT_TRUE(waitUntil([&] { return !staffRequests().isEmpty(); }));
}

// "Clock out everyone" needs a manager's PIN kept from the last clock action. The test walks
// through what arms it, what drops the PIN again and what is sent when it is used; after each
// disarming that is followed by a call, the server must have received nothing.
TEST_F(PinStateTest, ClockOutEveryoneIsArmedOnlyByAManagerAndSendsTheKeptPin)
{
    registerTerminal();
    auto state = makeState();
    state->modeChanged(PosSignInMode::clockInOut);

    // A non-manager arms nothing.
    server.on("POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", false)));
    clockWith(*state, QStringLiteral("1111"));
    EXPECT_FALSE(state->canClockOutAll());

    // A manager arms it; the next non-manager disarms it.
    server.on("POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", true)));
    clockWith(*state, QStringLiteral("9021"));
    EXPECT_TRUE(state->canClockOutAll());
    server.on("POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", false)));
    clockWith(*state, QStringLiteral("2222"));
    EXPECT_FALSE(state->canClockOutAll());
    server.clearRequests();
    // Disarmed, the task still finishes normally and simply sends nothing, so callers need no
    // check of their own before awaiting it.
    awaitTask(state->clockOutEveryone());
    EXPECT_TRUE(clockRequests().isEmpty()) << "nothing is sent while disarmed";

    // A failed action disarms it.
    server.on("POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", true)));
    clockWith(*state, QStringLiteral("9021"));
    server.on("POST", kStaffPath, FakeResponse::json(R"({"error":"Unknown PIN"})", 422));
    // The PIN dropped here is the earlier manager's: a failed attempt by anyone after them is
    // enough to take the permission away.
    clockWith(*state, QStringLiteral("3333"));
    EXPECT_FALSE(state->canClockOutAll());

    // A mode switch, either way, disarms it.
    server.on("POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", true)));
    clockWith(*state, QStringLiteral("9021"));
    state->modeChanged(PosSignInMode::signIn);
    EXPECT_FALSE(state->canClockOutAll());
    state->modeChanged(PosSignInMode::clockInOut);
    server.clearRequests();
    awaitTask(state->clockOutEveryone());
    EXPECT_TRUE(clockRequests().isEmpty());

    // Armed again, it sends the manager's PIN with "clock_out_all" and is used up.
    clockWith(*state, QStringLiteral("9021"));
    ASSERT_TRUE(state->canClockOutAll());
    server.clearRequests();
    awaitTask(state->clockOutEveryone());
    ASSERT_EQ(clockRequests().size(), 1);
    EXPECT_EQ(clockRequests().first().body,
        QByteArray(
            R"({"clock_in_out":{"user_pin":"9021","terminal_id":12,"clock_out_all":true}})"));
    // The kept PIN is used up by sending it, so clocking everyone out a second time needs a
    // manager to enter a PIN again.
    EXPECT_FALSE(state->canClockOutAll());
    server.clearRequests();
    awaitTask(state->clockOutEveryone());
    EXPECT_TRUE(clockRequests().isEmpty()) << "a used PIN is not sent twice";
}

TEST_F(PinStateTest, AManagerWhoClocksOutLeavesNoPinToClockOutEveryone)
{
    registerTerminal();
    auto state = makeState();
    state->modeChanged(PosSignInMode::clockInOut);

    // Clocked in, the manager's PIN arms "Clock out everyone".
    server.on(
        "POST", kStaffPath, FakeResponse::json(clockAnswerWithShift("Clocked in", true, false)));
    clockWith(*state, QStringLiteral("9021"));
    ASSERT_TRUE(state->canClockOutAll());

    // The same manager clocks out: nothing is armed and the PIN is not sent afterwards.
    server.on(
        "POST", kStaffPath, FakeResponse::json(clockAnswerWithShift("Clocked out", true, true)));
    // Both answers call the user a manager; they differ in the action text and in clock_out_at,
    // which is null in the first and a time in the second. Being a manager is therefore not
    // enough: someone who has just left must not stay able to clock out the others.
    clockWith(*state, QStringLiteral("9021"));
    EXPECT_EQ(state->message(), QStringLiteral("Clocked out"));
    EXPECT_FALSE(state->canClockOutAll());
    EXPECT_FALSE(state->buildModel(clock.now()).canClockOutAll);
    server.clearRequests();
    awaitTask(state->clockOutEveryone());
    EXPECT_TRUE(clockRequests().isEmpty());
}

TEST_F(PinStateTest, AManagersAnswerAfterAModeSwitchArmsNothing)
{
    registerTerminal();
    const auto answer = std::make_shared<CompletionSignal>();
    server.on(
        "POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", true)).until(answer));
    auto state = makeState();
    state->modeChanged(PosSignInMode::clockInOut);
    typeDigits(*state, QStringLiteral("9021"));
    // The switch happens while the manager's request is still out. Disarming at the switch cannot
    // cover this, because the answer that would arm comes later, so the state has to take the
    // switch into account when the answer arrives.
    state->modeChanged(PosSignInMode::signIn);
    answer->finish();
    ASSERT_TRUE(waitUntil([&] { return !state->busy(); }));
    EXPECT_FALSE(state->canClockOutAll());
}

TEST_F(PinStateTest, FailedClockActionsShowTheirTextAndClearTheEntry)
{
    registerTerminal();
    struct Case
    {
        const char *name;
        FakeResponse response;
        QString text;
    };
    // A 401 and a 500 have fixed texts, and a 422 passes on the server's own words. A body that is
    // a list or is not JSON counts as a failure too, although no error status is given for it.
    const Case cases[] = {
        { "refused PIN", FakeResponse::json("{}", 401), QString(staff_texts::pin) },
        { "refusal with the server's words",
            FakeResponse::json(R"({"error":"PIN is not active"})", 422),
            QStringLiteral("PIN is not active") },
        { "server failure", FakeResponse::json("{}", 500), QString(staff_texts::server) },
        { "answer that is a list", FakeResponse::json("[1, 2]"), QString(staff_texts::generic) },
        { "answer that is not JSON", FakeResponse::text("<html>oops</html>"),
            QString(staff_texts::generic) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", kStaffPath, c.response);
        // A new state for each case, so no message or entry is left over from the one before.
        auto state = makeState();
        state->modeChanged(PosSignInMode::clockInOut);
        rootEntries.clear();
        clockWith(*state, QStringLiteral("0417"));
        const PosSignInModel model = state->buildModel(clock.now());
        ASSERT_TRUE(model.message);
        EXPECT_EQ(model.message->text, c.text);
        EXPECT_EQ(model.message->tone, PosStatusTone::negative);
        EXPECT_EQ(model.enteredCount, 0);
        EXPECT_FALSE(model.busy);
        // One empty entry and nothing else: in clock mode the four digits stay inside the state,
        // and the root hears only that its entry is cleared.
        EXPECT_EQ(rootEntries, QStringList({ QString() }));
        // The next digit starts a fresh attempt and clears the failure.
        state->digit(QStringLiteral("5"));
        EXPECT_EQ(state->entry(), QStringLiteral("5"));
        EXPECT_FALSE(state->buildModel(clock.now()).message);
    }
}

TEST_F(PinStateTest, WithoutAUsableTerminalIdNothingIsSent)
{
    // No id, an id that is not a number and an empty id: none of them can become the numeric
    // terminal_id that the request body carries.
    const std::optional<QString> ids[] = { std::nullopt, QStringLiteral("term-12"), QString() };
    for (const auto &id : ids) {
        SCOPED_TRACE(id.value_or(QStringLiteral("<none>")).toStdString());
        registerTerminal(id);
        auto state = makeState();
        state->modeChanged(PosSignInMode::clockInOut);
        typeDigits(*state, QStringLiteral("0417"));
        spin();
        // Looks at the client as well as the server, so a request that was started but has not
        // arrived would also be noticed.
        EXPECT_EQ(client->inFlightCount(), 0);
        EXPECT_TRUE(clockRequests().isEmpty());
        EXPECT_EQ(state->message(), PinPageState::kNoTerminalIdText);
        EXPECT_TRUE(state->messageIsError());
        // The PIN is cleared although nothing was sent, so staff can type again without deleting
        // four digits first.
        EXPECT_EQ(state->entry(), QString());
        EXPECT_FALSE(state->busy());
    }
}

TEST_F(PinStateTest, NoPinReachesTheLogOrAReport)
{
    registerTerminal();
    // Static because a Qt message handler is a plain function pointer: the lambda below can
    // capture nothing and reaches just what has static storage. It outlives the test, so it is
    // cleared before use.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { logged.append(text); });
    auto state = makeState();
    state->modeChanged(PosSignInMode::clockInOut);
    server.on("POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", true)));
    clockWith(*state, QStringLiteral("7351"));
    // The manager's answer has armed the state, so this sends the kept PIN once more and covers a
    // third path besides a clock action that succeeds and one that fails.
    awaitTask(state->clockOutEveryone());
    server.on("POST", kStaffPath, FakeResponse::json(R"({"error":"boom"})", 500));
    clockWith(*state, QStringLiteral("7352"));
    // Put back before the checks, so messages logged from here on go where they usually do and the
    // list no longer changes while it is read.
    qInstallMessageHandler(previous);

    for (const QString &line : logged) {
        // Both PINs typed above, 7351 and 7352, begin with 735, so one search covers them and
        // would also catch a PIN with its last digit masked.
        EXPECT_FALSE(line.contains(QStringLiteral("735"))) << line.toStdString();
    }
    for (const auto &report : reports) {
        for (const QVariant &value : report.context) {
            EXPECT_FALSE(value.toString().contains(QStringLiteral("735")));
        }
    }
}

TEST_F(PinStateTest, AnAnswerArrivingAfterDisposeChangesNothing)
{
    registerTerminal();
    const auto answers = std::make_shared<CompletionSignal>();
    // One signal holds both the clock answer and the staff answer, so both requests are still out
    // when the state is disposed. The clock answer names a manager and the list has one person, so
    // either would leave a visible trace if it were taken in.
    server.on(
        "POST", kStaffPath, FakeResponse::json(clockAnswer("Clocked in", true)).until(answers));
    server.on("GET", kStaffPath,
        FakeResponse::json(staffAnswer(staffRecord(1, "Ann", "Lee", false))).until(answers));
    auto state = makeState();
    state->modeChanged(PosSignInMode::clockInOut);
    typeDigits(*state, QStringLiteral("0417"));
    state->loadStaff();
    state->dispose();
    // Both answers come back and are dropped.
    answers->finish();
    ASSERT_TRUE(waitUntil([&] { return client->inFlightCount() == 0; }));
    spin();
    EXPECT_TRUE(state->message().isEmpty());
    EXPECT_FALSE(state->canClockOutAll());
    EXPECT_TRUE(state->staff().isEmpty());
}

// Reads overlap: the period's read may still be on its way when staff tap refresh or a clock
// action reads again. Whichever answer comes back first, the list shows the newest read's answer
// and stays loading until that one is back.
TEST_F(PinStateTest, OnlyTheNewestOfOverlappingStaffReadsIsShown)
{
    registerTerminal();
    // Runs the same two reads twice, once for each order of arrival. Ann belongs to the older read
    // and Bo to the newer one, so the name shown at the end tells which answer won.
    for (const bool olderAnswersFirst : { true, false }) {
        SCOPED_TRACE(
            olderAnswersFirst ? "the older read answers first" : "the newer read answers first");
        auto state = makeState();
        // Each round counts its own reads, since the waits below look for exactly one and then two
        // requests.
        server.clearRequests();
        const auto older = std::make_shared<CompletionSignal>();
        const auto newer = std::make_shared<CompletionSignal>();
        server.on("GET", kStaffPath,
            FakeResponse::json(staffAnswer(staffRecord(1, "Ann", "Lee", false))).until(older));
        state->loadStaff();
        // The first read must have reached the server before the answer is replaced below;
        // otherwise both reads could be given Bo's list.
        ASSERT_TRUE(waitUntil([&] { return staffRequests().size() == 1; }));
        server.on("GET", kStaffPath,
            FakeResponse::json(staffAnswer(staffRecord(2, "Bo", "Lind", false))).until(newer));
        state->loadStaff();
        ASSERT_TRUE(waitUntil([&] { return staffRequests().size() == 2; }));

        // Each answer is read on the reading thread before the state sees it.
        (olderAnswersFirst ? older : newer)->finish();
        ASSERT_TRUE(waitUntil([&] { return client->inFlightCount() == 1; }));
        ASSERT_TRUE(testing_support::drainReadingThread());
        // With the older answer back first, the newer read is still out and the list keeps
        // loading. With the newer one back first, loading is over although the older request is
        // still running.
        EXPECT_EQ(state->loadingStaff(), olderAnswersFirst);
        (olderAnswersFirst ? newer : older)->finish();
        ASSERT_TRUE(waitUntil([&] { return client->inFlightCount() == 0; }));
        ASSERT_TRUE(testing_support::drainReadingThread());
        EXPECT_FALSE(state->loadingStaff());
        ASSERT_EQ(state->staff().size(), 1);
        // Bo in both rounds: an older answer that arrives last must not overwrite the list.
        EXPECT_EQ(state->staff().first().user.firstName, QStringLiteral("Bo"));
    }
}

TEST_F(PinStateTest, UnreadableStaffListsShowNobody)
{
    registerTerminal();
    // A server error, records that are an object where a list is expected, a refusal without
    // records and a body that is not JSON.
    const FakeResponse answers[] = {
        FakeResponse::json("{}", 500),
        FakeResponse::json(R"({"success": true, "clock_in_outs": {"id": 1}})"),
        FakeResponse::json(R"({"success": false})"),
        FakeResponse::text("not json"),
    };
    for (const FakeResponse &answer : answers) {
        // A good list is read first, so the empty list afterwards shows that old rows are removed,
        // not merely that none were added.
        server.on("GET", kStaffPath,
            FakeResponse::json(staffAnswer(staffRecord(1, "Ann", "Lee", false))));
        auto state = makeState();
        awaitTask(state->loadStaff());
        ASSERT_EQ(state->staff().size(), 1);
        server.on("GET", kStaffPath, answer);
        awaitTask(state->loadStaff());
        EXPECT_TRUE(state->staff().isEmpty());
        EXPECT_FALSE(state->loadingStaff());
    }
}

TEST_F(PinStateTest, StaffRowsReadNamesInitialsAndTimes)
{
    const QDateTime now = clock.now();
    struct Case
    {
        const char *name;
        QString first;
        QString last;
        QDateTime clockIn;
        QString shownName;
        QString initials;
        QString duration;
    };
    // The clock stands at 12:00 UTC on 5 January. 75 minutes earlier gives "1h 15m", 30 seconds
    // rounds down to "0h 0m", and a time 60 seconds ahead reads "just now" and not a negative
    // duration. 25 hours earlier is 11:00 UTC on 4 January, where the label changes to a date. A
    // first name of one space counts as missing, hence "Unknown user" and "?".
    const Case cases[] = {
        { "in the future", "Ann", "lee", now.addSecs(60), "Ann lee", "AL", "just now" },
        { "75 minutes", "Bo", "", now.addSecs(-75 * 60), "Bo", "B", "1h 15m so far" },
        { "under a minute", "", "Cy", now.addSecs(-30), "Cy", "C", "0h 0m so far" },
        { "2h 5m", "Di", "Ng", now.addSecs(-(2 * 3600 + 5 * 60)), "Di Ng", "DN", "2h 5m so far" },
        { "25 hours", "Ed", "Fo", now.addSecs(-25 * 3600), "Ed Fo", "EF",
            QStringLiteral("since ")
                + QLocale().toString(now.addSecs(-25 * 3600).toLocalTime().date(), "d MMM") },
        { "no names", " ", "", now.addSecs(-60), "Unknown user", "?", "0h 1m so far" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClockInOut record;
        record.id = 77;
        record.user.firstName = c.first;
        record.user.lastName = c.last;
        record.user.isManager = true;
        record.clockInAt = c.clockIn;
        const PosStaffRow row = PinPageState::staffRow(record, now);
        EXPECT_EQ(row.id, QStringLiteral("77"));
        EXPECT_EQ(row.name, c.shownName);
        EXPECT_EQ(row.initials, c.initials);
        EXPECT_TRUE(row.isManager);
        // The expected text is built from local time, as the label is, so the test does not depend
        // on the time zone of the machine.
        EXPECT_EQ(row.clockedInLabel,
            QStringLiteral("In ") + c.clockIn.toLocalTime().toString(QStringLiteral("HH:mm")));
        EXPECT_EQ(row.durationLabel, c.duration);
    }
}

TEST_F(PinStateTest, ClockOutEveryoneConfirmationNamesWhoAndWhen)
{
    EXPECT_EQ(PinPageState::joinNames({}), QString());
    EXPECT_EQ(PinPageState::joinNames({ "Ann" }), QStringLiteral("Ann"));
    EXPECT_EQ(PinPageState::joinNames({ "Ann", "Bo" }), QStringLiteral("Ann and Bo"));
    EXPECT_EQ(PinPageState::joinNames({ "Ann", "Bo", "Cy" }), QStringLiteral("Ann, Bo and Cy"));

    registerTerminal();
    // Given without a time zone, this is local time, so the body shows 14:05 on any machine.
    const QDateTime at(QDate(2026, 1, 5), QTime(14, 5));
    auto state = makeState();
    // Nothing has been read yet, so the title leaves out the number and does not claim "all 0
    // staff".
    EXPECT_EQ(state->clockOutAllTitle(), QStringLiteral("Clock out everyone?"));

    server.on("GET", kStaffPath,
        FakeResponse::json(staffAnswer(staffRecord(1, "Ann", "", false) + ","
            + staffRecord(2, "Bo", "", false) + "," + staffRecord(3, "Cy", "", true))));
    awaitTask(state->loadStaff());
    EXPECT_EQ(state->clockOutAllTitle(), QStringLiteral("Clock out all 3 staff?"));
    EXPECT_EQ(state->clockOutAllBody(at),
        QStringLiteral("Ann, Bo and Cy will be clocked out at 14:05. Anyone still working will "
                       "need to clock in again."));

    // Two people without usable names still count in the title, but the body cannot name them and
    // speaks of everyone instead.
    server.on("GET", kStaffPath,
        FakeResponse::json(
            staffAnswer(staffRecord(1, "", "", false) + "," + staffRecord(2, " ", "", false))));
    awaitTask(state->loadStaff());
    EXPECT_EQ(state->clockOutAllTitle(), QStringLiteral("Clock out all 2 staff?"));
    EXPECT_TRUE(state->clockOutAllBody(at).startsWith(
        QStringLiteral("Everyone still clocked in will be clocked out at 14:05.")));
}

TEST_F(PinStateTest, ModelNamesTheStoreAndPrefersTheRootsError)
{
    auto state = makeState();
    // With no terminal registered, the model still has a store name and a terminal name to show,
    // so the header is not blank.
    PosSignInModel model = state->buildModel(clock.now());
    EXPECT_EQ(model.storeName, QStringLiteral("Orvanta"));
    EXPECT_EQ(model.terminalName, QStringLiteral("Till"));

    // A terminal can be registered without its store record. Its store id alone does not give a
    // name, so the fallback stays.
    registerTerminal(QStringLiteral("12"), false);
    EXPECT_EQ(state->buildModel(clock.now()).storeName, QStringLiteral("Orvanta"));
    registerTerminal();
    model = state->buildModel(clock.now());
    EXPECT_EQ(model.storeName, QStringLiteral("Harbour Pizza"));
    EXPECT_EQ(model.terminalName, QStringLiteral("Front till"));

    state->modeChanged(PosSignInMode::clockInOut);
    clockWith(*state, QStringLiteral("0417")); // the default answer: none set, so a failure
    // Two failures now exist together, the one from the clock action and the root's; the model has
    // room for one message, and the root's wins.
    state->setRootError(QStringLiteral("Root says no"));
    model = state->buildModel(clock.now());
    ASSERT_TRUE(model.message);
    EXPECT_EQ(model.message->text, QStringLiteral("Root says no"));
    EXPECT_EQ(model.message->tone, PosStatusTone::negative);
}

TEST_F(PinStateTest, TerminalInfoRows)
{
    // Flattens the rows to "label=value", so one comparison checks labels, values and order. The
    // order matters below, where the card reader row is picked by its index, 4.
    auto texts = [this] {
        QStringList out;
        for (const TerminalInfoRow &row : terminalInfoRows(*config)) {
            out.append(row.label + QLatin1Char('=') + row.value);
        }
        return out;
    };
    EXPECT_EQ(texts(),
        QStringList({ "Store=—", "Terminal=—", "Store ID=—", "Version=—", "Card reader=Not set",
            "Printers=None" }));
    EXPECT_EQ(terminalInfoRows(*config).at(4).colour, TerminalInfoRow::Colour::muted);

    registerTerminal(QStringLiteral("12"), false);
    config->setPackageInfo({ QStringLiteral("3.4.5"), QString() });
    // The flags are changed on the object the configuration hands out and show up in the rows
    // without registering the terminal again, so the object is shared and not a copy.
    auto terminal = config->terminalDetails();
    terminal->kitchen = true;
    terminal->labelPrinter = true;
    terminal->customerReceipt = false;
    // The reader's label is two spaces, which counts as no label, so the row falls back to a name
    // chosen from the reader's kind.
    awaitTask(config->setCardReaderSelection(
        { QStringLiteral("viva"), QStringLiteral("r1"), QStringLiteral("  ") }));
    // The store row stays a dash because the store record is missing, while the store id comes
    // from the terminal itself. The empty build number turns into "?", and the receipt printer,
    // being off, is not listed.
    EXPECT_EQ(texts(),
        QStringList({ "Store=—", "Terminal=Front till · #12", "Store ID=31", "Version=3.4.5 (?)",
            "Card reader=Viva terminal · selected", "Printers=Kitchen, Labels" }));
    EXPECT_EQ(terminalInfoRows(*config).at(4).colour, TerminalInfoRow::Colour::positive);

    // A label with text in it wins over the name for the kind, and the spaces around it are
    // trimmed.
    awaitTask(config->setCardReaderSelection(
        { QStringLiteral("wisepos"), QStringLiteral("r2"), QStringLiteral(" Counter ") }));
    EXPECT_EQ(terminalInfoRows(*config).at(4).value, QStringLiteral("Counter · selected"));
    // This kind needs neither an id nor a label. It has a fixed text without "selected" and the
    // normal colour, unlike the two readers above.
    awaitTask(config->setCardReaderSelection({ QStringLiteral("on_device"), {}, {} }));
    EXPECT_EQ(terminalInfoRows(*config).at(4).value, QStringLiteral("Tap to Pay"));
    EXPECT_EQ(terminalInfoRows(*config).at(4).colour, TerminalInfoRow::Colour::normal);
}

} // namespace
