// A cash payment whose drawer did not open says so: on the payment-complete screen, and on the
// note between legs for a leg before the last, whether the printer refused the pulse at once or
// did not answer within its time. A drawer that opened adds no word.
#include "payment_screen_fixture.h"

#include "pages/payment/model/payment_end_flow.h"
#include "pages/payment/model/payment_success_state.h"
#include "utils/completion_signal.h"

#include "row_name.h"

#include <QCoroSignal>
#include <QSignalSpy>

#include <ostream>

namespace payment_test {
// Named: the test files of this folder share unity translation units.
namespace drawer_outcome_test {

QCoro::Task<void> recordShown(std::vector<PaymentSuccessData> *into, PaymentSuccessData data)
{
    into->push_back(std::move(data));
    co_return;
}

// What the customer printer does with the pulse.
enum class Pulse {
    opens,
    refused, // the connection is refused at once
    silent, // no answer until the test ends
};

QCoro::Task<void> answerWhenReleased(std::shared_ptr<CompletionSignal> released)
{
    if (!released->finished()) {
        co_await qCoro(released.get(), &CompletionSignal::done);
    }
}

struct DrawerCase
{
    const char *name;
    Pulse pulse;
    bool toldNotOpened;
};

void PrintTo(const DrawerCase &c, std::ostream *os)
{
    *os << c.name;
}

class DrawerOutcomeTest : public PaymentScreenFixture,
                          public testing::WithParamInterface<DrawerCase>
{
protected:
    ~DrawerOutcomeTest() override
    {
        released->finish();
        testing_support::spin();
    }

    // The terminal's services with the case's printer behind the drawer hook.
    PaymentServices drawerServices()
    {
        PaymentServices s = services();
        const Pulse pulse = GetParam().pulse;
        s.pulseDrawer = [this, pulse]() -> QCoro::Task<void> {
            ++pulses;
            if (pulse == Pulse::refused) {
                throw std::runtime_error("Connection refused");
            }
            if (pulse == Pulse::silent) {
                co_await answerWhenReleased(released);
            }
        };
        return s;
    }

    // The payment screen over the terminal's end, its payment-complete screens recorded.
    void showEnding(Order shown)
    {
        PaymentEndServices end;
        end.showSuccess
            = [this](PaymentSuccessData data) { return recordShown(&successes, std::move(data)); };
        PaymentScreenServices screens;
        screens.payment = [this] { return drawerServices(); };
        screens.splits = std::shared_ptr<PaymentController>(std::shared_ptr<void>(), &controller);
        screens.end = std::make_shared<PaymentEndFlow>(std::move(end));
        PaymentInfoData info;
        info.paymentMethods = { kCash };
        info.noteValues = { NoteValue { 5 }, NoteValue { 10 }, NoteValue { 20 } };
        screen = std::make_unique<PaymentScreenController>(
            ui, screens, std::move(shown), std::move(info), PaymentDialog::Callbacks {});
    }

    // The time after which a pulse that has not answered counts as a drawer that did not open
    // (longer than the complete screen's tick).
    void letTheDrawersTimePass()
    {
        for (const std::chrono::milliseconds delay : timers->armed()) {
            if (delay > PaymentSuccessState::kTick) {
                timers->fire(delay);
            }
        }
        testing_support::spin();
    }

    std::shared_ptr<CompletionSignal> released = std::make_shared<CompletionSignal>();
    std::vector<PaymentSuccessData> successes;
};

bool saysNotOpened(const std::optional<QString> &text)
{
    return text && text->contains(QStringLiteral("Cash drawer did not open"));
}

// £20 on £12.50 in cash: the complete screen shows at once, whatever the pulse does; once the
// pulse failed (or its time is up) the screen says the drawer did not open and stays until staff
// close it.
TEST_P(DrawerOutcomeTest, TheCompleteScreenSaysWhenTheDrawerDidNotOpen)
{
    const DrawerCase &c = GetParam();
    server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
    showEnding(order(12.5, 12.5));
    screen->keyQuickAmount(2); // a £20 note

    awaitTask(screen->submit());
    settleDrawer(1);

    ASSERT_EQ(pulses, 1);
    ASSERT_EQ(successes.size(), 1U) << "the screen does not wait for the drawer";
    PaymentSuccessState complete(successes[0], QStringLiteral("\u00a3"), TerminalNotes {}, timers);
    QSignalSpy changed(&complete, &PaymentSuccessState::changed);
    complete.start();
    if (c.pulse == Pulse::silent) {
        EXPECT_FALSE(saysNotOpened(complete.model().subtitle)) << "not known yet";
        EXPECT_TRUE(complete.counting());
        letTheDrawersTimePass();
        EXPECT_FALSE(changed.isEmpty()) << "the screen is drawn again once it is known";
    }

    const PosPaymentCompleteModel m = complete.model();
    EXPECT_EQ(saysNotOpened(m.subtitle), c.toldNotOpened) << m.subtitle.value_or("").toStdString();
    EXPECT_EQ(m.changeText, std::optional<QString>(QStringLiteral("\u00a37.50")));
    EXPECT_EQ(complete.counting(), !c.toldNotOpened)
        << "a drawer that did not open keeps the screen until staff close it";
}

// £30 in three legs, the first paid with a £10 note: the note between legs says the drawer did
// not open, after what it said of the leg.
TEST_P(DrawerOutcomeTest, TheNoteBetweenLegsSaysWhenTheDrawerDidNotOpen)
{
    const DrawerCase &c = GetParam();
    server.on("GET", kOrder, FakeResponse::json(orderJson(30, 30)));
    server.on("POST", kPayments, FakeResponse::json(orderJson(30, 20)));
    showEnding(order(30, 30));
    screen->moreSplits();
    screen->moreSplits();
    screen->keyQuickAmount(1); // a £10 note

    awaitTask(screen->submit());
    settleDrawer(1);
    ASSERT_EQ(controller.currentSplitIndex(), 1);
    ASSERT_EQ(pulses, 1) << "a leg before the last opens its drawer at once";
    if (c.pulse == Pulse::silent) {
        EXPECT_FALSE(saysNotOpened(screen->state().statusText())) << "not known yet";
        letTheDrawersTimePass();
    }

    const QString status = screen->state().statusText();
    EXPECT_TRUE(status.contains(QStringLiteral("Remaining balance"))) << status.toStdString();
    EXPECT_EQ(saysNotOpened(status), c.toldNotOpened) << status.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Printers, DrawerOutcomeTest,
    testing::Values(DrawerCase { "Opens", Pulse::opens, false },
        DrawerCase { "Refused", Pulse::refused, true },
        DrawerCase { "NoAnswerInTime", Pulse::silent, true }),
    testing_support::rowName);

} // namespace drawer_outcome_test
} // namespace payment_test
