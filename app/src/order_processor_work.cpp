// The live order engine's work on orders: pushed orders and their confirmation, the
// reconciliation pass, the kitchen rule and the label rule.
#include "order_processor.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "main/controller_registry.h"
#include "peripheral/print_manager.h"
#include "platform/notification_sound.h"
#include "server/dto/requests/update_order_request.h"
#include "server/dto/terminal_details.h"
#include "services/terminal_settings_safety.h"
#include "shared/new_order_controller.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QCoreApplication>
#include <QDir>

using namespace std::chrono_literals;
using utils::logError;
using utils::LogErrorOptions;
using utils::logInfo;
using utils::logSuccess;
using utils::logWarning;

namespace {

// A switch the server left unset counts as off.
bool on(const std::optional<bool> &setting)
{
    return setting.value_or(false);
}

QString utcNow()
{
    return Clock::instance().now().toUTC().toString(Qt::ISODateWithMs);
}

QString number(const Order &order)
{
    return QString::number(order.orderId);
}

QString terminalIdOf(const TerminalDetails *t)
{
    return t && t->id ? *t->id : QStringLiteral("unknown");
}

template<class E> QString codeOf(const std::optional<EnumValue<E>> &value)
{
    return value ? value->code() : QStringLiteral("unknown");
}

// An order without a status matches no status, so rules built on this leave it alone.
bool hasStatus(const Order &order, OrderStatus status)
{
    return order.orderStatus && order.orderStatus->known() == status;
}

bool hasType(const Order &order, OrderType type)
{
    return order.orderType && order.orderType->known() == type;
}

QString flag(const std::optional<bool> &value)
{
    return value ? (*value ? QStringLiteral("true") : QStringLiteral("false"))
                 : QStringLiteral("unknown");
}

QVariantMap orderAttributes(const Order &order, const TerminalDetails *t)
{
    return { { QStringLiteral("order_id"), number(order) },
        { QStringLiteral("order_type"), codeOf(order.orderType) },
        { QStringLiteral("terminal_id"), terminalIdOf(t) } };
}

} // namespace

// Runs the work inside the settings gate and, within that, under the settings lock, so pushed
// orders are handled one after another. Failures end here in the log; the caller sees no
// exception.
QCoro::Task<void> OrderProcessor::handlePushedOrder(Order order)
{
    const std::weak_ptr<int> alive = m_alive;
    auto body = [this, order]() -> QCoro::Task<void> {
        // The local pointer keeps the lock object alive while the guard exists. It is declared
        // before the guard and therefore destroyed after it.
        const std::shared_ptr<AsyncLock> lock = m_settingsLock;
        const AsyncLock::Guard held = co_await lock->acquire();
        co_await handlePushedOrderLocked(order);
    };
    try {
        co_await m_config->settingsSafety().operation(body);
    } catch (...) {
        logError(std::current_exception(), LogErrorOptions().withoutReport().withoutToast());
    }
}

// Expects the settings lock to be held by the caller. Takes one pushed copy through the duplicate
// check, the customer receipt and the confirmation, then updates the counters according to how
// that went.
QCoro::Task<void> OrderProcessor::handlePushedOrderLocked(Order order)
{
    const std::weak_ptr<int> alive = m_alive;
    // Holding the pointer for the whole run keeps this terminal valid across the waits, even if
    // the engine's own terminal is replaced meanwhile.
    const std::shared_ptr<TerminalDetails> t = terminal();
    QVariantMap received = orderAttributes(order, t.get());
    received.insert({ { QStringLiteral("received_time"), utcNow() },
        { QStringLiteral("is_web_order"), flag(order.isWeborder) },
        { QStringLiteral("order_status"), codeOf(order.orderStatus) },
        { QStringLiteral("order_source"),
            order.orderSource ? order.orderSource->code : QStringLiteral("unknown") },
        { QStringLiteral("is_duplicate"), m_seen.contains(order) ? "true" : "false" } });
    // Logged before the duplicate check, so skipped repeats leave a trace too, marked by
    // is_duplicate.
    logInfo(QStringLiteral("Received incoming order %1 (%2)").arg(number(order), codeOf(order.orderType)),
        received);
    if (m_seen.contains(order)) {
        QVariantMap skip = orderAttributes(order, t.get());
        skip.insert({ { QStringLiteral("skip_reason"), QStringLiteral("duplicate_order") },
            { QStringLiteral("check_time"), utcNow() } });
        logInfo(QStringLiteral("Skipping duplicate order %1").arg(number(order)), skip);
        co_return;
    }
    // Marked before the slow work starts; the failure path at the end takes the mark off again.
    m_seen.insert(order);
    if (!t) {
        logWarning(
            QStringLiteral("No registered terminal, skipping order processing for order %1")
                .arg(number(order)),
            { { QStringLiteral("order_id"), number(order) },
                { QStringLiteral("order_type"), codeOf(order.orderType) },
                { QStringLiteral("skip_reason"), QStringLiteral("no_registered_terminal") },
                { QStringLiteral("warning_time"), utcNow() } });
        co_return;
    }
    bool failed = false;
    try {
        // The printed check also covers the sound: when the same order is pushed again with a new
        // status after its receipt was printed, staff are not alerted a second time.
        if (order.isWeborder.value_or(false) && m_printing
            && !m_printing->hasBeenPrinted(order.id, PrintType::Customer)) {
            announceNewWebOrder();
            try {
                co_await processCustomerReceipt(order, t);
            } catch (...) {
                // Already shown to staff; the order is still confirmed.
            }
            // The engine may have been destroyed during the wait. From here on members are used,
            // so the weak pointer has to be asked first.
            if (alive.expired()) {
                co_return;
            }
        }
        // Orders in another status, or with none, need no confirmation and go straight to the
        // success count. An exception from the confirmation marks the whole run as failed.
        if (hasStatus(order, OrderStatus::unconfirmed)) {
            co_await confirmOrder(order);
        }
    } catch (...) {
        failed = true;
    }
    if (alive.expired()) {
        co_return;
    }
    // One success ends the streak: after four failures in a row, a processed order puts the count
    // back to 0.
    if (!failed) {
        ++m_totalProcessedOrders;
        m_lastSuccessfulProcessing = Clock::instance().now();
        m_consecutiveFailures = 0;
        QVariantMap done = orderAttributes(order, t.get());
        done.insert({ { QStringLiteral("total_processed"), QString::number(m_totalProcessedOrders) },
            { QStringLiteral("consecutive_failures"), QStringLiteral("0") },
            { QStringLiteral("processing_time"), utcNow() } });
        logSuccess(QStringLiteral("Successfully processed order %1").arg(number(order)), done);
        co_return;
    }
    // Forgotten, so that a later push of the same copy is handled again.
    m_seen.remove(order);
    countFailure();
    // Counts up to 4 pass without a break; 5 is the first to trip it. The pause is awaited with
    // the settings lock still held by the caller, so further pushes and the confirm step of a
    // reconciliation wait until it is over. Afterwards the count starts again from 0.
    if (m_consecutiveFailures > 4) {
        logWarning(QStringLiteral(
            "Circuit breaker activated - too many consecutive failures (%1)")
                       .arg(m_consecutiveFailures));
        // When the pause answers false, the work ends without touching another member.
        if (!co_await pause(kBreakerPause)) {
            co_return;
        }
        m_consecutiveFailures = 0;
    }
}

// Neither part can stop the order: without a registered controller the flag is skipped, and a
// sound that does not play is only logged.
void OrderProcessor::announceNewWebOrder()
{
    if (const auto flag = ControllerRegistry::global().findOrNull<NewOrderController>()) {
        flag->setHasNewOrder(true);
    }
    // Resolved from the program's own folder, so the working directory it was started in does not
    // matter.
    const QString sound = QDir(QCoreApplication::applicationDirPath())
                              .filePath(QStringLiteral("data/assets/sounds/ding.wav"));
    if (!platform::NotificationSound::instance().play(sound)) {
        qCWarning(lcOrders).noquote() << QStringLiteral("Could not play the new-order sound");
    }
}

// Tries the confirmation up to three times and throws the last error if none succeeds. Both
// callers rely on that throw: the push handler then forgets the copy, and the reconciliation
// counts a failure.
QCoro::Task<void> OrderProcessor::confirmOrder(Order order)
{
    const std::weak_ptr<int> alive = m_alive;
    try {
        std::optional<Order> answer;
        // A local owner keeps the service alive through the waits even if the engine lets go of
        // it.
        const std::shared_ptr<CacheOrderService> cache = m_cache;
        for (int failures = 0; !answer;) {
            // The error is carried out of the handler because co_await is not allowed inside a
            // catch block, and the retry has to wait.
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
            // Asked after success and failure alike, since the pause below and the counters belong
            // to the engine.
            if (alive.expired()) {
                co_return;
            }
            // Without an error the answer is set, so continue leads to the loop condition and out
            // of the loop.
            if (!error) {
                continue;
            }
            // The first error makes failures 1 and waits confirmRetryDelay(1), the second makes it
            // 2 and waits confirmRetryDelay(2), and the third is thrown on without another wait.
            if (++failures == 3) {
                std::rethrow_exception(error);
            }
            if (!co_await pause(confirmRetryDelay(failures))) {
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
                                              .arg(number(order), utcNow());
        }
    } catch (...) {
        // With the engine gone its counter must not be touched; the error is just passed on.
        if (alive.expired()) {
            throw;
        }
        ++m_failedConfirmations;
        logError(std::current_exception());
        throw;
    }
}

// Needs a terminal and a print manager, as both are used without a null check; the push handler
// tests for them before calling. Each outcome is logged with the same attributes plus a reason or
// a time.
QCoro::Task<void> OrderProcessor::processCustomerReceipt(
    Order order, std::shared_ptr<TerminalDetails> t)
{
    QVariantMap attributes = { { QStringLiteral("order_id"), number(order) },
        { QStringLiteral("receipt_type"), QStringLiteral("customer") },
        { QStringLiteral("terminal_id"), terminalIdOf(t.get()) },
        { QStringLiteral("is_web_order"), flag(order.isWeborder) },
        { QStringLiteral("customer_receipt_enabled"), flag(t->customerReceipt) },
        { QStringLiteral("auto_fire_web_orders"), flag(t->autoFireWebOrders) },
        { QStringLiteral("order_source"),
            order.orderSource ? order.orderSource->code : QStringLiteral("unknown") },
        { QStringLiteral("order_status"), codeOf(order.orderStatus) } };
    try {
        if (!on(t->customerReceipt)) {
            attributes.insert(QStringLiteral("warning_reason"), QStringLiteral("customer_receipt_disabled"));
            logWarning(QStringLiteral("Customer receipt printing disabled for terminal"), attributes);
            co_return;
        }
        if (m_printing->hasBeenPrinted(order.id, PrintType::Customer)) {
            attributes.insert(QStringLiteral("check_time"), utcNow());
            logWarning(QStringLiteral("Customer receipt already printed"), attributes);
            co_return;
        }
        // An instant print needs three things at once: a web order, automatic firing, and instant
        // printing. If one is off or unset, the receipt is skipped with a log line and no error.
        if (on(order.isWeborder) && on(t->autoFireWebOrders) && on(t->autoPrintWebOrdersInstantly)) {
            // After this wait only locals are used, so the engine may end during the print without
            // harm.
            const std::shared_ptr<PrintManager> printing = m_printing;
            const bool printed = co_await printing->printReceiptFromCachedOrder(order);
            attributes.insert(QStringLiteral("print_time"), utcNow());
            // Only a print the manager confirmed counts as printed; the manager shows the rest.
            if (printed) {
                logSuccess(QStringLiteral("Successfully printed customer receipt %1").arg(number(order)),
                    attributes);
            } else {
                logWarning(QStringLiteral("Customer receipt not printed for order %1").arg(number(order)),
                    attributes);
            }
            co_return;
        }
        attributes.insert(QStringLiteral("skip_reason"), QStringLiteral("conditions_not_met"));
        logInfo(QStringLiteral("Skipping customer receipt for web order - conditions not met"), attributes);
    } catch (...) {
        // Logged here and thrown on; the push handler drops it, so a failed receipt does not hold
        // back the confirmation.
        logError(std::current_exception());
        throw;
    }
}

// Starts a reconciliation pass, or waits for the one already running. Does nothing when the engine
// is stopped or has no terminal.
QCoro::Task<void> OrderProcessor::processOrders()
{
    const std::weak_ptr<int> alive = m_alive;
    auto body = [this, alive]() -> QCoro::Task<void> {
        const std::shared_ptr<TerminalDetails> t = terminal();
        if (m_stopped || !t) {
            co_return;
        }
        // A running pass is joined only if it belongs to the current generation. If it began in
        // generation 3 and the engine is now in 4, it will break off early, so waiting for it
        // would not cover the new state; a fresh pass takes its place.
        if (m_reconcileInFlight && m_reconcileGeneration == m_generation) {
            Pass::Join join { m_reconcileInFlight };
            co_await join;
            co_return;
        }
        auto pass = std::make_shared<Pass>();
        // Recorded before the first wait, so a call that arrives while the pass is suspended finds
        // it and joins.
        m_reconcileInFlight = pass;
        m_reconcileGeneration = m_generation;
        try {
            co_await reconcileOrders(t, m_generation);
        } catch (...) {
            // A pass of a newer generation may have taken the slot meanwhile. Comparing the
            // pointers keeps an old pass from clearing its successor.
            if (!alive.expired() && m_reconcileInFlight == pass) {
                m_reconcileInFlight.reset();
            }
            // Joiners must be released on failure too, or they would stay suspended for good. They
            // learn only that the pass ended; the error goes to the caller that started it.
            pass->finish();
            throw;
        }
        // The slot is cleared before finish(), because waiters resume inside that call. One that
        // asks for orders again must start a new pass, not join the finished one.
        if (!alive.expired() && m_reconcileInFlight == pass) {
            m_reconcileInFlight.reset();
        }
        pass->finish();
    };
    co_await m_config->settingsSafety().operation(body);
}

// Walks the cached orders, confirming the unconfirmed ones and offering each to the kitchen rule.
// The pass breaks off when the engine ends, stops or changes generation. Errors are logged and
// counted here, not thrown to processOrders.
QCoro::Task<void> OrderProcessor::reconcileOrders(std::shared_ptr<TerminalDetails> t, int generation)
{
    const std::weak_ptr<int> alive = m_alive;
    // Collects the ids of orders updated since the pass began. Listening starts before the list is
    // loaded, so a change that arrives during loading is caught as well.
    auto announced = std::make_shared<QSet<QString>>();
    auto listening = CacheOrderService::orderUpdated().listen(
        [announced](const Order &o) { announced->insert(o.id); });
    try {
        const std::shared_ptr<CacheOrderService> cache = m_cache;
        const QList<Order> orders = co_await cache->getOrdersForReconciliation();
        for (const Order &order : orders) {
            // Checked again for each order, since the waits for the previous one leave time for a
            // stop or a new generation.
            if (alive.expired() || m_stopped || m_generation != generation) {
                co_return;
            }
            const QString id = order.id;
            // Tells whether the loaded copy may still be acted on. If an update for order A
            // arrives while an earlier order is being handled, the answer turns false for A and
            // stays true for the others. The weak pointer is tested first, so no member is read
            // once the engine is gone.
            IsCurrent isCurrent = [this, alive, generation, announced, id] {
                return !alive.expired() && !m_stopped && m_generation == generation
                    && !announced->contains(id);
            };
            try {
                // Takes the same lock as the pushed orders, so a push and this pass do not confirm
                // at the same time. The copy is judged after the lock is won, because a push may
                // have changed the order during the wait.
                auto confirmStep = [this, order, isCurrent]() -> QCoro::Task<void> {
                    const std::shared_ptr<AsyncLock> lock = m_settingsLock;
        const AsyncLock::Guard held = co_await lock->acquire();
                    if (isCurrent() && hasStatus(order, OrderStatus::unconfirmed)) {
                        co_await confirmOrder(order);
                    }
                };
                co_await m_config->settingsSafety().operation(confirmStep);
                if (alive.expired() || m_stopped || m_generation != generation) {
                    co_return;
                }
                co_await maybeFireOrderToKitchen(order, t, isCurrent);
                if (alive.expired()) {
                    co_return;
                }
                // Counts an order the pass got through without an error, even when neither step
                // had anything to do.
                ++m_totalProcessedOrders;
            } catch (...) {
                if (alive.expired()) {
                    co_return;
                }
                // One order's failure is logged and counted, and the loop moves on to the next.
                logError(std::current_exception());
                countFailure();
            }
        }
        // A pass that was cut short leaves the last success time and the failure count as they
        // were.
        if (!alive.expired() && !m_stopped && m_generation == generation) {
            m_lastSuccessfulProcessing = Clock::instance().now();
            m_consecutiveFailures = 0;
        }
    } catch (...) {
        if (alive.expired()) {
            co_return;
        }
        // Reached when the list itself could not be loaded, for example; errors of single orders
        // are caught inside the loop.
        countFailure();
        logError(std::current_exception(), LogErrorOptions().withoutReport());
    }
}

// A kiosk order is held unless its payment status is known to be paid, so a missing status holds
// it too. Orders from other sources are not held, paid or not.
bool OrderProcessor::shouldHoldUnpaidKioskOrder(const Order &order)
{
    const bool kiosk = order.orderSource && order.orderSource->code == QStringLiteral("kiosk");
    const bool paid = order.paymentStatus && order.paymentStatus->known() == PaymentStatus::paid;
    return kiosk && !paid;
}

// The one rule for sending an order to the kitchen, shared by updates, the reconciliation and the
// kitchen pass. The lock is held from the checks to the end of printing; otherwise two of these
// roads could both find the order unprinted and print it twice.
QCoro::Task<void> OrderProcessor::maybeFireOrderToKitchen(
    Order order, std::shared_ptr<TerminalDetails> t, IsCurrent isCurrent)
{
    const std::weak_ptr<int> alive = m_alive;
    const std::shared_ptr<AsyncLock> lock = m_kitchenLock;
    const AsyncLock::Guard held = co_await lock->acquire();
    // Judged after the wait for the lock. An empty isCurrent means the caller sets no such
    // condition.
    if (alive.expired() || (isCurrent && !isCurrent())) {
        co_return;
    }
    if (!on(t->kitchenAutoPrint) || !on(t->autoFireWebOrders)) {
        co_return;
    }
    // inKitchen is let through as well, so an order whose status was already moved but whose
    // ticket was not printed gets another chance.
    if (!hasStatus(order, OrderStatus::toPrepare) && !hasStatus(order, OrderStatus::inKitchen)) {
        co_return;
    }
    // An order without a send time is not fired here. The time must lie in the past: with a send
    // time of 12:30:00 the order still waits at exactly 12:30:00 and goes on the first check after
    // it.
    if (!order.kitchenSendTime || order.kitchenSendTime->toLocalTime() >= Clock::instance().now()) {
        co_return;
    }
    if (m_printing->hasBeenPrinted(order.id, PrintType::Kitchen)) {
        co_return;
    }
    if (shouldHoldUnpaidKioskOrder(order)) {
        // The hold is logged once per order; later checks find the id in the set and stay quiet.
        if (!m_heldKioskOrderIds.contains(order.id)) {
            m_heldKioskOrderIds.insert(order.id);
            logInfo(QStringLiteral("Holding unpaid kiosk order %1 from kitchen until paid").arg(number(order)),
                { { QStringLiteral("order_id"), number(order) },
                    { QStringLiteral("order_source"),
                        order.orderSource ? order.orderSource->code : QStringLiteral("unknown") },
                    { QStringLiteral("payment_status"), codeOf(order.paymentStatus) },
                    { QStringLiteral("terminal_id"), terminalIdOf(t.get()) } });
        }
        co_return;
    }
    // Dropped once the order is no longer held, so the set does not keep ids of orders that went
    // on to the kitchen.
    m_heldKioskOrderIds.remove(order.id);
    co_await processKitchenOrder(order, t);
}

// Moves the order to inKitchen, then prints the kitchen and dispatch tickets as the terminal's
// switches allow. It works on local owners of the cache and print manager, so it touches no member
// after a wait. Errors are logged and not passed on.
QCoro::Task<void> OrderProcessor::processKitchenOrder(Order order, std::shared_ptr<TerminalDetails> t)
{
    const std::shared_ptr<CacheOrderService> cache = m_cache;
    const std::shared_ptr<PrintManager> printing = m_printing;
    const QString n = number(order);
    QVariantMap attributes = orderAttributes(order, t.get());
    attributes.insert(QStringLiteral("order_status"), codeOf(order.orderStatus));
    try {
        logInfo(QStringLiteral("Processing kitchen order %1").arg(n), attributes);
        // The status goes first: if the update throws, nothing is printed. If the update succeeds
        // and printing throws, a later copy arrives as inKitchen, skips this step and goes
        // straight to the printing checks.
        if (!hasStatus(order, OrderStatus::inKitchen)) {
            UpdateOrderRequest request;
            request.withOrderStatus(OrderStatus::inKitchen);
            co_await cache->updateOrder(order.id, request);
            logInfo(QStringLiteral("Updated order %1 to inKitchen status").arg(n), attributes);
        }
        if (on(t->kitchen) && on(t->autoFireWebOrders)) {
            if (printing->hasBeenPrinted(order.id, PrintType::Kitchen)) {
                logWarning(QStringLiteral("Kitchen receipt already printed for order %1").arg(n), attributes);
            } else {
                logInfo(QStringLiteral("Printing kitchen receipt for order %1").arg(n), attributes);
                // A false answer is logged and the dispatch ticket is still tried, whereas an
                // exception leaves the whole block and skips it.
                if (co_await printing->printReceipt(order.id, PrintType::Kitchen)) {
                    logSuccess(QStringLiteral("Successfully printed kitchen receipt for order %1").arg(n),
                        attributes);
                } else {
                    logWarning(QStringLiteral("Kitchen dispatch not confirmed complete for order %1; "
                                              "check stations before reprinting")
                                   .arg(n),
                        attributes);
                }
            }
        } else {
            logInfo(QStringLiteral("Kitchen printing disabled or auto_fire_web_orders is false for order %1")
                        .arg(n),
                attributes);
        }
        // Depends on its own switch and printed mark, so it can print where kitchen printing is
        // off.
        if (on(t->dispatchPrinter)) {
            if (printing->hasBeenPrinted(order.id, PrintType::Dispatch)) {
                logWarning(QStringLiteral("Dispatch receipt already printed for order %1").arg(n), attributes);
            } else {
                logInfo(QStringLiteral("Printing dispatch receipt for order %1").arg(n), attributes);
                if (co_await printing->printReceipt(order.id, PrintType::Dispatch)) {
                    logSuccess(QStringLiteral("Successfully printed dispatch receipt for order %1").arg(n),
                        attributes);
                } else {
                    logWarning(QStringLiteral("Dispatch receipt not printed for order %1 — dispatch "
                                              "printing enabled but no printer configured or reachable")
                                   .arg(n),
                        attributes);
                }
            }
        }
    } catch (...) {
        // The next road that reaches the order tries again.
        logError(std::current_exception());
    }
}

// Passes no isCurrent, because the order handed in is itself the update rather than a copy from a
// list loaded earlier. Failures end in the log.
QCoro::Task<void> OrderProcessor::processKitchenOnUpdate(Order order)
{
    auto body = [this, order]() -> QCoro::Task<void> {
        const std::shared_ptr<TerminalDetails> t = terminal();
        if (t) {
            co_await maybeFireOrderToKitchen(order, t);
        }
    };
    try {
        co_await m_config->settingsSafety().operation(body);
    } catch (...) {
        logError(std::current_exception());
    }
}

// Prints a label once a delivery or pick-up order is ready, or as soon as one of its products is.
// Other order types and orders without items get none.
QCoro::Task<void> OrderProcessor::processLabelPrintOnUpdate(Order order)
{
    auto body = [this, order]() -> QCoro::Task<void> {
        const std::shared_ptr<TerminalDetails> t = terminal();
        if (!t || !on(t->labelPrinter)) {
            co_return;
        }
        const bool delivery = hasType(order, OrderType::delivery);
        const bool pickUp = hasType(order, OrderType::collection) || hasType(order, OrderType::takeAway);
        if ((!delivery && !pickUp) || !order.cartItems || order.cartItems->isEmpty()) {
            co_return;
        }
        // The status has to fit the type: a delivery marked readyToCollect is not ready by this
        // test.
        bool ready = (delivery && hasStatus(order, OrderStatus::readyToDispatch))
            || (pickUp && hasStatus(order, OrderStatus::readyToCollect));
        // One finished product is enough: with three products of which one is prepared, the label
        // is due.
        for (const CartItem &item : *order.cartItems) {
            for (const OrderProduct &product : item.orderProducts) {
                ready = ready || product.preparationStatus == PreparationStatus::prepared
                    || product.preparationStatus == PreparationStatus::expoBumped;
            }
        }
        // Later updates of the same order arrive here again; the printed mark keeps them from
        // producing more labels.
        if (!ready || m_printing->hasBeenPrinted(order.id, PrintType::Label)) {
            co_return;
        }
        const std::shared_ptr<PrintManager> printing = m_printing;
        co_await printing->printReceipt(order.id, PrintType::Label);
    };
    try {
        co_await m_config->settingsSafety().operation(body);
    } catch (...) {
        logError(std::current_exception());
    }
}

// Offers the cached orders to the kitchen rule without confirming them. The switches are tested up
// front to spare loading the list when the rule would refuse each order anyway.
QCoro::Task<void> OrderProcessor::processKitchenOrders()
{
    auto body = [this]() -> QCoro::Task<void> {
        const std::weak_ptr<int> alive = m_alive;
        const std::shared_ptr<TerminalDetails> t = terminal();
        if (!t || !on(t->kitchenAutoPrint) || !on(t->autoFireWebOrders)) {
            co_return;
        }
        const int generation = m_generation;
        // As in the reconciliation, listening begins before loading, so an order updated meanwhile
        // is left out instead of fired from an old copy.
        auto announced = std::make_shared<QSet<QString>>();
        auto listening = CacheOrderService::orderUpdated().listen(
            [announced](const Order &o) { announced->insert(o.id); });
        try {
            const std::shared_ptr<CacheOrderService> cache = m_cache;
            const QList<Order> orders = co_await cache->getOrdersForReconciliation();
            for (const Order &order : orders) {
                if (alive.expired()) {
                    co_return;
                }
                const QString id = order.id;
                // After a change of generation the loop still runs on, but this answers false, so
                // the kitchen rule returns without firing the remaining orders.
                IsCurrent isCurrent = [this, alive, generation, announced, id] {
                    return !alive.expired() && m_generation == generation && !announced->contains(id);
                };
                co_await maybeFireOrderToKitchen(order, t, isCurrent);
            }
        } catch (const std::exception &e) {
            qCWarning(lcOrders).noquote() << QStringLiteral("Error in _processKitchenOrders: %1")
                                                 .arg(QString::fromUtf8(e.what()));
        }
    };
    co_await m_config->settingsSafety().operation(body);
}
