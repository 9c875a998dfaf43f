// The live order engine's work on orders: pushed orders and their confirmation, the
// reconciliation pass, the kitchen rule and the label rule.
#include "order_processor.h"

#include "order_processor/order_processor_reports.h"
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

namespace {

bool on(const std::optional<bool> &setting)
{
    return setting.value_or(false);
}

bool hasStatus(const Order &order, OrderStatus status)
{
    return order.orderStatus && order.orderStatus->known() == status;
}

bool hasType(const Order &order, OrderType type)
{
    return order.orderType && order.orderType->known() == type;
}

QVariant metricTime(const std::optional<QDateTime> &time)
{
    return time ? QVariant(time->toLocalTime().toString(Qt::ISODateWithMs)) : QVariant();
}

} // namespace

template<class Body> QCoro::Task<void> OrderProcessor::gatedWhileAlive(Body body)
{
    const std::weak_ptr<int> alive = m_alive;
    // The gate may hold the work past the engine's end: the body may touch the engine only once
    // it is known to be alive.
    auto guarded = [alive, body]() -> QCoro::Task<void> {
        if (alive.expired()) {
            co_return;
        }
        co_await body();
    };
    co_await m_config->settingsSafety().operation(guarded);
}

QCoro::Task<void> OrderProcessor::handlePushedOrder(Order order)
{
    const std::weak_ptr<int> alive = m_alive;
    auto body = [this, alive, order]() -> QCoro::Task<void> {
        // The lock may have held the order past the engine's end.
        const std::shared_ptr<AsyncLock> lock = m_settingsLock;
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
    std::exception_ptr failure;
    try {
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
    if (alive.expired()) {
        co_return;
    }
    if (!failure) {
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
    if (m_consecutiveFailures > 4) {
        sendWarning(QStringLiteral("Circuit breaker activated - too many consecutive failures (%1)")
                        .arg(m_consecutiveFailures),
            t.get());
        const bool resumed = co_await pause(kBreakerPause);
        if (!resumed) {
            co_return;
        }
        m_consecutiveFailures = 0;
    }
}

void OrderProcessor::announceNewWebOrder()
{
    if (const auto newOrder = m_newOrderFlag ? m_newOrderFlag() : nullptr) {
        newOrder->setHasNewOrder(true);
    }
    const QString sound = QDir(QCoreApplication::applicationDirPath())
                              .filePath(QStringLiteral("data/assets/sounds/ding.wav"));
    if (!platform::NotificationSound::instance().play(sound)) {
        qCWarning(lcOrders).noquote() << QStringLiteral("Could not play the new-order sound");
    }
}

QCoro::Task<void> OrderProcessor::confirmOrder(Order order)
{
    const std::weak_ptr<int> alive = m_alive;
    try {
        std::optional<Order> answer;
        const std::shared_ptr<CacheOrderService> cache = m_cache;
        for (int failures = 0; !answer;) {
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
            ++m_failedConfirmations;
        } else {
            qCInfo(lcOrders).noquote() << QStringLiteral("Successfully confirmed order %1 at %2")
                                              .arg(number(order), utils::LogRecord::utcNow());
        }
    } catch (...) {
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
        throw;
    }
}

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

QCoro::Task<void> OrderProcessor::processOrders()
{
    const std::weak_ptr<int> alive = m_alive;
    auto body = [this, alive]() -> QCoro::Task<void> {
        const std::shared_ptr<TerminalDetails> t = terminal();
        if (m_stopped || !t) {
            co_return;
        }
        if (m_reconcileInFlight && m_reconcileGeneration == m_generation) {
            Pass::Join join { m_reconcileInFlight };
            co_await join;
            co_return;
        }
        auto pass = std::make_shared<Pass>();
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
        if (!alive.expired() && m_reconcileInFlight == pass) {
            m_reconcileInFlight.reset();
        }
        pass->finish();
    };
    co_await gatedWhileAlive(body);
}

QCoro::Task<void> OrderProcessor::reconcileOrders(
    std::shared_ptr<TerminalDetails> t, int generation)
{
    const std::weak_ptr<int> alive = m_alive;
    auto announced = std::make_shared<QSet<QString>>();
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
            IsCurrent isCurrent = [this, alive, generation, announced, id] {
                return !alive.expired() && !m_stopped && m_generation == generation
                    && !announced->contains(id);
            };
            try {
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
        logError(error, LogErrorOptions().withoutReport());
        reportFailure(error, t.get(), {},
            { { QStringLiteral("location"), QStringLiteral("processOrders") },
                { QStringLiteral("error"), errorText(error) },
                { QStringLiteral("terminal"), terminalDocument(t.get()) } });
    }
}

bool OrderProcessor::shouldHoldUnpaidKioskOrder(const Order &order)
{
    const bool kiosk = order.orderSource && order.orderSource->code == QStringLiteral("kiosk");
    const bool paid = order.paymentStatus && order.paymentStatus->known() == PaymentStatus::paid;
    return kiosk && !paid;
}

QCoro::Task<void> OrderProcessor::maybeFireOrderToKitchen(
    Order order, std::shared_ptr<TerminalDetails> t, IsCurrent isCurrent)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<AsyncLock> lock = m_kitchenLock;
    const AsyncLock::Guard held = co_await lock->acquire();
    if (alive.expired() || (isCurrent && !isCurrent())) {
        co_return;
    }
    if (!on(t->kitchenAutoPrint) || !on(t->autoFireWebOrders)) {
        co_return;
    }
    if (!hasStatus(order, OrderStatus::toPrepare) && !hasStatus(order, OrderStatus::inKitchen)) {
        co_return;
    }
    if (!order.kitchenSendTime || order.kitchenSendTime->toLocalTime() >= Clock::instance().now()) {
        co_return;
    }
    if (m_printing->hasBeenPrinted(order.id, PrintType::Kitchen)) {
        co_return;
    }
    if (shouldHoldUnpaidKioskOrder(order)) {
        if (!m_heldKioskOrderIds.contains(order.id)) {
            m_heldKioskOrderIds.insert(order.id);
            utils::LogRecord()
                .order(number(order))
                .with(QStringLiteral("order_source"), orderSourceOf(order))
                .with(QStringLiteral("payment_status"), enumText(order.paymentStatus))
                .with(QStringLiteral("terminal_id"), terminalIdOf(t.get()))
                .info(QStringLiteral("Holding unpaid kiosk order %1 from kitchen until paid")
                          .arg(number(order)));
        }
        co_return;
    }
    m_heldKioskOrderIds.remove(order.id);
    co_await processKitchenOrder(order, t);
}

QCoro::Task<void> OrderProcessor::processKitchenOrder(
    Order order, std::shared_ptr<TerminalDetails> t)
{
    // The processor may be gone when a call comes back (the program closing, a new pairing):
    // nothing of it is touched after that.
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<CacheOrderService> cache = m_cache;
    const std::shared_ptr<PrintManager> printing = m_printing;
    const QString n = number(order);
    try {
        receiptRecord(order, t.get(), QStringLiteral("kitchen"))
            .flag(QStringLiteral("kitchen_enabled"), t->kitchen)
            .now(QStringLiteral("process_time"))
            .info(QStringLiteral("Processing kitchen order %1").arg(n));
        // Owed before the status change: once in the kitchen the order may leave the scheduled
        // tab, and the owed record is then the only road back to its documents.
        QList<PrintType> owed;
        if (on(t->kitchen) && on(t->autoFireWebOrders)
            && !printing->hasBeenPrinted(order.id, PrintType::Kitchen)
            && !m_noKitchenTicketHere.contains(order.id)) {
            owed << PrintType::Kitchen;
        }
        // A slip with no printer chosen here is not owed: it could never be settled.
        if (on(t->dispatchPrinter) && !m_config->dispatchPrinterIp().value_or(QString()).isEmpty()
            && !printing->hasBeenPrinted(order.id, PrintType::Dispatch)) {
            owed << PrintType::Dispatch;
        }
        co_await printing->owe(order.id, owed);
        if (alive.expired()) {
            co_return;
        }
        if (!hasStatus(order, OrderStatus::inKitchen)) {
            UpdateOrderRequest request;
            request.withOrderStatus(OrderStatus::inKitchen);
            try {
                co_await cache->updateOrder(order.id, request);
            } catch (...) {
                // Refused: the order stays to be prepared and the next pass fires it whole.
                // Unanswered: the change may have been made, so the documents stay owed.
                if (callOutcome(std::current_exception()) == CallOutcome::refused) {
                    printing->forgive(order.id);
                }
                throw;
            }
            utils::LogRecord()
                .order(n)
                .with(QStringLiteral("status"), QStringLiteral("inKitchen"))
                .with(QStringLiteral("terminal_id"), terminalIdOf(t.get()))
                .now(QStringLiteral("update_time"))
                .info(QStringLiteral("Updated order %1 to inKitchen status").arg(n));
        }
        if (alive.expired()) {
            co_return;
        }
        co_await printKitchenDocuments(order, t);
    } catch (...) {
        // The next road that reaches the order tries again.
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcOrders).noquote()
            << QStringLiteral("Error firing order %1 to the kitchen: %2").arg(n, errorText(error));
        logError(error);
        reportFailure(error, t.get(), {},
            { { QStringLiteral("location"), QStringLiteral("processKitchenOrder") },
                { QStringLiteral("orderId"), n },
                { QStringLiteral("terminal"), terminalDocument(t.get()) } });
    }
}

QCoro::Task<void> OrderProcessor::printKitchenDocuments(
    Order order, std::shared_ptr<TerminalDetails> t, QList<PrintType> owed)
{
    const std::shared_ptr<PrintManager> printing = m_printing;
    const QString n = number(order);
    const QString terminalId = terminalIdOf(t.get());
    // The status the order had when the firing began.
    const QString status = enumText(order.orderStatus);
    const auto printingRecord = [&](const QString &type) {
        return documentRecord(order, t.get(), type)
            .with(QStringLiteral("print_source"), QStringLiteral("auto"))
            .with(QStringLiteral("platform"), QStringLiteral("non_web"))
            .now(QStringLiteral("print_time"));
    };
    const auto outcome = [&](const QString &type) {
        return documentRecord(order, t.get(), type)
            .with(QStringLiteral("order_status"), status)
            .now(QStringLiteral("print_time"));
    };
    const auto alreadyPrinted = [&](const QString &type) {
        return documentRecord(order, t.get(), type).now(QStringLiteral("check_time"));
    };
    const QString kitchen = QStringLiteral("kitchen");
    // A ticket owed to an order staff sent to the kitchen by hand prints whatever the automatic
    // switches say, as it would have when the send was answered.
    if (on(t->kitchen) && (on(t->autoFireWebOrders) || owed.contains(PrintType::Kitchen))) {
        const std::weak_ptr<int> alive = m_alive;
        if (printing->hasBeenPrinted(order.id, PrintType::Kitchen)) {
            printing->settleIfDone(order.id, PrintType::Kitchen);
            alreadyPrinted(kitchen).warning(
                QStringLiteral("Kitchen receipt already printed for order %1").arg(n));
        } else if (m_noKitchenTicketHere.contains(order.id)) {
            // Its receipt showed nothing to print here: nothing to fetch again.
            printing->settleIfDone(order.id, PrintType::Kitchen);
        } else {
            printingRecord(kitchen).info(
                QStringLiteral("Printing kitchen receipt for order %1").arg(n));
            const bool printed = co_await printing->printReceipt(order.id, PrintType::Kitchen);
            if (!alive.expired() && !printed
                && printing->printedNothingHere(order.id, PrintType::Kitchen)) {
                m_noKitchenTicketHere.insert(order.id);
            }
            printing->settleIfDone(order.id, PrintType::Kitchen);
            if (printed) {
                outcome(kitchen).success(
                    QStringLiteral("Successfully printed kitchen receipt for order %1").arg(n));
            } else {
                outcome(kitchen)
                    .with(QStringLiteral("reason"), QStringLiteral("not_confirmed_complete"))
                    .warning(QStringLiteral("Kitchen dispatch not confirmed complete for order "
                                            "%1; check stations before reprinting")
                                 .arg(n));
            }
        }
    } else {
        utils::LogRecord()
            .order(n)
            .flag(QStringLiteral("kitchen_enabled"), t->kitchen)
            .flag(QStringLiteral("auto_fire_web_orders"), t->autoFireWebOrders)
            .with(QStringLiteral("terminal_id"), terminalId)
            .with(QStringLiteral("skip_reason"),
                QStringLiteral("kitchen_disabled_or_auto_fire_false"))
            .info(QStringLiteral(
                "Kitchen printing disabled or auto_fire_web_orders is false for order %1")
                      .arg(n));
        if (owed.contains(PrintType::Kitchen)) {
            // This terminal prints no kitchen tickets: nothing of it is owed any more.
            printing->settleIfDone(order.id, PrintType::Kitchen);
        }
    }
    const QString dispatch = QStringLiteral("dispatch");
    if (on(t->dispatchPrinter)) {
        if (printing->hasBeenPrinted(order.id, PrintType::Dispatch)) {
            printing->settleIfDone(order.id, PrintType::Dispatch);
            alreadyPrinted(dispatch).warning(
                QStringLiteral("Dispatch receipt already printed for order %1").arg(n));
        } else {
            printingRecord(dispatch).info(
                QStringLiteral("Printing dispatch receipt for order %1").arg(n));
            const bool printed = co_await printing->printReceipt(order.id, PrintType::Dispatch);
            printing->settleIfDone(order.id, PrintType::Dispatch);
            utils::LogRecord record
                = outcome(dispatch).with(QStringLiteral("platform"), QStringLiteral("non_web"));
            if (printed) {
                record.success(
                    QStringLiteral("Successfully printed dispatch receipt for order %1").arg(n));
            } else {
                record.with(QStringLiteral("reason"), QStringLiteral("no_op"))
                    .warning(QStringLiteral("Dispatch receipt not printed for order %1 — "
                                            "dispatch printing enabled but no printer "
                                            "configured or reachable")
                                 .arg(n));
            }
        }
    } else if (owed.contains(PrintType::Dispatch)) {
        // No slip is printed here: nothing of it is owed any more.
        printing->settleIfDone(order.id, PrintType::Dispatch);
    }
}

QCoro::Task<QSet<QString>> OrderProcessor::printOwedDocuments(
    QList<Order> listed, std::shared_ptr<TerminalDetails> t)
{
    QSet<QString> handled;
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<CacheOrderService> cache = m_cache;
    const std::shared_ptr<PrintManager> printing = m_printing;
    for (const TrackReceiptsController::Owed &owed : printing->owed()) {
        const auto found = std::find_if(listed.cbegin(), listed.cend(),
            [&owed](const Order &o) { return o.id == owed.orderId; });
        if (found != listed.cend() && !hasStatus(*found, OrderStatus::inKitchen)) {
            // Still to be prepared: its status change never happened, and its firing comes
            // round with the scheduled tab.
            continue;
        }
        handled.insert(owed.orderId);
        const std::shared_ptr<AsyncLock> lock = m_kitchenLock;
        const AsyncLock::Guard held = co_await lock->acquire();
        if (alive.expired()) {
            co_return handled;
        }
        const QList<TrackReceiptsController::Owed> now = printing->owed();
        if (std::none_of(now.cbegin(), now.cend(),
                [&owed](const auto &entry) { return entry.orderId == owed.orderId; })) {
            continue; // a firing that held the lock printed them meanwhile
        }
        try {
            // Set in the kitchen and gone from the scheduled tab: the copy kept here names the
            // order in the records; the documents are read afresh when printed.
            std::optional<Order> order;
            if (found != listed.cend()) {
                order = *found;
            } else {
                order = co_await cache->getOrder(owed.orderId);
            }
            if (alive.expired()) {
                co_return handled;
            }
            if (!order_status::kitchenHasIt(
                    knownValue(order->orderStatus).value_or(OrderStatus::pending))) {
                // Owed by a change whose answer never came, and the server has not moved the
                // order: the kitchen must not cook it. Still owed; the next pass reads it afresh.
                cache->evictOrder(owed.orderId);
                continue;
            }
            QList<PrintType> types;
            for (const TrackReceiptsController::Owed &entry : now) {
                if (entry.orderId == owed.orderId) {
                    types = entry.types;
                }
            }
            orderRecord(*order, t.get())
                .info(QStringLiteral("Printing the kitchen documents owed to order %1")
                          .arg(number(*order)));
            co_await printKitchenDocuments(*order, t, types);
        } catch (...) {
            // Still owed: the next pass tries again.
            const std::exception_ptr error = std::current_exception();
            qCWarning(lcOrders).noquote()
                << QStringLiteral("Error printing the kitchen documents owed to order %1: %2")
                       .arg(owed.orderId, errorText(error));
            logError(error, LogErrorOptions().withoutToast());
        }
        if (alive.expired()) {
            co_return handled;
        }
    }
    co_return handled;
}

QCoro::Task<void> OrderProcessor::processKitchenOnUpdate(Order order)
{
    auto body = [this, order]() -> QCoro::Task<void> {
        const std::shared_ptr<TerminalDetails> t = terminal();
        if (t) {
            co_await maybeFireOrderToKitchen(order, t);
        }
    };
    try {
        co_await gatedWhileAlive(body);
    } catch (...) {
        logError(std::current_exception());
    }
}

QCoro::Task<void> OrderProcessor::processLabelPrintOnUpdate(Order order)
{
    auto body = [this, order]() -> QCoro::Task<void> {
        const std::shared_ptr<TerminalDetails> t = terminal();
        if (!t || !on(t->labelPrinter)) {
            co_return;
        }
        const bool delivery = hasType(order, OrderType::delivery);
        const bool pickUp
            = hasType(order, OrderType::collection) || hasType(order, OrderType::takeAway);
        if ((!delivery && !pickUp) || !order.cartItems || order.cartItems->isEmpty()) {
            co_return;
        }
        bool ready = (delivery && hasStatus(order, OrderStatus::readyToDispatch))
            || (pickUp && hasStatus(order, OrderStatus::readyToCollect));
        for (const CartItem &item : *order.cartItems) {
            for (const OrderProduct &product : item.orderProducts) {
                ready = ready || product.preparationStatus == PreparationStatus::prepared
                    || product.preparationStatus == PreparationStatus::expoBumped;
            }
        }
        if (!ready || m_printing->hasBeenPrinted(order.id, PrintType::Label)) {
            co_return;
        }
        const std::shared_ptr<PrintManager> printing = m_printing;
        co_await printing->printReceipt(order.id, PrintType::Label);
    };
    try {
        co_await gatedWhileAlive(body);
    } catch (...) {
        logError(std::current_exception());
    }
}

QCoro::Task<void> OrderProcessor::processKitchenOrders()
{
    const std::weak_ptr<int> alive = m_alive;
    auto body = [this, alive]() -> QCoro::Task<void> {
        const std::shared_ptr<TerminalDetails> t = terminal();
        if (!t) {
            co_return;
        }
        if (!on(t->kitchenAutoPrint) || !on(t->autoFireWebOrders)) {
            // Nothing is fired here, but documents owed to orders staff sent to the kitchen by
            // hand, whose answer was lost, still print once a read shows the server has them
            // in the kitchen: each owed order is read afresh.
            const std::shared_ptr<PrintManager> printing = m_printing;
            if (printing && !printing->owed().isEmpty()) {
                co_await printOwedDocuments({}, t);
            }
            co_return;
        }
        const int generation = m_generation;
        auto announced = std::make_shared<QSet<QString>>();
        auto listening = m_cache->orderUpdated().listen(
            [announced](const Order &o) { announced->insert(o.id); });
        try {
            const std::shared_ptr<CacheOrderService> cache = m_cache;
            const QList<Order> orders = co_await cache->getOrdersForReconciliation();
            if (alive.expired()) {
                co_return;
            }
            const QSet<QString> handled = co_await printOwedDocuments(orders, t);
            for (const Order &order : orders) {
                if (alive.expired()) {
                    co_return;
                }
                if (handled.contains(order.id)) {
                    continue;
                }
                const QString id = order.id;
                IsCurrent isCurrent = [this, alive, generation, announced, id] {
                    return !alive.expired() && m_generation == generation
                        && !announced->contains(id);
                };
                co_await maybeFireOrderToKitchen(order, t, isCurrent);
            }
        } catch (const std::exception &e) {
            qCWarning(lcOrders).noquote() << QStringLiteral("Error in _processKitchenOrders: %1")
                                                 .arg(QString::fromUtf8(e.what()));
        }
    };
    co_await gatedWhileAlive(body);
}
