#pragma once

#include "pages/order_hub/model/driver_models.h"
#include "pages/order_hub/model/order_hub_services.h"
#include "server/dto/order.h"
#include "server/dto/viva_terminal.h"
#include "shared/payment/hub_refund_choice.h"
#include "shared/ports/screen_ui_port.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// What the order hub's state asks of the screen beyond what every screen asks: the hub's own
// dialogs (failing an order, completing a tab, drivers and their cash), a manager's PIN for a
// refund, and the refund's picker, card refund and receipt. The page implements it over its
// dialogs; tests record it. A screen without the hub's dialogs answers them with "no".
class OrderHubUi : public ScreenUiPort, public OrderHubDialogs
{
public:
    // A notice for as long as the shell keeps one of its tone; its `duration` is not used.
    virtual void toastForItsTone(const ScreenNotice &notice) = 0;
    // Always asks for a manager's PIN (a refund carries it); none when cancelled or when this
    // screen cannot ask. The PIN is used for the one request and never kept.
    virtual QCoro::Task<std::optional<QString>> requireManagerPin() = 0;
    // Whether this screen can refund at all: without it no refund starts (no PIN is asked).
    virtual bool canRefund() const = 0;
    // The refund picker for the order; none when cancelled.
    virtual QCoro::Task<std::optional<HubRefundChoice>> pickRefund(Order order) = 0;
    // Starts the card refund on the card terminal (through the back office). Failures pass on.
    virtual QCoro::Task<VivaRefundStart> startVivaRefund(QString orderId,
        std::optional<QString> chargeId, qint64 paymentMethodId, QString managerPin,
        MinorUnits total)
        = 0;
    // The card refund's dialog until the terminal answers; `amountText` is "£12.50".
    virtual QCoro::Task<HubVivaRefundEnd> showVivaRefund(QString amountText, VivaRefundStart start)
        = 0;
    // The refund receipt of the order for the choice; its failures reach the caller.
    virtual QCoro::Task<void> printRefundReceipt(Order order, HubRefundChoice choice) = 0;
};
