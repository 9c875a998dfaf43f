// A card payment on a reader that the back office drives, from the running order-taking screen:
// one WisePOS reader and, on request, one Viva terminal, both answering as if waiting for the
// card; the sessions' polls and time-outs, and the reader lists' cut-off, run on hand-fired timers.
#pragma once

#include "payment_root_fixture.h"

#include "config/app_config.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace root_test {
namespace payment_screen_test {

// Gives the reader tests a back office that starts with an unpaid order 107 and a payment in
// progress on either kind of reader. SetUp installs these standing answers and hands the sessions
// the timers that the test fires itself. A test then signs in, calls payOnTheReader, replaces the
// answers its case is about and calls poll, which makes the screen act on them. The recorded
// requests are the evidence afterwards, with statusPuts giving the order's moves.
inline const QString kOrderPath = QStringLiteral("/api/v3/orders/107");
inline const QString kReaderPath = QStringLiteral("/api/v3/stripe/terminal_readers/7");
inline const QString kVivaPath = QStringLiteral("/api/v3/viva/terminals/11");

inline const QByteArray kOneWiseposReader = R"({"data": [
    {"id": "7", "type": "terminal_reader", "attributes": {"stripe_reader_id": "tmr_7",
     "label": "Counter reader", "device_type": "bbpos_wisepos_e", "status": "online"}}]})";
// The default, so that a payment goes to the WisePOS reader unless a test swaps in
// kOneVivaTerminal.
inline const QByteArray kNoVivaTerminals
    = R"({"data": [], "meta": {"card_terminal_provider": "stripe"}})";
inline const QByteArray kOneVivaTerminal = R"({"data": [{"id": "11", "attributes": {
    "terminal_id": "16009876", "label": "Front desk"}}],
    "meta": {"card_terminal_provider": "viva"}})";
inline const QByteArray kManagerUser = R"({"data": {"id": "4", "type": "user",
    "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})";

// A WisePOS reader's status for order 107.
inline QByteArray wiseposReaderStatus(const char *action, const char *payment)
{
    // The payment intent keeps the same status whatever is passed in, so a test steers the outcome
    // by `action` and `payment` alone: "succeeded" with "paid" is an approval.
    return QByteArray(R"({"data":{"action":{"status":")") + action
        + R"("},"payment_intent":{"id":"pi_1","status":"requires_payment_method"},)"
        + R"("order":{"id":107,"payment_status":")" + payment + R"("}}})";
}

// Carries session "s1", the same one the sale answer in SetUp hands out. A status with another
// session stands for somebody else's payment on the terminal.
inline QByteArray vivaTerminalStatus(const char *action, const char *payment)
{
    return QByteArray(R"({"data":{"session_id":"s1","action_status":")") + action
        + R"(","order":{"id":"107","payment_status":")" + payment + R"(","payment_due":null}}})";
}

class CardReaderInRoot : public PaymentInRoot
{
protected:
    // A later server.on for the same method and path takes the place of an answer given here, so a
    // test restates only what differs in its case.
    void SetUp() override
    {
        PaymentInRoot::SetUp();
        ReaderSessionTiming timing;
        // The sessions and the fixture share one HandTimers object, so firing readerTimers reaches
        // the timers that the sessions armed.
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
        // A fatal failure inside confirmWith returns from confirmWith only; the macro makes this
        // method stop too instead of waiting for a reader that was never asked.
        ASSERT_NO_FATAL_FAILURE(confirmWith("paymentMethod_3"));
        ASSERT_TRUE(waitUntil([&] { return text("statusMessage") == waiting; }, 10s))
            << text("statusMessage").toStdString();
    }

    // One poll of the reader, answered, and what the answer changed on the screen done.
    void poll(const QString &statusPath)
    {
        // Counted before the timer fires, so that earlier polls cannot satisfy the wait below.
        const qsizetype before = server.requestsTo("GET", statusPath).size();
        ASSERT_TRUE(readerTimers->fire(2s));
        ASSERT_TRUE(
            waitUntil([&] { return server.requestsTo("GET", statusPath).size() > before; }, 5s));
        ASSERT_TRUE(waitUntil([&] { return !requestOpen(statusPath); }, 5s));
        spin();
    }

    // The "order_status" of each PUT to the order, in order.
    QStringList statusPuts() const
    {
        QStringList out;
        for (const testing_support::RecordedRequest &r : server.requestsTo("PUT", kOrderPath)) {
            // A body without an order status adds an empty entry rather than being dropped, so an
            // unexpected PUT still shows up in the comparison.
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

    // Looks the widget up by name whether it is visible or not, so a screen that is merely hidden
    // still counts as open.
    bool screenOpen() const
    {
        return app->findChild<QWidget *>(QStringLiteral("paymentScreen")) != nullptr;
    }

    static inline const QString kWaiting
        = QStringLiteral("Waiting for customer to present card on the reader...");
    std::shared_ptr<testing_support::HandTimers> readerTimers
        = std::make_shared<testing_support::HandTimers>();
};

} // namespace payment_screen_test
} // namespace root_test
