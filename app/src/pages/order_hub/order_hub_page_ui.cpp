// The order hub as its state's UI port: toasts and questions through the shell, the guards, and
// the hub's dialogs and refund pieces, shown over the page.
#include "config/app_config.h"
#include "pages/order_hub/order_hub_page.h"
#include "shared/components/hub_refund_pieces.h"
#include "shared/components/manager_guard.h"
#include "shared/components/screen_shell.h"
#include "shared/guards/shift_guard.h"
#include "shared/guards/shift_screen_guard.h"

#include <QPointer>

void OrderHubPage::toast(const ScreenNotice &notice)
{
    screen_shell::toast(this, notice);
}

void OrderHubPage::toastForItsTone(const ScreenNotice &notice)
{
    screen_shell::toastForItsTone(this, notice);
}

QCoro::Task<bool> OrderHubPage::confirm(ScreenQuestion question)
{
    // Not a coroutine itself: the shell's task goes straight back to the caller, with the question
    // moved into it.
    return screen_shell::confirm(this, std::move(question));
}

QCoro::Task<bool> OrderHubPage::requireManagerAuth(QString reason)
{
    // The page goes in as a QPointer, which turns null if the page is destroyed while the question
    // is open. The user is read anew at each call and is null when the page has no config.
    return manager_guard::requireManagerAuth(
        QPointer<QWidget>(this), m_config ? m_config->user() : nullptr, m_auth, std::move(reason));
}

QCoro::Task<bool> OrderHubPage::requireOpenShift(QString action)
{
    // A trading action with no open shift offers the float dialog.
    return shift_guard::requireOpenShift(shift_guard::guardOf(m_shift), this, std::move(action));
}

QCoro::Task<bool> OrderHubPage::confirmFail(std::optional<QString> orderNumber)
{
    // Without dialogs the answer is a plain false, so the caller sees the same result as when
    // staff decline.
    if (!m_dialogs) {
        co_return false;
    }
    // This copy lives in the coroutine's frame, so the dialogs outlive a page that is destroyed
    // while the answer is awaited. Nothing after the await touches the page. The other methods
    // that await the dialogs do the same.
    const std::shared_ptr<OrderHubDialogs> dialogs = m_dialogs;
    co_return co_await dialogs->confirmFail(std::move(orderNumber));
}

QCoro::Task<bool> OrderHubPage::confirmCompleteAll(
    QList<Order> eligible, QList<Order> tabOrders, std::optional<QString> tabName)
{
    if (!m_dialogs) {
        co_return false;
    }
    const std::shared_ptr<OrderHubDialogs> dialogs = m_dialogs;
    co_return co_await dialogs->confirmCompleteAll(
        std::move(eligible), std::move(tabOrders), std::move(tabName));
}

QCoro::Task<AssignDriverChoice> OrderHubPage::assignDriver(AssignDriverRequest request)
{
    if (!m_dialogs) {
        // With no dialog to show, a default-built choice is the answer.
        co_return AssignDriverChoice {};
    }
    const std::shared_ptr<OrderHubDialogs> dialogs = m_dialogs;
    co_return co_await dialogs->assignDriver(std::move(request));
}

QCoro::Task<std::optional<MinorUnits>> OrderHubPage::startDriverShift()
{
    if (!m_dialogs) {
        // No value means that no amount was given, which stays distinct from an amount of zero.
        co_return std::nullopt;
    }
    const std::shared_ptr<OrderHubDialogs> dialogs = m_dialogs;
    co_return co_await dialogs->startDriverShift();
}

QCoro::Task<std::optional<MinorUnits>> OrderHubPage::endDriverShift(MinorUnits expected)
{
    if (!m_dialogs) {
        co_return std::nullopt;
    }
    const std::shared_ptr<OrderHubDialogs> dialogs = m_dialogs;
    co_return co_await dialogs->endDriverShift(expected);
}

QCoro::Task<std::optional<CollectShiftDialogResult>> OrderHubPage::collectDriverCash(
    QString driverName, QString driverShiftId)
{
    if (!m_dialogs) {
        co_return std::nullopt;
    }
    const std::shared_ptr<OrderHubDialogs> dialogs = m_dialogs;
    co_return co_await dialogs->collectDriverCash(std::move(driverName), std::move(driverShiftId));
}

QCoro::Task<std::optional<QString>> OrderHubPage::requireManagerPin()
{
    // Gives back optional text rather than a yes or no, because startVivaRefund takes the
    // manager's PIN along with the refund.
    return manager_guard::requireManagerPin(QPointer<QWidget>(this), m_auth);
}

bool OrderHubPage::canRefund() const
{
    // Tells only that refund pieces were given, not that a refund can succeed:
    // UnavailableHubRefunds makes this true as well, and its pick then shows a message and gives
    // no choice.
    return m_refunds != nullptr;
}

QCoro::Task<std::optional<HubRefundChoice>> OrderHubPage::pickRefund(Order order)
{
    if (!m_refunds) {
        co_return std::nullopt;
    }
    const std::shared_ptr<HubRefundPieces> refunds = m_refunds;
    co_return co_await refunds->pick(QPointer<QWidget>(this), std::move(order));
}

// Needs the refund pieces: unlike pickRefund, this method and the two below use them without a
// null check, so call them only where canRefund() is true.
QCoro::Task<VivaRefundStart> OrderHubPage::startVivaRefund(QString orderId,
    std::optional<QString> chargeId, qint64 paymentMethodId, QString managerPin, MinorUnits total)
{
    // Held here while the call runs: the page may close meanwhile.
    const std::shared_ptr<HubRefundPieces> refunds = m_refunds;
    co_return co_await refunds->startVivaRefund(
        std::move(orderId), std::move(chargeId), paymentMethodId, std::move(managerPin), total);
}

QCoro::Task<HubVivaRefundEnd> OrderHubPage::showVivaRefund(
    QString amountText, VivaRefundStart start)
{
    const std::shared_ptr<HubRefundPieces> refunds = m_refunds;
    co_return co_await refunds->showVivaRefund(
        QPointer<QWidget>(this), std::move(amountText), std::move(start));
}

QCoro::Task<void> OrderHubPage::printRefundReceipt(Order order, HubRefundChoice choice)
{
    const std::shared_ptr<HubRefundPieces> refunds = m_refunds;
    // Awaited rather than started and left, so an exception from printing reaches the caller and
    // the pieces stay held until it ends.
    co_await refunds->printRefundReceipt(std::move(order), std::move(choice));
}
