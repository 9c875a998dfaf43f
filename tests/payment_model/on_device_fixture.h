/*
 * Runs the real terminal service against a scripted reader client and the fake back office, so a
 * card payment can go from intent to record without hardware. The constructor sets up the path
 * where everything succeeds: it registers the server's answers, connects a reader, makes the
 * intent known to the client and then builds the service on that client. The server and the client
 * must name the same intent, pi_9, for the two halves to meet. Tests bend the path afterwards by
 * replacing an answer, the known intent or the service.
 */
#pragma once

#include "server/stripe_service.h"
#include "services/stripe_terminal_service.h"

#include "platform/stripe_terminal_client.h"

#include "payment_fixture.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace payment_test::on_device_fixture {

inline const QString kIntentPath = QStringLiteral("/api/v3/stripe/payment_intent");
// The status text may go on after this with the server's reason, so tests compare either the whole
// text or just its start.
inline const QString kNeedsChecking
    = QStringLiteral("The card payment needs checking. Keep this screen open and check the same "
                     "payment before taking another payment.");

// Order 101 paid, carrying the card payment of intent pi_9 (the lost record did reach it).
inline const QByteArray kPaidWithIntent = R"({"data":{"id":"101","type":"order","attributes":{
    "order_id":12,"created_at":"2026-12-14T10:00:00Z","order_status":"toprepare",
    "payment_status":"paid","payment_due":0,"order_type_code":"take_away","sub_total":12.5,
    "total":12.5},"relationships":{"order_payments":{"data":[{"id":"p1","type":"payment"}]}}},
    "included":[{"id":"p1","type":"payment","attributes":{"id":1,"amount":"12.5",
    "remote_charge_id":"pi_9"},"relationships":{}}]})";

// The till's own card reader (a scripted client with reader WP3-1 and intent pi_9 for £12.50)
// against the fake back office: intents, connection tokens, the charge's record and order 101.
class OnDeviceFixture : public PaymentFixture
{
protected:
    OnDeviceFixture()
    {
        server.on("POST", kIntentPath,
            FakeResponse::json(R"({"payment_intent": {"object": "payment_intent", "id": "pi_9",
                "client_secret": "pi_9_secret_Q1"}})"));
        server.on("POST", "/api/v3/stripe/connection_tokens",
            FakeResponse::json(R"({"data": {"attributes": {"secret": "tok_1"}}})"));
        // The answer to the record shows nothing left to pay, which lets the payment complete; the
        // GET below still shows 12.5 due, as if no payment had arrived.
        server.on("POST", kPayments, FakeResponse::json(orderJson(12.5, 0, "toprepare", "paid")));
        server.on("GET", kOrder, FakeResponse::json(orderJson(12.5, 12.5)));
        client->connectReader({ QStringLiteral("WP3-1"), std::nullopt, std::nullopt });
        knowIntent(1250, "gbp");
        StripeTerminalOptions options;
        options.client = client;
        options.timers = timers;
        // Read at each call, so a test can switch logging off after the service has been built.
        options.loggingEnabled = [this] { return loggingOn; };
        service = std::make_shared<StripeTerminalService>(
            sharedHttp(), std::make_shared<StripeService>(sharedHttp()), options);
    }

    // The amount is in minor units: 1250 is £12.50. The id is fixed, so a later call describes the
    // same intent anew, and a test can change what is charged without touching the server's
    // answer.
    void knowIntent(qint64 amount, const char *currency)
    {
        platform::TerminalPaymentIntent intent;
        intent.id = QStringLiteral("pi_9");
        intent.status = QStringLiteral("requires_payment_method");
        intent.amount = amount;
        intent.currency = QString::fromUtf8(currency);
        intent.clientSecret = QStringLiteral("pi_9_secret_Q1");
        client->knowIntent(intent);
    }

    // Initialised here so that it already exists when the constructor body connects the reader and
    // hands the client to the service.
    std::shared_ptr<platform::ScriptedStripeTerminalClient> client
        = std::make_shared<platform::ScriptedStripeTerminalClient>();
    std::shared_ptr<StripeTerminalService> service;
};

} // namespace payment_test::on_device_fixture
