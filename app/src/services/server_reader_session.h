#pragma once

#include "server/dto/order.h"
#include "utils/broadcast_stream.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;
class Timers;

// Where a card payment on a server-driven reader is; the payment screen switches on the order.
enum class WiseposPhase {
    collecting,
    waitingForCard,
    cancelling,
    cancellationUncertain,
    succeeded,
    failed,
    cancelled,
};

// One step of a server-driven card payment, for the payment screen.
struct WiseposPaymentEvent
{
    WiseposPhase phase = WiseposPhase::collecting;
    std::optional<QString> message; // none on success
    std::optional<Order> order; // the paid order, only on success
    bool busy = false; // the reader was busy with another payment: offer clear-and-retry
};

// The waits of a reader session; tests shorten them or drive them by hand.
struct ReaderSessionTiming
{
    std::chrono::milliseconds pollInterval { 2000 };
    std::chrono::milliseconds noticeAfter { 90000 };
    std::chrono::milliseconds timeout { 200000 }; // Viva only
    // Viva only: between the reads of the order after another till's sale took the terminal.
    std::chrono::milliseconds takeoverRecheck { 5000 };
    std::shared_ptr<Timers> timers; // none: event-loop timers
    const Clock *clock = nullptr; // none: the process clock
};

// One card payment attempt on a reader the back office drives. The payment screen listens to
// `events` and offers retry, clear-and-retry, cancel and closing (dispose).
class ServerReaderSession
{
public:
    virtual ~ServerReaderSession() = default;

    virtual BroadcastStream<const WiseposPaymentEvent &> &events() = 0;
    virtual QCoro::Task<void> retry() = 0;
    virtual QCoro::Task<void> clearReaderAndRetry() = 0;
    virtual QCoro::Task<void> cancel() = 0;
    virtual void dispose() = 0;
};

namespace reader_session {
// How a failed start request (sale, collect) ended.
enum class StartFailure {
    refused, // the server answered and said no: safe to try again
    busy, // refused with 409: the reader is busy with another payment
    unknown, // lost, reset, timed out or answered 5xx: the reader may have started it
    other, // not an HTTP failure
};
StartFailure classify(std::exception_ptr error);
// The staff sentence of an HTTP failure, or the error's text.
QString messageOf(std::exception_ptr error);
// The order is paid, or its balance has fallen by at least the leg since `amountDue`.
bool orderSettles(const Order &order, std::optional<MinorUnits> legAmount, MinorUnits amountDue);
} // namespace reader_session
