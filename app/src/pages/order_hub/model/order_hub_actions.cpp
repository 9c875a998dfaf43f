// The order hub's status actions: send and advance, pay, fail, prioritise, complete all, and
// the prints that follow a send or a payment.
#include "pages/order_hub/model/order_hub_page_state.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "peripheral/print_manager.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "server/order_service.h"
#include "services/terminal_settings_safety.h"
#include "utils/await_within.h"
#include "utils/log_categories.h"
#include "utils/logging.h"
#include "utils/money.h"

#include <QPointer>
#include <QScopeGuard>

#include <nlohmann/json.hpp>

namespace {

const QString kStatusUnknown = QStringLiteral("Status unknown \u2014 the server did not answer in "
                                              "time. Check the order before trying again.");

bool actionSettled(const Order &order)
{
    const std::optional<PaymentStatus> s = knownValue(order.paymentStatus);
    return s == PaymentStatus::paid || s == PaymentStatus::refunded
        || s == PaymentStatus::partiallyRefunded;
}

bool actionIsCart(const Order &order)
{
    return !order.currentStatus || order.currentStatus->status == OrderStatus::cart;
}

QString actionErrorText(const std::exception_ptr &error)
{
    return humanizeError(error);
}

QVariantMap actionHint(const QString &location, const QString &orderId, const QString &error)
{
    return { { QStringLiteral("location"), location }, { QStringLiteral("orderId"), orderId },
        { QStringLiteral("error"), error } };
}

void logActionError(const std::exception_ptr &error, QVariantMap hint)
{
    utils::logError(error, utils::LogErrorOptions().withHint(std::move(hint)));
}

// A status change nobody waits to hear about: a failure is only logged.
QCoro::Task<void> advanceWithoutHub(
    std::shared_ptr<CacheOrderService> orders, QString orderId, OrderStatus status)
{
    UpdateOrderRequest request;
    request.withOrderStatus(status);
    try {
        co_await orders->updateOrder(std::move(orderId), std::move(request));
    } catch (...) {
        utils::logError(std::current_exception());
    }
}

} // namespace

QCoro::Task<bool> OrderHubPageState::guardShift(QString action)
{
    const QPointer<OrderHubPageState> self(this);
    const bool open = co_await m_ui->requireOpenShift(std::move(action));
    co_return open &&self &&m_mounted;
}

QCoro::Task<bool> OrderHubPageState::guardManager(QString reason)
{
    const QPointer<OrderHubPageState> self(this);
    const bool approved = co_await m_ui->requireManagerAuth(std::move(reason));
    co_return approved &&self &&m_mounted;
}

QCoro::Task<void> OrderHubPageState::primaryAction(Order order)
{
    if (m_isSending) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    m_isSending = true;
    emit changed();
    const auto clear = qScopeGuard([self] {
        if (self) {
            self->m_isSending = false;
            emit self->changed();
        }
    });
    try {
        co_await sendOrder(order);
    } catch (...) {
        // A print failure ends the send; the order itself is as the server has it.
        logActionError(std::current_exception(),
            actionHint(
                QStringLiteral("_sendOrder"), order.id, actionErrorText(std::current_exception())));
    }
    if (!self || !m_mounted) {
        co_return;
    }
    reloadViewedOrder();
    co_await refreshOrderHubData(false);
}

QCoro::Task<void> OrderHubPageState::payAction(Order order)
{
    const QPointer<OrderHubPageState> self(this);
    try {
        co_await payOrder(std::move(order));
    } catch (...) {
        logActionError(std::current_exception(), {});
    }
    if (self && m_mounted) {
        co_await refreshOrderHubData(false);
    }
}

QCoro::Task<void> OrderHubPageState::prioritiseAction(Order order)
{
    const QPointer<OrderHubPageState> self(this);
    co_await prioritiseOrder(std::move(order));
    if (self && m_mounted) {
        reloadViewedOrder();
        co_await refreshOrderHubData(false);
    }
}

QCoro::Task<void> OrderHubPageState::failAction(Order order)
{
    const QPointer<OrderHubPageState> self(this);
    co_await orderFail(order.id);
    if (self && m_mounted) {
        reloadViewedOrder();
        co_await refreshOrderHubData(false);
    }
}

QCoro::Task<void> OrderHubPageState::sendOrder(Order order)
{
    const QPointer<OrderHubPageState> self(this);
    const std::shared_ptr<CacheOrderService> orders = cache();
    if (actionIsCart(order)) {
        const bool shiftOpen = co_await guardShift(QStringLiteral("send_order"));
        if (!shiftOpen) {
            co_return;
        }
        // The order the action was started for, whatever is selected by now.
        bool confirmed = true;
        try {
            co_await orders->confirm(order.id);
        } catch (...) {
            confirmed = false;
            logActionError(std::current_exception(),
                actionHint(QStringLiteral("_sendOrder"), order.id,
                    actionErrorText(std::current_exception())));
        }
        if (!self) {
            co_return;
        }
        co_await printAfterStatusChange(
            order.id, false, true, confirmed ? PrintWhen::always : PrintWhen::noLongerCart);
        co_return;
    }
    if (!order.nextStatus) {
        co_return;
    }
    const OrderStatus next = order.nextStatus->status;
    if (next == OrderStatus::inKitchen) {
        QString failure;
        co_await updateStatus(
            order, OrderStatus::inKitchen, QStringLiteral("_sendOrder"), &failure);
        if (!self) {
            co_return;
        }
        // A refused advance must not send the kitchen an order the server did not move.
        co_await printAfterStatusChange(
            order.id, false, true, failure.isEmpty() ? PrintWhen::always : PrintWhen::kitchenHasIt);
        co_return;
    }
    if (order.currentStatus && order.currentStatus->status == OrderStatus::readyToDispatch) {
        // The assign dialog runs on its own; the primary action does not wait for it.
        runDetached(openAssignForStatus(order));
        co_return;
    }
    if ((next == OrderStatus::delivered || next == OrderStatus::served
            || next == OrderStatus::collected)
        && !actionSettled(order)) {
        try {
            co_await payOrder(order);
        } catch (...) {
            logActionError(std::current_exception(), {});
        }
        if (!self || !m_mounted) {
            co_return;
        }
    }
    QString failure;
    co_await updateStatus(order, next, QStringLiteral("_sendOrder"), &failure);
}

QCoro::Task<void> OrderHubPageState::updateStatus(
    Order order, OrderStatus status, QString location, QString *firstFailure)
{
    UpdateOrderRequest request;
    request.withOrderStatus(status);
    // The change goes on by itself past the limit: a late answer still updates the cache.
    auto failed = std::make_shared<std::exception_ptr>();
    const std::shared_ptr<CacheOrderService> orders = cache();
    auto change
        = [](std::shared_ptr<CacheOrderService> orders, QString id, UpdateOrderRequest request,
              std::shared_ptr<std::exception_ptr> failed) -> QCoro::Task<void> {
        try {
            co_await orders->updateOrder(std::move(id), std::move(request));
        } catch (...) {
            *failed = std::current_exception();
        }
    };
    QCoro::Task<void> changing = change(orders, order.id, request, failed);
    const QPointer<OrderHubPageState> self(this);
    const bool answered
        = co_await utils::awaitWithin(std::move(changing), m_services.statusChangeLimit);
    if (!self) {
        // The hub closed while it waited: there is nobody left to tell.
        if (answered && *failed) {
            logActionError(*failed, actionHint(location, order.id, actionErrorText(*failed)));
        }
        co_return;
    }
    if (!answered) {
        if (firstFailure && firstFailure->isEmpty()) {
            *firstFailure = kStatusUnknown;
        }
        qCWarning(lcOrders).noquote()
            << QStringLiteral("[Order hub] No answer to the status change of order %1 in %2 s")
                   .arg(order.id)
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(
                       m_services.statusChangeLimit)
                            .count());
        invalidateOrder(order.id);
        notify(kStatusUnknown, ScreenNotice::Tone::warning, std::nullopt);
        co_return;
    }
    try {
        if (*failed) {
            std::rethrow_exception(*failed);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString text = actionErrorText(error);
        if (firstFailure && firstFailure->isEmpty()) {
            *firstFailure = text;
        }
        QVariantMap hint = actionHint(location, order.id, text);
        if (location == QStringLiteral("_sendOrder")) {
            hint.insert(QStringLiteral("request"), QString::fromStdString(request.toJson().dump()));
        }
        logActionError(error, std::move(hint));
    }
}

QCoro::Task<void> OrderHubPageState::payOrder(Order order)
{
    if (actionSettled(order) || money::fromDecimal(order.total) == 0) {
        co_return;
    }
    // One payment at a time: a second Pay while one is opening or open is ignored.
    if (m_isPaying || !m_services.paymentDialog) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    m_isPaying = true;
    const auto clear = qScopeGuard([self] {
        if (self) {
            self->m_isPaying = false;
        }
    });
    const bool shiftOpen = co_await guardShift(QStringLiteral("pay_order"));
    if (!shiftOpen) {
        co_return;
    }
    PaymentInfoData info;
    info.noteValues = co_await m_services.orders->getNoteValues();
    info.paymentMethods = co_await m_services.orders->getPaymentMethods();
    if (!self || !m_mounted) {
        co_return;
    }
    auto held = std::make_shared<Order>(order);
    const std::shared_ptr<PaymentDialog> dialog = m_services.paymentDialog;
    PaymentDialog::Callbacks callbacks;
    callbacks.onDiscountApplied = [held](Order updated) { *held = std::move(updated); };
    callbacks.onPaymentComplete = [self, held, dialog](PaymentCompletion done) {
        dialog->close();
        if (!self) {
            if (done.openDrawer) {
                // The hub has gone; the cash taken still opens the drawer.
                done.openDrawer();
            }
            return;
        }
        const bool wasCart = knownValue(held->orderStatus) == OrderStatus::cart;
        // The hub only reacts to the paid order: the kitchen and dispatch copies of a cart it
        // paid; the receipt, the drawer and the payment-complete screen are the payment's end.
        auto after = [](QPointer<OrderHubPageState> page, QString id, bool paidCart, bool print,
                         PaymentCompletion done) -> QCoro::Task<void> {
            if (page && print && paidCart) {
                try {
                    co_await page->printOrderOnStatusUpdate(id, false, true);
                } catch (...) {
                    logActionError(std::current_exception(), {});
                }
            }
            const std::shared_ptr<PaymentEnd> end = page ? page->m_services.paymentEnd : nullptr;
            if (!end) {
                if (done.openDrawer) {
                    done.openDrawer();
                }
                co_return;
            }
            PaymentEndScreen screen;
            screen.showNewOrder = false;
            screen.customerReceipt = print;
            screen.showSuccess = page->m_services.showPaymentSuccess;
            co_await end->finish(std::move(done), std::move(screen));
        };
        const bool print = actionIsCart(done.order);
        self->runDetached(after(self, held->id, wasCart, print, std::move(done)));
    };
    co_await dialog->show(order, std::move(info), std::move(callbacks));
}

QCoro::Task<void> OrderHubPageState::printOrderOnStatusUpdate(
    QString orderId, bool printCustomerReceipt, bool printKitchenAndDispatch)
{
    co_await printAfterStatusChange(
        std::move(orderId), printCustomerReceipt, printKitchenAndDispatch, PrintWhen::always);
}

namespace {

bool kitchenHasIt(const Order &order)
{
    switch (knownValue(order.orderStatus).value_or(OrderStatus::pending)) {
    case OrderStatus::sent:
    case OrderStatus::inKitchen:
    case OrderStatus::readyToCollect:
    case OrderStatus::readyToServe:
    case OrderStatus::readyToDispatch:
    case OrderStatus::onTheWay:
    case OrderStatus::assigned:
    case OrderStatus::arrived:
    case OrderStatus::delivered:
    case OrderStatus::collected:
    case OrderStatus::served:
        return true;
    default:
        return false;
    }
}

} // namespace

QCoro::Task<void> OrderHubPageState::printAfterStatusChange(
    QString orderId, bool printCustomerReceipt, bool printKitchenAndDispatch, PrintWhen when)
{
    if (!m_services.printManager || !m_services.config) {
        co_return;
    }
    const std::shared_ptr<PrintManager> printer = m_services.printManager();
    const std::shared_ptr<OrderService> orders = m_services.orders;
    const std::shared_ptr<TerminalDetails> terminal = m_services.config->terminalDetails();
    auto body = [printer, orders, terminal, orderId, printCustomerReceipt, printKitchenAndDispatch,
                    when]() -> QCoro::Task<void> {
        const Order receipt = co_await orders->getReceipt(orderId);
        if (when == PrintWhen::noLongerCart
            && knownValue(receipt.orderStatus) == OrderStatus::cart) {
            co_return;
        }
        if (when == PrintWhen::kitchenHasIt && !kitchenHasIt(receipt)) {
            co_return;
        }
        if (printKitchenAndDispatch) {
            for (const PrintType type : { PrintType::Dispatch, PrintType::Kitchen }) {
                if (!printer->hasBeenPrinted(orderId, type)) {
                    co_await printer->printReceipt(orderId, type);
                }
            }
        }
        if (printCustomerReceipt && terminal && terminal->customerReceipt.value_or(false)
            && receipt.isWeborder != true
            && !printer->hasBeenPrinted(orderId, PrintType::Customer)) {
            co_await printer->printReceipt(orderId, PrintType::Customer);
        }
    };
    co_await m_services.config->settingsSafety().operation(body);
}

QCoro::Task<void> OrderHubPageState::orderFail(QString orderId)
{
    const QPointer<OrderHubPageState> self(this);
    const bool allowed = co_await guardManager(QStringLiteral("Fail an order"));
    if (!allowed) {
        co_return;
    }
    const bool fail = co_await m_ui->confirmFail(displayNumberFor(orderId));
    if (!fail || !self) {
        co_return;
    }
    UpdateOrderRequest request;
    request.withOrderStatus(OrderStatus::failed);
    try {
        co_await cache()->updateOrder(orderId, request);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString text = actionErrorText(error);
        utils::logError(error,
            utils::LogErrorOptions().withoutToast().withHint(
                actionHint(QStringLiteral("_orderFail"), orderId, text)));
        if (self) {
            notify(text, ScreenNotice::Tone::error);
        }
    }
}

QCoro::Task<void> OrderHubPageState::prioritiseOrder(Order order)
{
    const bool boost = !order.boostedAt.has_value();
    const bool allowed = co_await guardManager(
        boost ? QStringLiteral("Prioritise this order") : QStringLiteral("Remove priority"));
    if (!allowed) {
        co_return;
    }
    UpdateOrderRequest request;
    request.withBoosted(boost);
    try {
        co_await cache()->updateOrder(order.id, request);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        QVariantMap hint
            = actionHint(QStringLiteral("_prioritiseOrder"), order.id, actionErrorText(error));
        hint.insert(QStringLiteral("boost"), boost);
        logActionError(error, std::move(hint));
    }
}

QCoro::Task<void> OrderHubPageState::completeAllOrders()
{
    // One run at a time: a second tap would advance the same orders again from the stored list.
    if (m_isCompletingAll) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    m_isCompletingAll = true;
    emit changed();
    const auto clear = qScopeGuard([self] {
        if (self) {
            self->m_isCompletingAll = false;
            emit self->changed();
        }
    });
    const QList<Order> tabOrders = co_await cache()->getOrders(m_currentTab);
    if (!self || !m_mounted) {
        co_return;
    }
    QList<Order> eligible;
    for (const Order &o : tabOrders) {
        if (actionSettled(o) && o.nextStatus
            && !(o.currentStatus && o.currentStatus->status == OrderStatus::readyToDispatch)) {
            eligible.append(o);
        }
    }
    if (eligible.isEmpty()) {
        co_return;
    }
    std::optional<QString> tabName;
    for (const OrderStatusFilter &f : m_statusFilters) {
        if (f.id == m_currentTab) {
            tabName = f.name;
            break;
        }
    }
    const bool confirmed = co_await m_ui->confirmCompleteAll(eligible, tabOrders, tabName);
    if (!confirmed || !self) {
        co_return;
    }
    co_await bulkAdvance(eligible);
}

QCoro::Task<void> OrderHubPageState::bulkAdvance(QList<Order> orders)
{
    const QPointer<OrderHubPageState> self(this);
    const std::shared_ptr<CacheOrderService> cacheService = cache();
    const OrderStatusFilterId tab = m_currentTab;
    QString firstFailure;
    QStringList numbers;
    for (const Order &order : orders) {
        numbers.append(QString::number(order.orderId));
        if (!order.nextStatus) {
            continue;
        }
        if (self) {
            co_await updateStatus(order, order.nextStatus->status,
                QStringLiteral("_completeAllOrders"), &firstFailure);
        } else {
            // The hub closed during the run (staff went back to the till): every order was
            // confirmed, so the rest still advance.
            co_await advanceWithoutHub(cacheService, order.id, order.nextStatus->status);
        }
    }
    utils::logInfo(QStringLiteral("Bulk completed %1 orders").arg(orders.size()),
        { { QStringLiteral("filter"), EnumCodec<OrderStatusFilterId>::text(tab) },
            { QStringLiteral("count"), QString::number(orders.size()) },
            { QStringLiteral("order_ids"), numbers.join(QStringLiteral(", ")) } });
    if (!self || !m_mounted) {
        co_return;
    }
    if (!firstFailure.isEmpty()) {
        notify(firstFailure, ScreenNotice::Tone::error);
    }
    co_await refreshOrderHubData(true);
}
