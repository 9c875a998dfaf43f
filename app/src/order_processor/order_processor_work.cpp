// The live order engine's work on orders: pushed orders and their confirmation and the
// reconciliation pass (the kitchen rule and the label rule are in order_processor_kitchen.cpp).
#include "order_processor.h"

#include "order_processor/order_processor_reports.h"
#include "order_processor/order_work_shared.h"
#include "order_processor/reconcile_pass.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "peripheral/print_manager.h"
#include "platform/notification_sound.h"
#include "server/app_http_exception.h"
#include "server/dto/requests/update_order_request.h"
#include "server/dto/terminal_details.h"
#include "services/terminal_settings_safety.h"
#include "shared/new_order_controller.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QCoreApplication>
#include <QDir>

#include <coroutine>
#include <vector>

using namespace std::chrono_literals;
using utils::logError;
using utils::LogErrorOptions;

using namespace order_reports;

using namespace order_work;

namespace {

// Gives an empty QVariant while no order has succeeded yet, otherwise local time in ISO form with
// milliseconds.
QVariant metricTime(const std::optional<QDateTime> &time)
{
    return time ? QVariant(time->toLocalTime().toString(Qt::ISODateWithMs)) : QVariant();
}

} // namespace

// Runs one pushed order behind the gate and the settings lock. The order is taken by value because
// the coroutine can outlast its caller's copy. Whatever still escapes is logged and swallowed
// here, so the caller sees no exception.
QCoro::Task<void> OrderProcessor::handlePushedOrder(Order order)
{
    const std::weak_ptr<int> alive = m_alive;
    auto body = [this, alive, order]() -> QCoro::Task<void> {
        // The lock may have held the order past the engine's end.
        const std::shared_ptr<AsyncLock> lock = m_settingsLock;
        // The guard is held until the order is fully handled, so pushes go one at a time and
        // cannot overlap the confirm step of reconcileOrders, which takes the same lock. The local
        // shared_ptr keeps the lock itself in existence if the engine ends meanwhile.
        const AsyncLock::Guard held = co_await lock->acquire();
        if (alive.expired()) {
            co_return;
        }
        co_await handlePushedOrderLocked(order);
    };
    try {
        co_await gatedWhileAlive(body);
    } catch (...) {
        logError(std::current_exception(), LogErrorOptions().withoutReport().withoutToast());
    }
}

// Must be called with m_settingsLock held. The order passes through the duplicate check, the
// customer receipt and the confirmation, and then the counters are settled. A failed receipt does
// not stop the confirmation; only an error that reaches the outer catch makes the order count as
// failed.
QCoro::Task<void> OrderProcessor::handlePushedOrderLocked(Order order)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<TerminalDetails> t = terminal();
    const QString n = number(order);
    orderRecord(order, t.get())
        .now(QStringLiteral("received_time"))
        .flag(QStringLiteral("is_web_order"), order.isWeborder)
        .with(QStringLiteral("order_status"), enumText(order.orderStatus))
        .with(QStringLiteral("order_source"), orderSourceOf(order))
        .flag(QStringLiteral("is_duplicate"), m_seen.contains(order))
        .info(QStringLiteral("Received incoming order %1 (%2)").arg(n, enumText(order.orderType)));
    if (m_seen.contains(order)) {
        orderRecord(order, t.get())
            .with(QStringLiteral("skip_reason"), QStringLiteral("duplicate_order"))
            .now(QStringLiteral("check_time"))
            .info(QStringLiteral("Skipping duplicate order %1").arg(n));
        co_return;
    }
    // Remembered before the first co_await; the failure path below takes it out again.
    m_seen.insert(order);
    if (!t) {
        orderRecord(order, nullptr)
            .without(QStringLiteral("terminal_id"))
            .with(QStringLiteral("skip_reason"), QStringLiteral("no_registered_terminal"))
            .now(QStringLiteral("warning_time"))
            .warning(
                QStringLiteral("No registered terminal, skipping order processing for order %1")
                    .arg(n));
        co_return;
    }
    // The error is carried out of the handler in this variable because C++ forbids co_await inside
    // a catch block, and the failure path below has to await a pause.
    std::exception_ptr failure;
    try {
        // The alarm and the receipt apply only while the customer receipt is unprinted. A later
        // copy of the same order, pushed after printing, goes straight to the confirmation check.
        if (order.isWeborder.value_or(false) && m_printing
            && !m_printing->hasBeenPrinted(order.id, PrintType::Customer)) {
            // Each status of the order is pushed as a new copy; staff hear of the order once.
            if (!m_alarmedOrderIds.contains(order.id)) {
                m_alarmedOrderIds.insert(order.id);
                announceNewWebOrder();
            }
            try {
                co_await processCustomerReceipt(order, t);
            } catch (...) {
                // Already shown to staff; the order is still confirmed.
                const std::exception_ptr error = std::current_exception();
                qCWarning(lcOrders).noquote()
                    << QStringLiteral("Customer receipt of order %1 failed: %2")
                           .arg(n, errorText(error));
                reportFailure(error, t.get());
            }
            if (alive.expired()) {
                co_return;
            }
        }
        if (hasStatus(order, OrderStatus::unconfirmed)) {
            co_await confirmOrder(order);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Needed even when nothing failed: confirmOrder returns normally when the engine has ended,
    // and the counters below belong to the engine.
    if (alive.expired()) {
        co_return;
    }
    if (!failure) {
        // Success here means that no confirmation error was thrown. An order that needed neither a
        // receipt nor a confirmation counts too, and so does one whose receipt failed.
        ++m_totalProcessedOrders;
        m_lastSuccessfulProcessing = Clock::instance().now();
        m_consecutiveFailures = 0;
        orderRecord(order, t.get())
            .with(QStringLiteral("total_processed"), QString::number(m_totalProcessedOrders))
            .with(QStringLiteral("consecutive_failures"), QStringLiteral("0"))
            .now(QStringLiteral("processing_time"))
            .success(QStringLiteral("Successfully processed order %1").arg(n));
        co_return;
    }
    // Forgotten, so that a later push of the same copy is handled again.
    m_seen.remove(order);
    countFailure();
    qCWarning(lcOrders).noquote()
        << QStringLiteral("Error processing order %1: %2").arg(n, errorText(failure));
    platform::ReportScope scope;
    scope.tags = { { QStringLiteral("order_id"), n },
        { QStringLiteral("terminal_id"), terminalIdOf(t.get()) } };
    scope.contexts.insert(QStringLiteral("order_processing"),
        { { QStringLiteral("location"), QStringLiteral("websocket_order_handler") },
            { QStringLiteral("order_id"), n },
            { QStringLiteral("order_type"), enumText(order.orderType) },
            { QStringLiteral("consecutive_failures"), m_consecutiveFailures },
            { QStringLiteral("total_processed_orders"), m_totalProcessedOrders },
            { QStringLiteral("last_successful_processing"),
                metricTime(m_lastSuccessfulProcessing) } });
    reportFailure(failure, t.get(), std::move(scope));
    // A count of 4 passes and 5 is the first to trip the breaker. The pause runs while the caller
    // still holds m_settingsLock, so further pushes and the confirm steps of a reconciliation wait
    // it out as well. The counter is shared with reconcileOrders, whose failures also lead up to
    // this limit.
    if (m_consecutiveFailures > 4) {
        sendWarning(QStringLiteral("Circuit breaker activated - too many consecutive failures (%1)")
                        .arg(m_consecutiveFailures),
            t.get());
        const bool resumed = co_await pause(kBreakerPause);
        // A pause that did not run its course ends the work at once, without touching the engine's
        // members again.
        if (!resumed) {
            co_return;
        }
        // Starts the count afresh after the pause; otherwise the very next failure would trip the
        // breaker again.
        m_consecutiveFailures = 0;
    }
}

void OrderProcessor::announceNewWebOrder()
{
    // Both the callback and the controller it returns may be absent. Then only the flag is left
    // out, and the sound is still played.
    if (const auto newOrder = m_newOrderFlag ? m_newOrderFlag() : nullptr) {
        newOrder->setHasNewOrder(true);
    }
    // Resolved from the program's own directory, so the sound is found whatever the working
    // directory is.
    const QString sound = QDir(QCoreApplication::applicationDirPath())
                              .filePath(QStringLiteral("data/assets/sounds/ding.wav"));
    if (!platform::NotificationSound::instance().play(sound)) {
        qCWarning(lcOrders).noquote() << QStringLiteral("Could not play the new-order sound");
    }
}

// Asks the server to confirm the order, with up to three attempts and a pause after each of the
// first two failures. The third failure is counted, reported and thrown to the caller. It returns
// quietly if the engine ends or a pause is cut short, so a normal return does not prove that the
// order was confirmed.
QCoro::Task<void> OrderProcessor::confirmOrder(Order order)
{
    const std::weak_ptr<int> alive = m_alive;
    try {
        std::optional<Order> answer;
        const std::shared_ptr<CacheOrderService> cache = m_cache;
        // Failures 1 and 2 each wait for confirmRetryDelay of that number, and failure 3 rethrows
        // without waiting. An attempt without an error has filled the answer, so its continue ends
        // the loop.
        for (int failures = 0; !answer;) {
            // Kept outside the handlers because the retry pause is a co_await, which a catch block
            // cannot contain. The text stays empty for an exception not derived from
            // std::exception.
            std::exception_ptr error;
            QString text;
            try {
                answer = co_await cache->confirm(order.id);
            } catch (const std::exception &e) {
                error = std::current_exception();
                text = QString::fromUtf8(e.what());
            } catch (...) {
                error = std::current_exception();
            }
            if (alive.expired()) {
                co_return;
            }
            if (!error) {
                continue;
            }
            if (++failures == 3) {
                std::rethrow_exception(error);
            }
            const bool resumed = co_await pause(confirmRetryDelay(failures));
            if (!resumed) {
                co_return;
            }
            qCInfo(lcOrders).noquote()
                << QStringLiteral("Retry attempt %1 after error: %2").arg(failures).arg(text);
        }
        if (alive.expired()) {
            co_return;
        }
        // Judged by the server's answer, not by a cached copy that may be older.
        if (hasStatus(*answer, OrderStatus::unconfirmed)) {
            qCWarning(lcOrders).noquote()
                << QStringLiteral("Warning: Order %1 still unconfirmed after confirmation attempt")
                       .arg(number(order));
            // An answer that leaves the order unconfirmed is counted but not thrown, so there is
            // no retry here and the callers treat the order as processed.
            ++m_failedConfirmations;
        } else {
            qCInfo(lcOrders).noquote() << QStringLiteral("Successfully confirmed order %1 at %2")
                                              .arg(number(order), utils::LogRecord::utcNow());
        }
    } catch (...) {
        // With the engine gone its counters and terminal must not be read, so the error is passed
        // on untouched.
        if (alive.expired()) {
            throw;
        }
        const std::exception_ptr error = std::current_exception();
        ++m_failedConfirmations;
        qCWarning(lcOrders).noquote() << QStringLiteral("Failed to confirm order %1: %2")
                                             .arg(number(order), errorText(error));
        logError(error);
        reportFailure(error, terminal().get(), {},
            { { QStringLiteral("location"), QStringLiteral("confirmOrder") },
                { QStringLiteral("orderId"), number(order) } });
        // The callers depend on this throw: handlePushedOrderLocked forgets the copy so that it
        // can be handled again, and reconcileOrders counts the failure and moves on to the next
        // order.
        throw;
    }
}

// Prints the customer receipt of a web order when the terminal has customer receipts, automatic
// firing and instant printing all switched on. Each outcome closes the one record opened at the
// top. Errors are reported with the receipt's details and rethrown; the caller logs them and still
// confirms the order.
QCoro::Task<void> OrderProcessor::processCustomerReceipt(
    Order order, std::shared_ptr<TerminalDetails> t)
{
    const QString receiptType = QStringLiteral("customer");
    utils::LogRecord record = receiptRecord(order, t.get(), receiptType);
    try {
        if (!on(t->customerReceipt)) {
            record
                .with(QStringLiteral("warning_reason"), QStringLiteral("customer_receipt_disabled"))
                .now(QStringLiteral("warning_time"))
                .warning(QStringLiteral("Customer receipt printing disabled for terminal"));
            co_return;
        }
        if (m_printing->hasBeenPrinted(order.id, PrintType::Customer)) {
            record.now(QStringLiteral("check_time"))
                .warning(QStringLiteral("Customer receipt already printed"));
            co_return;
        }
        if (on(order.isWeborder) && on(t->autoFireWebOrders)
            && on(t->autoPrintWebOrdersInstantly)) {
            // The local copy keeps the print manager in existence during the await. After it only
            // locals are used, so no check that the engine is still there is needed.
            const std::shared_ptr<PrintManager> printing = m_printing;
            const bool printed = co_await printing->printReceiptFromCachedOrder(order);
            record.now(QStringLiteral("print_time"));
            // Only a print the manager confirmed counts as printed; the manager shows the rest
            // to staff and leaves it to be printed again.
            if (printed) {
                record.success(
                    QStringLiteral("Successfully printed customer receipt %1").arg(number(order)));
            } else {
                record.with(QStringLiteral("reason"), QStringLiteral("not_confirmed_complete"))
                    .warning(QStringLiteral("Customer receipt not printed for order %1")
                                 .arg(number(order)));
            }
            co_return;
        }
        record.with(QStringLiteral("skip_reason"), QStringLiteral("conditions_not_met"))
            .info(QStringLiteral("Skipping customer receipt for web order - conditions not met"));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logError(error);
        platform::ReportScope scope;
        scope.tags = { { QStringLiteral("order_id"), number(order) },
            { QStringLiteral("receipt_type"), receiptType } };
        // Built anew, since the record above may already carry fields of the attempt. The two
        // fields removed here are covered by the receipt_type tag and the terminal context.
        const utils::LogRecord receipt
            = receiptRecord(order, t.get(), receiptType)
                  .without(QStringLiteral("receipt_type"))
                  .without(QStringLiteral("terminal_id"))
                  .with(QStringLiteral("location"), QStringLiteral("processCustomerReceipt"));
        scope.contexts.insert(QStringLiteral("receipt"), receipt.attributes());
        scope.contexts.insert(QStringLiteral("terminal"), terminalDocument(t.get()));
        reportFailure(error, t.get(), std::move(scope));
        throw;
    }
}

// Starts a reconciliation pass, or joins the one already running, so that overlapping calls in one
// generation share a single pass.
QCoro::Task<void> OrderProcessor::processOrders()
{
    const std::weak_ptr<int> alive = m_alive;
    auto body = [this, alive]() -> QCoro::Task<void> {
        const std::shared_ptr<TerminalDetails> t = terminal();
        if (m_stopped || !t) {
            co_return;
        }
        // A pass left over from an earlier generation is not joined. A new one takes its place,
        // and the old one stops at its next generation check.
        if (m_reconcileInFlight && m_reconcileGeneration == m_generation) {
            Pass::Join join { m_reconcileInFlight };
            co_await join;
            co_return;
        }
        auto pass = std::make_shared<Pass>();
        // Stored before the first co_await, so a call arriving while the pass is suspended finds
        // it.
        m_reconcileInFlight = pass;
        m_reconcileGeneration = m_generation;
        try {
            co_await reconcileOrders(t, m_generation);
        } catch (...) {
            if (!alive.expired() && m_reconcileInFlight == pass) {
                m_reconcileInFlight.reset();
            }
            pass->finish();
            throw;
        }
        // A newer generation may have put its own pass here meanwhile, and that one must stay. The
        // slot is cleared before finish() so that a woken caller does not find a completed pass.
        // finish() is called on the error path too, and even if the engine is gone, because joined
        // callers wait for it.
        if (!alive.expired() && m_reconcileInFlight == pass) {
            m_reconcileInFlight.reset();
        }
        pass->finish();
    };
    co_await gatedWhileAlive(body);
}

// Goes through the listed orders one by one, confirming those still unconfirmed and then offering
// each to the kitchen rule. An error in one order is reported and counted, and the pass goes on.
// The pass stops early when the engine ends, is stopped or moves to another generation.
QCoro::Task<void> OrderProcessor::reconcileOrders(
    std::shared_ptr<TerminalDetails> t, int generation)
{
    const std::weak_ptr<int> alive = m_alive;
    auto announced = std::make_shared<QSet<QString>>();
    // Listening starts before the list is read, so an update that arrives during the read also
    // marks that order's listed copy as outdated. The set is shared because the listener writes it
    // and the checks below read it.
    auto listening
        = m_cache->orderUpdated().listen([announced](const Order &o) { announced->insert(o.id); });
    try {
        const std::shared_ptr<CacheOrderService> cache = m_cache;
        const QList<Order> orders = co_await cache->getOrdersForReconciliation();
        for (const Order &order : orders) {
            if (alive.expired() || m_stopped || m_generation != generation) {
                co_return;
            }
            const QString id = order.id;
            // Evaluated later, after waiting for a lock, when the listed copy may no longer hold.
            // The alive test comes first because the other tests read members of the engine.
            IsCurrent isCurrent = [this, alive, generation, announced, id] {
                return !alive.expired() && !m_stopped && m_generation == generation
                    && !announced->contains(id);
            };
            try {
                // The settings lock is held for this step only, so a pushed order can get in
                // before the kitchen rule, which waits on its own lock. The lambda is a named
                // local because a coroutine reads its captures from the closure, which has to last
                // until the await ends.
                auto confirmStep = [this, order, isCurrent]() -> QCoro::Task<void> {
                    const std::shared_ptr<AsyncLock> lock = m_settingsLock;
                    const AsyncLock::Guard held = co_await lock->acquire();
                    if (isCurrent() && hasStatus(order, OrderStatus::unconfirmed)) {
                        co_await confirmOrder(order);
                    }
                };
                co_await gatedWhileAlive(confirmStep);
                if (alive.expired() || m_stopped || m_generation != generation) {
                    co_return;
                }
                co_await maybeFireOrderToKitchen(order, t, isCurrent);
                if (alive.expired()) {
                    co_return;
                }
                ++m_totalProcessedOrders;
            } catch (...) {
                if (alive.expired()) {
                    co_return;
                }
                const std::exception_ptr error = std::current_exception();
                logError(error);
                reportFailure(error, t.get(), {},
                    { { QStringLiteral("location"), QStringLiteral("processOrder") },
                        { QStringLiteral("orderId"), number(order) },
                        { QStringLiteral("terminal"), terminalDocument(t.get()) } });
                countFailure();
            }
        }
        // A pass cut short does not get to move the time of the last success.
        if (!alive.expired() && !m_stopped && m_generation == generation) {
            m_lastSuccessfulProcessing = Clock::instance().now();
            m_consecutiveFailures = 0;
        }
    } catch (...) {
        if (alive.expired()) {
            co_return;
        }
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcOrders).noquote()
            << QStringLiteral("Error in _processOrders: %1").arg(errorText(error));
        countFailure();
        // Logged without a report because reportFailure sends it just below, subject to the
        // terminal's logging switch.
        logError(error, LogErrorOptions().withoutReport());
        reportFailure(error, t.get(), {},
            { { QStringLiteral("location"), QStringLiteral("processOrders") },
                { QStringLiteral("error"), errorText(error) },
                { QStringLiteral("terminal"), terminalDocument(t.get()) } });
    }
}
