/*
 * Stands in for the refund pieces without refunding: the pick shows a message and returns no
 * choice, and the later steps throw, report a cancelled end or do nothing.
 */
#include "pages/order_hub/unavailable_hub_refunds.h"

#include "shared/components/design/pos_toast.h"
#include "utils/errors.h"

QCoro::Task<std::optional<HubRefundChoice>> UnavailableHubRefunds::pick(
    QPointer<QWidget> context, Order)
{
    if (context) {
        PosToast::show(context.data(), kMessage);
    }
    co_return std::nullopt;
}

QCoro::Task<VivaRefundStart> UnavailableHubRefunds::startVivaRefund(
    QString, std::optional<QString>, qint64, QString, MinorUnits)
{
    throw StateError(kMessage.toStdString());
    // Not reached, but a co_ keyword makes this a coroutine, so the throw surfaces when the task
    // is awaited.
    co_return VivaRefundStart {};
}

QCoro::Task<HubVivaRefundEnd> UnavailableHubRefunds::showVivaRefund(
    QPointer<QWidget>, QString, VivaRefundStart)
{
    co_return HubVivaRefundEnd { HubVivaRefundOutcome::cancelled, kMessage };
}

QCoro::Task<void> UnavailableHubRefunds::printRefundReceipt(Order, HubRefundChoice)
{
    co_return;
}
