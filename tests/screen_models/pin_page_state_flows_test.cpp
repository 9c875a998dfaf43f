// The PIN page's state with a recorded port: what it asks of staff before everyone is clocked
// out and before the terminal is paired again, without a widget.
#include "pages/pin/model/pin_page_state.h"
#include "pages/pin/model/pin_ui_port.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "services/clock_in_out_service.h"

#include "config_asset.h"
#include "http_fixture.h"
#include "recording_screen_ui.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// The list is read with GET and clock actions are sent with POST on this same path, so counts must
// name the method.
const QString kClockPath = QStringLiteral("/api/v3/clock_in_outs");

// Answers the page's questions from two flags and records each question. The flags are read when
// the question is asked, so one test can refuse first and agree later.
class RecordingPinUi final : public testing_support::RecordingScreenUi<PinUi>
{
public:
    // The texts are taken by value because a coroutine keeps its own copy of them; a reference
    // could dangle once it is suspended.
    QCoro::Task<bool> confirmClockOutAll(QString title, QString) override
    {
        calls << QStringLiteral("clock out all? ") + title;
        const bool answer = clockOutAnswer;
        co_return answer;
    }
    QCoro::Task<bool> approvePairAgain(QString reason) override
    {
        calls << QStringLiteral("pair again: ") + reason;
        const bool answer = pairAnswer;
        co_return answer;
    }

    // Both begin as a refusal, so a test has to agree explicitly before anything irreversible
    // happens.
    bool clockOutAnswer = false;
    bool pairAnswer = false;
};

// The answer to a clock-in by a manager; armClockOutAll() relies on is_manager being true here.
QByteArray managerClockedIn()
{
    return R"({"success": true, "action": "Clocked in",
        "user": {"id": 4, "first_name": "Ana", "last_name": "Reyes", "is_manager": true}})";
}

// Terminal 12's PIN page state against the fake back office, its staff list empty.
class PinStateFlows : public http_test::HttpFixture
{
protected:
    PinStateFlows()
    {
        // The %1 becomes the fake server's address, so the page's requests stay within the test.
        config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                .arg(server.baseUrl().toString())
                .toUtf8());
        auto terminal = std::make_shared<TerminalDetails>();
        // Held as text, yet the clock-out body carries it as the number 12.
        terminal->id = QStringLiteral("12");
        terminal->apiKey = QStringLiteral("key");
        awaitTask(config->registerTerminal(terminal));
        // In place before the page state exists, so a read of the list finds an answer whenever it
        // comes.
        server.on(
            "GET", kClockPath, FakeResponse::json(R"({"success": true, "clock_in_outs": []})"));
        state = std::make_unique<PinPageState>(
            config, [this] { return std::make_shared<ClockInOutService>(sharedHttp()); });
        state->setUi(&ui);
        state->setOnPairAgain([this] { ++pairings; });
    }

    // A manager clocks in, which arms "Clock out everyone" with their PIN.
    void armClockOutAll()
    {
        state->modeChanged(PosSignInMode::clockInOut);
        server.on("POST", kClockPath, FakeResponse::json(managerClockedIn()));
        // No submit follows: the fourth digit completes the PIN and sends the clock-in by itself.
        for (const QChar digit : QStringLiteral("9021")) {
            state->digit(QString(digit));
        }
        // The request is counted when the server gets it, before the page has handled the answer,
        // so the wait also needs busy() to end.
        ASSERT_TRUE(waitUntil([&] { return clockActions() == 1 && !state->busy(); }));
        ASSERT_TRUE(state->canClockOutAll());
    }

    qsizetype clockActions() const { return server.requestsTo("POST", kClockPath).size(); }

    QTemporaryDir dir;
    std::shared_ptr<AppConfig> config;
    RecordingPinUi ui;
    // Declared after the port it points to, so it is destroyed first and never holds a dangling
    // pointer.
    std::unique_ptr<PinPageState> state;
    int pairings = 0;
};

TEST_F(PinStateFlows, EveryoneIsClockedOutOnlyOnceStaffConfirmed)
{
    armClockOutAll();

    // The port still refuses here. The one clock action counted below is the manager's own
    // clock-in from arming.
    awaitTask(state->confirmClockOutAll());
    EXPECT_EQ(
        ui.calls, QStringList { QStringLiteral("clock out all? ") + state->clockOutAllTitle() });
    EXPECT_EQ(clockActions(), 1) << "a cancelled question sends nothing";
    EXPECT_TRUE(state->canClockOutAll()) << "and keeps the manager's PIN for another try";

    ui.clockOutAnswer = true;
    awaitTask(state->confirmClockOutAll());
    // The clock-in and the clock-out of everyone. Checked first, so that last() below is surely
    // the second of them.
    ASSERT_EQ(clockActions(), 2);
    // No PIN was keyed again: 9021 is the one kept since the manager clocked in.
    EXPECT_EQ(server.requestsTo("POST", kClockPath).last().body,
        QByteArray(
            R"({"clock_in_out":{"user_pin":"9021","terminal_id":12,"clock_out_all":true}})"));
}

TEST_F(PinStateFlows, PairingAgainNeedsAManagersApproval)
{
    awaitTask(state->pairAgain());
    EXPECT_EQ(
        ui.calls, QStringList { QStringLiteral("pair again: ") + PinPageState::kPairAgainReason });
    // The callback is what leads to a new pairing, so a count of 0 shows that the refusal stopped
    // short of it.
    EXPECT_EQ(pairings, 0) << "a refused PIN keeps the registration";

    ui.pairAnswer = true;
    awaitTask(state->pairAgain());
    EXPECT_EQ(pairings, 1);
}

} // namespace
