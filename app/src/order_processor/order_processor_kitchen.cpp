// The live order engine's kitchen rule and label rule: orders fired to the kitchen on time, their
// kitchen documents and the documents owed to orders the server put in the kitchen, and labels.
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
