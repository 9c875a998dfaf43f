#pragma once

#include "services/native_payment.h"
#include "services/payment_lifecycle.h"
#include "utils/broadcast_stream.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class CreatePaymentIntentRequest;
class HttpService;
class StripeReaderController;
class StripeService;
class Timers;

namespace platform {
class StripeTerminalClient;
}

// Where an on-device payment runs: whether the payment screen is still shown, and its toasts.
struct NativePaymentContext
{
    std::function<bool()> shown;
    std::function<void(QString)> toast;
};

// What the on-device reader service is given beside the server's services; tests script the
// client and shorten the limits.
struct StripeTerminalOptions
{
    std::shared_ptr<platform::StripeTerminalClient> client; // none: this machine's
    std::shared_ptr<Timers> timers; // none: event-loop timers
    std::function<bool()> loggingEnabled; // the terminal's "enable_logging"
    std::function<std::shared_ptr<StripeReaderController>()> readerController;
    std::chrono::milliseconds retrieveLimit { 30000 };
    std::chrono::milliseconds collectLimit { 90000 };
    std::chrono::milliseconds confirmLimit { 30000 };
};

// The till's own card reader (the on-device route), one per process: sets up the reader client
// with connection tokens from the server, finds a reader, and takes one card payment at a time:
// the server creates the payment intent, the reader collects the card and confirms it. Once the
// confirmation has started, the attempt only ever re-reads that payment. On this machine the
// client never connects, so a payment ends with "No card reader found on this till. ...".
class StripeTerminalService
{
public:
    static constexpr std::chrono::milliseconds kDiscoveryTimeout { 30000 };
    static constexpr std::chrono::milliseconds kPaymentDiscoveryTimeout { 18000 };
    static constexpr std::chrono::milliseconds kDiscoveryCap { 12000 };

    StripeTerminalService(std::shared_ptr<HttpService> http, std::shared_ptr<StripeService> stripe,
        StripeTerminalOptions options = {});
    ~StripeTerminalService();

    PaymentLifecycleStream &paymentLifecycle() { return m_lifecycle; }

    // The confirmed payment, or NativePaymentFailure (staff text) / NativePaymentUnresolved.
    QCoro::Task<ConfirmedNativePayment> payByTerminal(CreatePaymentIntentRequest request,
        NativePaymentContext context, std::shared_ptr<NativePaymentAttempt> attempt);
    // Reports through toasts and the reader controller.
    QCoro::Task<void> discoverAndConnectReader(
        NativePaymentContext context, std::chrono::milliseconds timeout = kDiscoveryTimeout);
    // POST "stripe/connection_tokens"; the secret at data.attributes.secret.
    QCoro::Task<QString> fetchConnectionToken();

private:
    QCoro::Task<ConfirmedNativePayment> collectByTerminal(CreatePaymentIntentRequest request,
        NativePaymentContext context, std::shared_ptr<NativePaymentAttempt> attempt);
    QCoro::Task<ConfirmedNativePayment> chargeOnReader(CreatePaymentIntentRequest request,
        std::shared_ptr<NativePaymentAttempt> attempt, double amount);
    QCoro::Task<ConfirmedNativePayment> resumeCheck(QString clientSecret);
    QCoro::Task<bool> ensurePermissions(NativePaymentContext context);
    bool ensureBluetoothReady() const { return false; }
    void emitLifecycle(PaymentLifecyclePhase phase, std::optional<double> amount,
        std::optional<QString> paymentIntentId = {}, std::optional<QString> declineMessage = {});
    bool loggingOn() const;
    std::shared_ptr<StripeReaderController> controller() const;

    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<StripeService> m_stripe;
    StripeTerminalOptions m_options;
    bool m_discovering = false;
    PaymentLifecycleStream m_lifecycle;
};
