// The order hub's status actions: send and advance, pay, fail, prioritise, complete all, and
// the prints that follow a send or a payment.
#include "pages/order_hub/model/order_hub_page_state.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "peripheral/print_manager.h"
#include "peripheral/track_receipts_controller.h"
#include "server/app_http_exception.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "server/order_service.h"
#include "services/terminal_settings_safety.h"
#include "utils/await_within.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"
#include "utils/logging.h"
#include "utils/money.h"

#include <QPointer>
#include <QScopeGuard>

#include <QCoroSignal>

#include <nlohmann/json.hpp>

namespace {

// "#801", "#801 and #802", "#801, #802 and #803".
QString orderNumbers(const QStringList &numbers)
{
    if (numbers.size() < 2) {
        return numbers.join(QString());
    }
    return numbers.mid(0, numbers.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + numbers.last();
}

// None for an order whose number is not known.
QString orderNumber(const Order &order)
{
    return order.orderId < 0 ? QString() : QStringLiteral("#%1").arg(order.orderId);
}

// What staff are told of a change the server may have made: never to try it again blind.
QString statusUnknownText(QStringList numbers, bool answered)
{
    numbers.removeAll(QString());
    const bool one = numbers.size() <= 1;
    const QString what = numbers.isEmpty()
        ? QStringLiteral("Status unknown \u2014 ")
        : QStringLiteral("Status unknown for %1 %2 \u2014 ")
              .arg(one ? QStringLiteral("order") : QStringLiteral("orders"), orderNumbers(numbers));
    const QString why = answered ? (one ? QStringLiteral("the server may have made the change.")
                                        : QStringLiteral("the server may have made the changes."))
                                 : QStringLiteral("the server did not answer in time.");
    return what + why
        + (one ? QStringLiteral(" Check the order before trying again.")
               : QStringLiteral(" Check them before trying again."));
}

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

// One status change on its way: its failure and the signal of its answer, however late it comes.
struct ChangeRun
{
    CompletionSignal answered;
    std::exception_ptr failure;
};

OrderHubPageState::ChangeAnswer answerOf(const std::exception_ptr &failure)
{
    switch (callOutcome(failure)) {
    case CallOutcome::done:
        return OrderHubPageState::ChangeAnswer::done;
    case CallOutcome::refused:
        return OrderHubPageState::ChangeAnswer::refused;
    case CallOutcome::unknown:
        break;
    }
    return OrderHubPageState::ChangeAnswer::unknown;
}

// Runs the request to its end whoever still waits, tells its answer, then what follows it.
QCoro::Task<void> runChange(QCoro::Task<Order> request, std::shared_ptr<ChangeRun> run,
    OrderHubPageState::AfterAnswer afterAnswer)
{
    try {
        co_await std::move(request);
    } catch (...) {
        run->failure = std::current_exception();
    }
    run->answered.finish();
    if (afterAnswer) {
        try {
            co_await afterAnswer(answerOf(run->failure));
        } catch (...) {
            logActionError(std::current_exception(), {});
        }
    }
}

QCoro::Task<void> waitForAnswer(std::shared_ptr<ChangeRun> run)
{
    if (!run->answered.finished()) {
        co_await qCoro(&run->answered, &CompletionSignal::done);
    }
}

// The kitchen and dispatch copies of a cart the hub paid, while the hub is there; a failure is
// logged and the payment's end goes on.
QCoro::Task<void> printPaidCart(QPointer<OrderHubPageState> page, QString orderId, bool paidCart)
{
    if (!page || !paidCart) {
        co_return;
    }
    try {
        co_await page->printOrderOnStatusUpdate(std::move(orderId), false, true);
    } catch (...) {
        logActionError(std::current_exception(), {});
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
    // The reads that show the outcome do not hold the button or the settings gate: a back office
    // that stopped answering would keep both for as long as its reads wait.
    reloadViewedOrder();
    runDetached(refreshOrderHubData(false));
}

QCoro::Task<void> OrderHubPageState::payAction(Order order)
{
    const QPointer<OrderHubPageState> self(this);
    const QString orderId = order.id;
    try {
        co_await payOrder(std::move(order));
    } catch (...) {
        logActionError(std::current_exception(), {});
    }
    if (self && m_mounted) {
        // The dialog may have changed the order without a payment (sent it unpaid, a discount).
        invalidateOrder(orderId);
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
        // The order the action was started for, whatever is selected by now. A confirmation
        // that failed (or answers late) prints once the order is no longer a cart.
        std::exception_ptr failure;
        const ChangeAnswer answer = co_await awaitChange(orders->confirm(order.id),
            printsAfterSend(statusPrints(), order.id, PrintWhen::noLongerCart, false), &failure);
        if (failure && answer == ChangeAnswer::unknown) {
            // The server may have confirmed it: staff check the order rather than send it again.
            utils::logError(failure,
                utils::LogErrorOptions().withoutToast().withHint(
                    actionHint(QStringLiteral("_sendOrder"), order.id, actionErrorText(failure))));
        } else if (failure) {
            logActionError(failure,
                actionHint(QStringLiteral("_sendOrder"), order.id, actionErrorText(failure)));
        }
        if (answer == ChangeAnswer::unknown && self) {
            tellUnknown(order, failure != nullptr);
        }
        co_return;
    }
    if (!order.nextStatus) {
        co_return;
    }
    const OrderStatus next = order.nextStatus->status;
    if (next == OrderStatus::inKitchen) {
        co_await advanceToKitchen(order);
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
    co_await updateStatus(order, next, QStringLiteral("_sendOrder"));
}

QCoro::Task<void> OrderHubPageState::advanceToKitchen(Order order)
{
    const std::optional<StatusPrints> prints = statusPrints();
    if (prints) {
        // Owed before the change, as the order engine owes its own firings: an answer that comes
        // after the hub's limit, or never, must not lose the tickets of an order the server moved.
        QList<PrintType> owed;
        for (const PrintType type : { PrintType::Dispatch, PrintType::Kitchen }) {
            if (!prints->printer->hasBeenPrinted(order.id, type)) {
                owed << type;
            }
        }
        const QPointer<OrderHubPageState> self(this);
        co_await prints->printer->owe(order.id, owed);
        if (!self) {
            co_return;
        }
    }
    // A refused advance must not send the kitchen an order the server did not move.
    co_await updateStatus(order, OrderStatus::inKitchen, QStringLiteral("_sendOrder"), true,
        printsAfterSend(prints, order.id, PrintWhen::kitchenHasIt, true));
}

QCoro::Task<OrderHubPageState::ChangeAnswer> OrderHubPageState::awaitChange(
    QCoro::Task<Order> request, AfterAnswer afterAnswer, std::exception_ptr *failure)
{
    auto run = std::make_shared<ChangeRun>();
    const std::chrono::milliseconds limit = m_services.statusChangeLimit;
    // The change goes on by itself past the limit: a late answer still updates the cache and
    // still brings what follows it.
    QCoro::Task<void> running = runChange(std::move(request), run, afterAnswer);
    Q_UNUSED(running);
    const bool answered = co_await utils::awaitWithin(waitForAnswer(run), limit);
    if (!answered) {
        if (afterAnswer) {
            // The server may have made the change with its answer lost: what it holds now decides.
            QCoro::Task<void> now = afterAnswer(ChangeAnswer::unknown);
            Q_UNUSED(now);
        }
        co_return ChangeAnswer::unknown;
    }
    if (failure) {
        *failure = run->failure;
    }
    co_return answerOf(run->failure);
}

void OrderHubPageState::tellUnknown(const Order &order, bool answered)
{
    if (answered) {
        qCWarning(lcOrders).noquote()
            << QStringLiteral("[Order hub] The status change of order %1 may have been made: its "
                              "answer did not say")
                   .arg(order.id);
    } else {
        qCWarning(lcOrders).noquote()
            << QStringLiteral("[Order hub] No answer to the status change of order %1 in %2 s")
                   .arg(order.id)
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(
                       m_services.statusChangeLimit)
                            .count());
    }
    invalidateOrder(order.id);
    notify(statusUnknownText({ orderNumber(order) }, answered), ScreenNotice::Tone::warning,
        std::nullopt);
}

QCoro::Task<OrderHubPageState::ChangeEnd> OrderHubPageState::updateStatus(
    Order order, OrderStatus status, QString location, bool tellStaff, AfterAnswer afterAnswer)
{
    UpdateOrderRequest request;
    request.withOrderStatus(status);
    co_return co_await changeOrder(std::move(order), std::move(request), std::move(location),
        tellStaff, std::move(afterAnswer));
}

QCoro::Task<OrderHubPageState::ChangeEnd> OrderHubPageState::changeOrder(Order order,
    UpdateOrderRequest request, QString location, bool tellStaff, AfterAnswer afterAnswer)
{
    const QPointer<OrderHubPageState> self(this);
    std::exception_ptr failed;
    ChangeEnd end;
    end.answer = co_await awaitChange(
        cache()->updateOrder(order.id, request), std::move(afterAnswer), &failed);
    end.answered = end.answer != ChangeAnswer::unknown || failed;
    QVariantMap hint;
    if (failed) {
        hint = actionHint(location, order.id, actionErrorText(failed));
        if (location == QStringLiteral("_sendOrder")) {
            hint.insert(QStringLiteral("request"), QString::fromStdString(request.toJson().dump()));
        }
    }
    if (!self) {
        // The hub closed while it waited: there is nobody left to tell.
        if (failed) {
            logActionError(failed, std::move(hint));
        }
        co_return end;
    }
    if (end.answer == ChangeAnswer::unknown) {
        if (failed) {
            // Not a refusal: the server may have made the change, so its words are not shown.
            utils::logError(failed, utils::LogErrorOptions().withoutToast().withHint(hint));
        }
        if (tellStaff) {
            tellUnknown(order, end.answered);
        } else {
            invalidateOrder(order.id);
        }
        co_return end;
    }
    if (failed) {
        end.refusal = actionErrorText(failed);
        logActionError(failed, std::move(hint));
    }
    co_return end;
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
    // The hub only reacts to the paid order: the kitchen and dispatch copies of a cart it paid,
    // before the customer receipt. The receipt, the drawer and the payment-complete screen are
    // the payment's end; the receipt only for an order that still reads as a cart.
    callbacks.onPaid = [self, held](Order paid) {
        // The panel shows the order paid at once (no more Pay), while the payment's end shows.
        if (self) {
            self->invalidateOrder(held->id);
        }
        const bool paidCart = knownValue(held->orderStatus) == OrderStatus::cart;
        return printPaidCart(self, held->id, paidCart && actionIsCart(paid));
    };
    callbacks.end.showNewOrder = false;
    callbacks.end.customerReceiptFor = actionIsCart;
    co_await dialog->show(order, std::move(info), std::move(callbacks));
}

QCoro::Task<void> OrderHubPageState::printOrderOnStatusUpdate(
    QString orderId, bool printCustomerReceipt, bool printKitchenAndDispatch)
{
    const std::optional<StatusPrints> prints = statusPrints();
    if (prints) {
        co_await printAfterStatusChange(*prints, std::move(orderId), printCustomerReceipt,
            printKitchenAndDispatch, PrintWhen::always);
    }
}

std::optional<OrderHubPageState::StatusPrints> OrderHubPageState::statusPrints() const
{
    if (!m_services.printManager || !m_services.config) {
        return std::nullopt;
    }
    return StatusPrints { m_services.config, m_services.printManager(), m_services.orders,
        m_services.statusChangeLimit };
}

OrderHubPageState::AfterAnswer OrderHubPageState::printsAfterSend(
    std::optional<StatusPrints> run, QString orderId, PrintWhen otherwise, bool owed)
{
    if (!run) {
        return {};
    }
    return [run = *run, orderId, otherwise, owed](ChangeAnswer answer) {
        if (owed && answer == ChangeAnswer::refused) {
            run.printer->forgive(orderId);
        }
        return printAfterStatusChange(run, orderId, false, true,
            answer == ChangeAnswer::done ? PrintWhen::always : otherwise);
    };
}

QCoro::Task<void> OrderHubPageState::printAfterStatusChange(StatusPrints run, QString orderId,
    bool printCustomerReceipt, bool printKitchenAndDispatch, PrintWhen when)
{
    const std::shared_ptr<PrintManager> printer = run.printer;
    const std::shared_ptr<OrderService> orders = run.orders;
    const std::shared_ptr<TerminalDetails> terminal = run.config->terminalDetails();
    const std::chrono::milliseconds readLimit = run.readLimit;
    auto body = [printer, orders, terminal, orderId, printCustomerReceipt, printKitchenAndDispatch,
                    when, readLimit]() -> QCoro::Task<void> {
        std::optional<Order> receipt;
        if (when == PrintWhen::always) {
            receipt = co_await orders->getReceipt(orderId);
        } else {
            // A decision read holds the settings gate: it waits no longer than the change did;
            // without it in time, what depends on it waits for a later read.
            receipt = co_await utils::valueWithin(orders->getReceipt(orderId), readLimit);
            if (!receipt) {
                co_return;
            }
        }
        if (when == PrintWhen::noLongerCart
            && knownValue(receipt->orderStatus) == OrderStatus::cart) {
            co_return;
        }
        if (when == PrintWhen::kitchenHasIt
            && !order_status::kitchenHasIt(
                knownValue(receipt->orderStatus).value_or(OrderStatus::pending))) {
            co_return;
        }
        if (printKitchenAndDispatch) {
            for (const PrintType type : { PrintType::Dispatch, PrintType::Kitchen }) {
                if (!printer->hasBeenPrinted(orderId, type)) {
                    co_await printer->printReceipt(orderId, type);
                }
                printer->settleIfDone(orderId, type);
            }
        }
        if (printCustomerReceipt && terminal && terminal->customerReceipt.value_or(false)
            && receipt->isWeborder != true
            && !printer->hasBeenPrinted(orderId, PrintType::Customer)) {
            co_await printer->printReceipt(orderId, PrintType::Customer);
        }
    };
    co_await run.config->settingsSafety().operation(body);
}

QCoro::Task<void> OrderHubPageState::orderFail(QString orderId)
{
    const QPointer<OrderHubPageState> self(this);
    const bool allowed = co_await guardManager(QStringLiteral("Fail an order"));
    if (!allowed) {
        co_return;
    }
    const std::optional<QString> number = displayNumberFor(orderId);
    const bool fail = co_await m_ui->confirmFail(number);
    if (!fail || !self) {
        co_return;
    }
    UpdateOrderRequest request;
    request.withOrderStatus(OrderStatus::failed);
    std::exception_ptr error;
    const ChangeAnswer answer
        = co_await awaitChange(cache()->updateOrder(orderId, request), {}, &error);
    const QString text = error ? actionErrorText(error) : QString();
    if (error) {
        utils::logError(error,
            utils::LogErrorOptions().withoutToast().withHint(
                actionHint(QStringLiteral("_orderFail"), orderId, text)));
    }
    if (!self) {
        co_return;
    }
    if (answer == ChangeAnswer::unknown) {
        Order failed;
        failed.id = orderId;
        failed.orderId = number ? number->mid(1).toLongLong() : -1;
        tellUnknown(failed, error != nullptr);
    } else if (error) {
        notify(text, ScreenNotice::Tone::error);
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
    const ChangeEnd end
        = co_await changeOrder(order, request, QStringLiteral("_prioritiseOrder"), true);
    Q_UNUSED(end);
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
    QString firstRefusal;
    QStringList numbers;
    // The orders the server answered about without saying whether it moved them.
    QStringList unknown;
    // Set when a change went unanswered: the back office is not answering, so the run stops there
    // rather than hold the hub for the limit once per order; these were not sent.
    std::optional<qint64> unanswered;
    QStringList notSent;
    for (const Order &order : orders) {
        if (unanswered) {
            notSent.append(orderNumber(order));
            continue;
        }
        numbers.append(QString::number(order.orderId));
        if (!order.nextStatus) {
            continue;
        }
        if (self) {
            const ChangeEnd end = co_await updateStatus(
                order, order.nextStatus->status, QStringLiteral("_completeAllOrders"), false);
            if (end.answer == ChangeAnswer::unknown && !end.answered) {
                unanswered = order.orderId;
            } else if (end.answer == ChangeAnswer::unknown) {
                unknown.append(orderNumber(order));
            }
            if (firstRefusal.isEmpty()) {
                firstRefusal = end.refusal;
            }
        } else {
            // The hub closed during the run (staff went back to the till): every order was
            // confirmed, so the rest still advance.
            co_await advanceWithoutHub(cacheService, order.id, order.nextStatus->status);
        }
    }
    // One notice for the run: every order whose outcome is unknown, then the first refusal.
    QStringList told;
    if (!unknown.isEmpty()) {
        told << statusUnknownText(unknown, true);
    }
    if (unanswered && !notSent.isEmpty()) {
        told << QStringLiteral("Status unknown for order #%1 (the server did not answer in "
                               "time), so %2 %3 left as %4.")
                    .arg(*unanswered)
                    .arg(notSent.join(QStringLiteral(", ")),
                        notSent.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                        notSent.size() == 1 ? QStringLiteral("it was")
                                            : QStringLiteral("they were"));
    } else if (unanswered) {
        told << statusUnknownText({ QStringLiteral("#%1").arg(*unanswered) }, false);
    }
    if (!firstRefusal.isEmpty()) {
        told << firstRefusal;
    }
    utils::logInfo(QStringLiteral("Bulk completed %1 orders").arg(orders.size()),
        { { QStringLiteral("filter"), EnumCodec<OrderStatusFilterId>::text(tab) },
            { QStringLiteral("count"), QString::number(orders.size()) },
            { QStringLiteral("order_ids"), numbers.join(QStringLiteral(", ")) } });
    if (!self || !m_mounted) {
        co_return;
    }
    if (!told.isEmpty()) {
        notify(told.join(QLatin1Char(' ')),
            firstRefusal.isEmpty() ? ScreenNotice::Tone::warning : ScreenNotice::Tone::error);
    }
    runDetached(refreshOrderHubData(true));
}
