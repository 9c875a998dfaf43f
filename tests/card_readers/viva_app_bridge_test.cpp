// The link to the Viva payment app: unsupported on this machine (no-app answers at once, the
// lifecycle still announced), and, on a scripted supported channel, the return to the till,
// the sale's arguments, the answer maps and the time limits; and the merged lifecycle streams.
#include "server/dto/viva_terminal.h"
#include "services/viva_app_bridge.h"

#include "platform/viva_app_channel.h"

#include "await.h"
#include "hand_timers.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using platform::ScriptedVivaAppChannel;
using testing_support::awaitTask;

// A test first scripts the channel's answers, then builds its bridge with supported() or
// unsupported(), which also starts the recording of lifecycle events. The bridge gets the same
// hand-driven timers the test holds, so the 1500 ms return to the till and the 15 s limit are
// reached by firing them, without real waiting.
class VivaAppBridgeTest : public testing::Test
{
protected:
    // The reference is good until the next call of supported() or unsupported(), which destroys
    // the bridge behind it.
    VivaAppBridge &supported()
    {
        bridge = std::make_unique<VivaAppBridge>(channel, timers);
        listen();
        return *bridge;
    }
    VivaAppBridge &unsupported()
    {
        bridge = std::make_unique<VivaAppBridge>(
            std::make_shared<platform::NoVivaAppChannel>(), timers);
        listen();
        return *bridge;
    }
    void listen()
    {
        subscription = bridge->paymentLifecycle().listen(
            [this](const PaymentLifecycleEvent &e) { events.append(e); });
    }
    QList<PaymentLifecyclePhase> phases() const
    {
        QList<PaymentLifecyclePhase> out;
        for (const PaymentLifecycleEvent &e : events) {
            out << e.phase;
        }
        return out;
    }

    std::shared_ptr<ScriptedVivaAppChannel> channel = std::make_shared<ScriptedVivaAppChannel>();
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::unique_ptr<VivaAppBridge> bridge;
    QList<PaymentLifecycleEvent> events;
    // Declared last, so it is destroyed before the list its listener appends to and before the
    // bridge it listens to.
    PaymentLifecycleStream::Subscription subscription;
};

// A sale with only its required parts. The 1250 minor units are announced to the lifecycle as
// 12.5.
VivaAppSale appSale()
{
    VivaAppSale sale;
    sale.clientTransactionId = QStringLiteral("ctx-1");
    sale.amountMinor = 1250;
    return sale;
}

// Three calls announce something here: sessionStarted (awaitingTap), sessionEnded(true) (approved)
// and sale (awaitingTap again). The sale gives no result and yet announces no ending of its own:
// that is left to the caller, through appSaleEnded() or sessionEnded().
TEST_F(VivaAppBridgeTest, UnsupportedAnswersAtOnceWithoutTheAppAndStillAnnounces)
{
    testing_support::LogCapture log;
    VivaAppBridge &b = unsupported();

    EXPECT_FALSE(b.isSupported());
    EXPECT_FALSE(awaitTask(b.appInstalled()));
    VivaAppRefund refund;
    refund.clientTransactionId = QStringLiteral("r-1");
    EXPECT_FALSE(awaitTask(b.refund(refund)).has_value());
    EXPECT_FALSE(awaitTask(b.transactionDetails(QStringLiteral("r-1"))).has_value());
    awaitTask(b.askToReturnOverViva());
    awaitTask(b.sessionStarted(12.5));
    b.sessionEnded(true);
    EXPECT_FALSE(awaitTask(b.sale(appSale())).has_value());

    EXPECT_EQ(phases(),
        (QList<PaymentLifecyclePhase> { PaymentLifecyclePhase::awaitingTap,
            PaymentLifecyclePhase::approved, PaymentLifecyclePhase::awaitingTap }));
    EXPECT_EQ(events.first().amount, 12.5);
    // The sale's amount is given in minor units and announced in major ones: 1250 / 100 = 12.5.
    EXPECT_EQ(events.last().amount, 12.5);
    EXPECT_TRUE(timers->armed().empty()) << "no return to the till is ever due";
    // Having no app is an ordinary answer and is not logged, unlike a time limit that runs out or
    // a channel that fails.
    EXPECT_TRUE(log.linesWith(QStringLiteral("[VivaApp]")).isEmpty());
}

// sessionEnded() without arguments means the outcome is unknown, so nothing is announced. An
// explicit false is a decline that carries its message, and appSaleEnded() without arguments is a
// decline with no message.
TEST_F(VivaAppBridgeTest, EndingWithoutAnOutcomeAnnouncesNothingButAnAppSaleDeclines)
{
    VivaAppBridge &b = unsupported();

    b.sessionEnded();
    EXPECT_TRUE(events.isEmpty());
    b.sessionEnded(false, QStringLiteral("Card declined"));
    b.appSaleEnded();

    ASSERT_EQ(phases(),
        (QList<PaymentLifecyclePhase> {
            PaymentLifecyclePhase::declined, PaymentLifecyclePhase::declined }));
    EXPECT_EQ(events.first().declineMessage, QStringLiteral("Card declined"));
    EXPECT_FALSE(events.last().declineMessage.has_value());
}

// The first ending arms the 1500 ms return, the second start disarms it, and the second ending
// arms it again. Only that last one is fired, so two sessions lead to a single returnToPos. A
// return that was not cancelled would pull the till in front of the second customer's payment.
TEST_F(VivaAppBridgeTest, TheTillTakesTheFrontBackUnlessANewSessionStarts)
{
    channel->answer(QStringLiteral("foreground"), ScriptedVivaAppChannel::Answer::of(true));
    VivaAppBridge &b = supported();
    awaitTask(b.sessionStarted(10.0));
    b.sessionEnded(true);
    ASSERT_TRUE(timers->isArmed(1500ms));

    awaitTask(b.sessionStarted(5.0));
    EXPECT_FALSE(timers->isArmed(1500ms)) << "the second session cancels the return";
    b.sessionEnded(false, QStringLiteral("Declined"));
    ASSERT_TRUE(timers->fire(1500ms));
    // Gives work that the fired timer started a turn of the event loop before the channel's calls
    // are read.
    QCoreApplication::processEvents();

    EXPECT_EQ(channel->methods(), (QStringList { "foreground", "foreground", "returnToPos" }));
}

// Values of any type become text and null ones are dropped: of the three entries the app gives,
// the number 1250 comes back as "1250" and the null message is left out.
TEST_F(VivaAppBridgeTest, TheAppsAnswerBecomesTextsWithoutEmptyEntries)
{
    channel->answer(QStringLiteral("refund"),
        ScriptedVivaAppChannel::Answer::of(
            QVariantMap { { QStringLiteral("status"), QStringLiteral("success") },
                { QStringLiteral("amount"), 1250 }, { QStringLiteral("message"), QVariant() } }));
    VivaAppRefund refund;
    refund.clientTransactionId = QStringLiteral("r-1");
    refund.amountMinor = 1250;
    refund.orderCode = QStringLiteral("oc-9");

    const auto answer = awaitTask(supported().refund(refund));

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer,
        (QMap<QString, QString> { { QStringLiteral("status"), QStringLiteral("success") },
            { QStringLiteral("amount"), QStringLiteral("1250") } }));
    ASSERT_EQ(channel->calls().size(), 1);
    // The minor amount travels under the key "amount", and as a number: only the answer is turned
    // into texts.
    EXPECT_EQ(channel->calls().first().arguments,
        (QVariantMap { { QStringLiteral("clientTransactionId"), QStringLiteral("r-1") },
            { QStringLiteral("amount"), 1250 },
            { QStringLiteral("orderCode"), QStringLiteral("oc-9") } }));
}

// The first sale sends just its two required arguments. The second adds customerTrns and flattens
// the isv map into top-level arguments, renaming its keys: "amount" becomes isvAmount, so it
// cannot overwrite the sale's own amount, and "client_id" becomes isvClientId.
TEST_F(VivaAppBridgeTest, ASaleCarriesItsOptionalPartsOnlyWhenGiven)
{
    channel->answer(QStringLiteral("sale"),
        ScriptedVivaAppChannel::Answer::of(QVariantMap { { QStringLiteral("status"), "ok" } }));
    VivaAppBridge &b = supported();
    awaitTask(b.sale(appSale()));
    VivaAppSale full = appSale();
    full.customerTrns = QStringLiteral("Order 812");
    full.isv = QMap<QString, QString> { { QStringLiteral("amount"), QStringLiteral("5") },
        { QStringLiteral("client_id"), QStringLiteral("cid") } };
    awaitTask(b.sale(full));

    ASSERT_EQ(channel->calls().size(), 2);
    // A QVariantMap keeps its keys sorted, so this list is alphabetical and not in the order of
    // insertion.
    EXPECT_EQ(channel->calls().first().arguments.keys(),
        (QStringList { "amount", "clientTransactionId" }));
    EXPECT_EQ(channel->calls().last().arguments,
        (QVariantMap { { QStringLiteral("clientTransactionId"), QStringLiteral("ctx-1") },
            { QStringLiteral("amount"), qint64(1250) },
            { QStringLiteral("customerTrns"), QStringLiteral("Order 812") },
            { QStringLiteral("isvAmount"), QStringLiteral("5") },
            { QStringLiteral("isvClientId"), QStringLiteral("cid") } }));
    // One awaitingTap for each sale; the app's "ok" does not announce an ending.
    EXPECT_EQ(phases(),
        (QList<PaymentLifecyclePhase> {
            PaymentLifecyclePhase::awaitingTap, PaymentLifecyclePhase::awaitingTap }));
}

TEST_F(VivaAppBridgeTest, NoAnswerWithinTheLimitOrAFailureIsNone)
{
    testing_support::LogCapture log;
    channel->answer(QStringLiteral("transactionDetails"), ScriptedVivaAppChannel::Answer::hold());
    channel->answer(
        QStringLiteral("appInstalled"), ScriptedVivaAppChannel::Answer::failing("no channel"));
    VivaAppBridge &b = supported();

    // The call runs up to its wait before anyone awaits it, so the 15 s timer is already armed
    // when the next line fires it.
    auto details = b.transactionDetails(QStringLiteral("t-1"));
    ASSERT_TRUE(timers->fire(15s));
    EXPECT_FALSE(awaitTask(std::move(details)).has_value());
    // A failing channel is turned into a plain "not installed" and does not throw to the caller.
    EXPECT_FALSE(awaitTask(b.appInstalled()));
    channel->release(); // a late answer changes nothing
    QCoreApplication::processEvents();

    // Counted after the late answer was released, so exactly one line also shows that the answer
    // added nothing to the log.
    EXPECT_EQ(
        log.linesWith(QStringLiteral("[VivaApp] transactionDetails: no result from Viva")).size(),
        1);
    EXPECT_EQ(log.linesWith(QStringLiteral("[VivaApp] appInstalled failed: no channel")).size(), 1);
}

// The merged stream subscribes to its sources when its first listener arrives and lets go of them
// when the last one leaves, so the sources' listener counts follow its own: 0, then one on each
// source, then 0 again.
TEST(MergedPaymentLifecycleTest, ListensToItsSourcesOnlyWhileItHasAListener)
{
    PaymentLifecycleStream onDevice;
    PaymentLifecycleStream viva;
    // The sources are passed by pointer, so they are declared first and outlive this scope's hold
    // on the merged stream.
    const std::shared_ptr<MergedPaymentLifecycle> merged
        = mergePaymentLifecycles({ &onDevice, &viva });
    EXPECT_EQ(merged->sourceSubscriptions(), 0);
    EXPECT_EQ(onDevice.listenerCount(), 0u);

    QList<PaymentLifecyclePhase> seen;
    auto first = merged->listen([&](const PaymentLifecycleEvent &e) { seen << e.phase; });
    // add() delivers before it returns, so the events can be checked without running the event
    // loop.
    onDevice.add({ PaymentLifecyclePhase::processing, 1.0, std::nullopt, std::nullopt });
    viva.add({ PaymentLifecyclePhase::approved, std::nullopt, std::nullopt, std::nullopt });
    EXPECT_EQ(seen,
        (QList<PaymentLifecyclePhase> {
            PaymentLifecyclePhase::processing, PaymentLifecyclePhase::approved }));
    EXPECT_EQ(merged->sourceSubscriptions(), 2);

    first.cancel();
    EXPECT_EQ(merged->sourceSubscriptions(), 0);
    EXPECT_EQ(onDevice.listenerCount(), 0u);
    EXPECT_EQ(viva.listenerCount(), 0u);

    auto again = merged->listen([&](const PaymentLifecycleEvent &e) { seen << e.phase; });
    viva.add({ PaymentLifecyclePhase::declined, std::nullopt, std::nullopt, std::nullopt });
    // Two events from before the cancel and one after it. A source subscribed twice would have
    // made this more than 3.
    EXPECT_EQ(seen.size(), 3) << "a later first listener subscribes again";
}

} // namespace
