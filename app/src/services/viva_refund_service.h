#pragma once

#include "utils/money.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class Timers;
class VivaAppBridge;
class VivaPendingAppSale;
class VivaRefundStart;
class VivaTerminalService;

enum class VivaRefundOutcome {
    refunded, // the card was refunded
    declined, // the terminal or the card declined it
    cancelled, // cancelled on the terminal or from the till
    unknown, // the till could not learn the outcome: the card may or may not have been refunded
};

// How one card refund on a Viva terminal ended, with the text staff see (none when refunded).
struct VivaRefundResult
{
    VivaRefundOutcome outcome = VivaRefundOutcome::unknown;
    std::optional<QString> message;

    bool operator==(const VivaRefundResult &) const = default;

    static inline const QString kDeclined = QStringLiteral("The card refund was declined.");
    static inline const QString kCancelled = QStringLiteral("The card refund was cancelled.");
    static inline const QString kNoResponse = QStringLiteral("No response from the Viva terminal.");
    static inline const QString kOtherSession
        = QStringLiteral("The terminal was used for another payment.");
    static inline const QString kNoAppAnswer = QStringLiteral(
        "No answer from Viva's app. Check the payment on Viva before trying again.");
    static inline const QString kAppNotReported
        = QStringLiteral("We couldn't confirm the refund. Check the network, then check the "
                         "order before trying again.");
    static inline const QString kScreenClosed
        = QStringLiteral("The refund screen was closed before the terminal answered.");
};

// What the refund waits on besides the terminal: the pending-app mark, timers and the clock.
struct VivaRefundServiceExtras
{
    std::shared_ptr<VivaPendingAppSale> pending; // none: the mark is not kept
    std::shared_ptr<Timers> timers; // none: event-loop timers
    const Clock *clock = nullptr; // none: the process clock
};

// Card refunds on Viva terminals through the back office: the server starts the refund on the
// terminal, the till polls the terminal's status every interval until a final status for this
// refund or the deadline. Keeps no state between calls.
class VivaRefundService
{
public:
    VivaRefundService(std::shared_ptr<VivaTerminalService> terminals,
        std::chrono::milliseconds pollInterval, std::chrono::milliseconds deadline,
        std::shared_ptr<VivaAppBridge> bridge, VivaRefundServiceExtras extras = {});

    std::chrono::milliseconds pollInterval() const { return m_pollInterval; }
    std::chrono::milliseconds deadline() const { return m_deadline; }
    // The timers the waits sleep on between polls; none: event-loop timers.
    void setTimers(std::shared_ptr<Timers> timers);

    // Asks the server to start the refund of `amount` (either sign; sent as a refund). Fails as
    // the start request fails; the PIN goes into the request body only.
    QCoro::Task<VivaRefundStart> start(QString orderId, std::optional<QString> chargeId,
        qint64 paymentMethodId, QString userPin, MinorUnits amount);
    // The refund's outcome; never fails: every way of not knowing it is `unknown`.
    QCoro::Task<VivaRefundResult> waitForResult(VivaRefundStart start);
    // Asks the terminal to cancel its current action; failures reach the caller.
    QCoro::Task<void> cancel(VivaRefundStart start);

private:
    std::shared_ptr<VivaTerminalService> m_terminals;
    std::chrono::milliseconds m_pollInterval;
    std::chrono::milliseconds m_deadline;
    std::shared_ptr<VivaAppBridge> m_bridge;
    VivaRefundServiceExtras m_extras;
};
