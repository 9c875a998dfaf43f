#pragma once

#include "shared/components/hub_refund_pieces.h"

// The hub's refund pieces while this terminal cannot refund: the picker says so and gives no
// choice, so nothing is sent.
class UnavailableHubRefunds final : public HubRefundPieces
{
public:
    static inline const QString kMessage
        = QStringLiteral("Refunds are not available on this terminal yet.");

    QCoro::Task<std::optional<HubRefundChoice>> pick(
        QPointer<QWidget> context, Order order) override;
    QCoro::Task<VivaRefundStart> startVivaRefund(QString orderId, std::optional<QString> chargeId,
        qint64 paymentMethodId, QString managerPin, MinorUnits total) override;
    QCoro::Task<HubVivaRefundEnd> showVivaRefund(
        QPointer<QWidget> context, QString amountText, VivaRefundStart start) override;
    QCoro::Task<void> printRefundReceipt(Order order, HubRefundChoice choice) override;
};
