// A card payment on a reader that the back office drives, taken from the running order-taking
// screen: the reader is chosen, the cart is moved to awaiting payment, the session's steps are
// shown, and the payment completes, is cancelled, or is closed with a manager's PIN while its
// outcome is unknown. The sessions' polls run on hand-fired timers.
#include "payment_root_fixture.h"

#include "config/app_config.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/manager_pin_dialog_state.h"

#include "platform/crash_report_recorder.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace root_test {
namespace payment_screen_test {

const QString kOrderPath = QStringLiteral("/api/v3/orders/107");
const QString kReaderPath = QStringLiteral("/api/v3/stripe/terminal_readers/7");
const QString kVivaPath = QStringLiteral("/api/v3/viva/terminals/11");

const QByteArray kOneWiseposReader = R"({"data": [
    {"id": "7", "type": "terminal_reader", "attributes": {"stripe_reader_id": "tmr_7",
     "label": "Counter reader", "device_type": "bbpos_wisepos_e", "status": "online"}}]})";
const QByteArray kNoVivaTerminals = R"({"data": [], "meta": {"card_terminal_provider": "stripe"}})";
const QByteArray kOneVivaTerminal = R"({"data": [{"id": "11", "attributes": {
    "terminal_id": "16009876", "label": "Front desk"}}],
    "meta": {"card_terminal_provider": "viva"}})";
const QByteArray kManagerUser = R"({"data": {"id": "4", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";

// A WisePOS reader's status for order 107.
QByteArray wiseposReaderStatus(const char *action, const char *payment)
{
    return QByteArray(R"({"data":{"action":{"status":")") + action
        + R"("},"payment_intent":{"id":"pi_1","status":"requires_payment_method"},)"
        + R"("order":{"id":107,"payment_status":")" + payment + R"("}}})";
}

QByteArray vivaTerminalStatus(const char *action, const char *payment)
{
    return QByteArray(R"({"data":{"session_id":"s1","action_status":")") + action
        + R"(","order":{"id":"107","payment_status":")" + payment + R"(","payment_due":null}}})";
}

class CardReaderInRoot : public PaymentInRoot
{
protected:
    void SetUp() override
    {
        PaymentInRoot::SetUp();
        ReaderSessionTiming timing;
        timing.timers = readerTimers;
        readerTiming = timing;
        server.on("GET", "/api/v3/stripe/terminal_readers", FakeResponse::json(kOneWiseposReader));
        server.on("GET", "/api/v3/viva/terminals", FakeResponse::json(kNoVivaTerminals));
        server.on("PUT", kOrderPath, FakeResponse::json(orderAnswer("unpaid", 12.5)));
        server.on("GET", kOrderPath, FakeResponse::json(orderAnswer("unpaid", 12.5)));
        server.on("POST", kReaderPath + "/collect",
            FakeResponse::json(R"({"data":{"payment_intent_id":"pi_1"}})"));
        server.on("POST", kReaderPath + "/cancel", FakeResponse::json("{}"));
        server.on("GET", kReaderPath + "/status",
            FakeResponse::json(wiseposReaderStatus("in_progress", "unpaid")));
        server.on("POST", kVivaPath + "/sale",
            FakeResponse::json(R"({"data":{"session_id":"s1","action_status":"in_progress"}})"));
        server.on("GET", kVivaPath + "/status",
            FakeResponse::json(vivaTerminalStatus("in_progress", "unpaid")));
        server.on("POST", kVivaPath + "/timing", FakeResponse::json("{}"));
        server.on("POST", kVivaPath + "/cancel", FakeResponse::json("{}"));
    }

    // Pay, the card reader tender, Confirm; returns once the reader waits for the card.
    void payOnTheReader(const QString &waiting = kWaiting)
    {
        openPayment();
        ASSERT_NO_FATAL_FAILURE(confirmWith("paymentMethod_3"));
        ASSERT_TRUE(waitUntil([&] { return text("statusMessage") == waiting; }, 10s))
            << text("statusMessage").toStdString();
    }

    // One poll of the reader, answered.
    void poll(const QString &statusPath)
    {
        const qsizetype before = server.requestsTo("GET", statusPath).size();
        ASSERT_TRUE(readerTimers->fire(2s));
        ASSERT_TRUE(
            waitUntil([&] { return server.requestsTo("GET", statusPath).size() > before; }, 5s));
        spin(20ms);
    }

    // The "order_status" of each PUT to the order, in order.
    QStringList statusPuts() const
    {
        QStringList out;
        for (const testing_support::RecordedRequest &r : server.requestsTo("PUT", kOrderPath)) {
            out << QJsonDocument::fromJson(r.body)["order"]["order_status"].toString();
        }
        return out;
    }

    void waitForCompleteScreen()
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                return text("paymentCompleteTitle") == QStringLiteral("Paid \u00b7 order #812");
            },
            10s))
            << text("statusMessage").toStdString();
    }

    void escape()
    {
        QWidget *shown = app->findChild<QWidget *>(QStringLiteral("paymentScreen"));
        ASSERT_NE(shown, nullptr);
        QTest::keyClick(shown, Qt::Key_Escape);
    }

    bool screenOpen() const
    {
        return app->findChild<QWidget *>(QStringLiteral("paymentScreen")) != nullptr;
    }

    static inline const QString kWaiting
        = QStringLiteral("Waiting for customer to present card on the reader...");
    std::shared_ptr<testing_support::HandTimers> readerTimers
        = std::make_shared<testing_support::HandTimers>();
};

TEST_F(CardReaderInRoot, TheOneWiseposReaderIsChosenAndTakesTheCart)
{
    signedInWithCart();
    payOnTheReader();
    const std::optional<CardReaderSelection> saved
        = services().get<AppConfig>()->cardReaderSelection();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->mode, QStringLiteral("wisepos"));
    EXPECT_EQ(saved->readerId, QStringLiteral("7"));
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" });
    ASSERT_EQ(server.requestsTo("POST", kReaderPath + "/collect").size(), 1);
    EXPECT_EQ(server.requestsTo("POST", kReaderPath + "/collect").first().body,
        QByteArray(R"({"order_id":"107"})"));
    EXPECT_EQ(text("statusTitle"), QStringLiteral("Card reader"));
    screenshot(QStringLiteral("payment_reader_waiting"));

    server.on("GET", kReaderPath + "/status",
        FakeResponse::json(wiseposReaderStatus("succeeded", "paid")));
    server.on("GET", kOrderPath, FakeResponse::json(orderAnswer("paid", 0)));
    poll(kReaderPath + "/status");
    waitForCompleteScreen();

    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", kPayments).isEmpty()) << "the reader's payment stands";
    EXPECT_EQ(text("paymentSuccessTenderedLabel"), QStringLiteral("Paid \u00b7 card reader"));
    EXPECT_TRUE(text("paymentSuccessChange").isEmpty());
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" }) << "never moved back";
}

TEST_F(CardReaderInRoot, AVivaTerminalTakesTheCartAndTimesTheSale)
{
    server.on("GET", "/api/v3/viva/terminals", FakeResponse::json(kOneVivaTerminal));
    signedInWithCart();
    payOnTheReader(QStringLiteral("Waiting for customer to present card on the Viva terminal..."));
    EXPECT_EQ(services().get<AppConfig>()->cardReaderSelection()->mode, QStringLiteral("viva"));
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" });
    ASSERT_EQ(server.requestsTo("POST", kVivaPath + "/sale").size(), 1);

    server.on(
        "GET", kVivaPath + "/status", FakeResponse::json(vivaTerminalStatus("succeeded", "paid")));
    server.on("GET", kOrderPath, FakeResponse::json(orderAnswer("paid", 0)));
    poll(kVivaPath + "/status");
    waitForCompleteScreen();

    EXPECT_EQ(server.requestsTo("POST", kConfirm).size(), 1);
    EXPECT_EQ(text("paymentSuccessTenderedLabel"), QStringLiteral("Paid \u00b7 card reader"));
    ASSERT_TRUE(waitUntil(
        [&] { return server.requestsTo("POST", kVivaPath + "/timing").size() == 1; }, 5s));
    EXPECT_EQ(QJsonDocument::fromJson(server.requestsTo("POST", kVivaPath + "/timing").first().body)
                  .object()
                  .value(QStringLiteral("outcome"))
                  .toString(),
        QStringLiteral("paid"));
}

TEST_F(CardReaderInRoot, ClosingWhileTheReaderWaitsCancelsItFirstAndMovesTheCartBack)
{
    signedInWithCart();
    payOnTheReader();

    escape();
    ASSERT_TRUE(waitUntil([&] { return !screenOpen(); }, 10s))
        << text("statusMessage").toStdString();

    EXPECT_EQ(server.requestsTo("POST", kReaderPath + "/cancel").size(), 1);
    ASSERT_TRUE(waitUntil([&] { return statusPuts().size() == 2; }, 5s));
    EXPECT_EQ(statusPuts(), (QStringList { "unconfirmed_unpaid", "cart" }));
    EXPECT_TRUE(server.requestsTo("POST", kConfirm).isEmpty());
    EXPECT_TRUE(state().cart().has_value()) << "the till keeps its cart";
}

TEST_F(CardReaderInRoot, AnUnconfirmedCancelClosesOnlyWithAManagersPinAndIsReported)
{
    platform::RecordingCrashReportClient recorder;
    platform::CrashReportClient::install(&recorder);
    signedInWithCart();
    payOnTheReader();
    server.on("POST", kReaderPath + "/cancel", FakeResponse::json(R"({"error":"busy"})", 500));
    visible("statusCancel")->press();
    ASSERT_TRUE(waitUntil(
        [&] { return text("statusMessage").startsWith("Cancellation was not confirmed."); }, 10s))
        << text("statusMessage").toStdString();
    EXPECT_EQ(visible("statusRetry"), nullptr) << "no Try again while the outcome is unknown";

    escape();
    ASSERT_TRUE(waitUntil([&] { return app->findChild<ManagerPinDialog *>() != nullptr; }, 5s));
    server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kManagerUser));
    ManagerPinDialog *pin = app->findChild<ManagerPinDialog *>();
    for (const char *digit : { "1", "2", "3", "4" }) {
        pin->state().onDigit(QString::fromUtf8(digit));
    }
    ASSERT_TRUE(waitUntil([&] { return !screenOpen(); }, 10s));

    bool reported = false;
    for (const platform::ReportEvent &e : recorder.events()) {
        reported = reported
            || e.message == QStringLiteral("Card reader payment closed with its outcome unknown");
    }
    platform::CrashReportClient::install(nullptr);
    EXPECT_TRUE(reported);
    spin(50ms);
    EXPECT_EQ(statusPuts(), QStringList { "unconfirmed_unpaid" }) << "it stays awaiting payment";
    EXPECT_TRUE(server.requestsTo("POST", kConfirm).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return !state().cart().has_value(); }, 5s))
        << "the till lets the order go";
}

} // namespace payment_screen_test
} // namespace root_test
