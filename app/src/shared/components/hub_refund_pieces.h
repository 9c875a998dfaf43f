#pragma once

#include "server/dto/order.h"
#include "server/dto/viva_terminal.h"
#include "shared/payment/hub_refund_choice.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

// The refund pieces the hub's refund flow uses: the picker, the Viva card refund with its dialog,
// and the refund receipt. The manager PIN handed in is used for the request and never kept.
class HubRefundPieces
{
public:
    virtual ~HubRefundPieces() = default;

    // The refund picker over the context for this order; none when cancelled.
    virtual QCoro::Task<std::optional<HubRefundChoice>> pick(QPointer<QWidget> context, Order order)
        = 0;
    // Starts the card refund on the Viva terminal (through the back office). Failures pass on.
    virtual QCoro::Task<VivaRefundStart> startVivaRefund(QString orderId,
        std::optional<QString> chargeId, qint64 paymentMethodId, QString managerPin,
        MinorUnits total)
        = 0;
    // The Viva refund dialog until the terminal answers; `amountText` is "£12.50".
    virtual QCoro::Task<HubVivaRefundEnd> showVivaRefund(
        QPointer<QWidget> context, QString amountText, VivaRefundStart start)
        = 0;
    // The refund receipt of the order for the choice. Its failures are the printer's to report;
    // the caller only logs one that reaches it.
    virtual QCoro::Task<void> printRefundReceipt(Order order, HubRefundChoice choice) = 0;
};
