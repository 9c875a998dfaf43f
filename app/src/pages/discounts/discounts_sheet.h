#pragma once

#include "pages/discounts/discount_services.h"
#include "server/dto/order.h"
#include "shared/discounts/discounts_sheet_opener.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DiscountsSheetState;
class PosDialogRoute;
class PosDiscountsView;

// The discounts sheet over a screen: quick discounts, a coupon and a manual discount for one
// order, each made on the server. It answers the order as the server last returned it when staff
// close it (Done, its close button, or a tap outside after a change), or nothing when it was
// dismissed without a change.
class DiscountsSheet : public DiscountsSheetOpener
{
public:
    // Shows the manual discount dialog for an order over the context; none: cancelled.
    using ManualDialog = std::function<QCoro::Task<std::optional<Order>>(
        QWidget *context, DiscountServices, Order, std::function<void(Order)> onServerCopy)>;

    DiscountsSheet(QPointer<QWidget> context, std::function<DiscountServices()> services);

    QCoro::Task<std::optional<Order>> open(Order order) override;

    // The view for the state, redrawn on every change. Done closes the route; the manual row
    // runs the dialog given.
    static PosDiscountsView *build(
        DiscountsSheetState *state, PosDialogRoute *route, ManualDialog manual);
    static QCoro::Task<std::optional<Order>> show(
        QWidget *context, DiscountServices services, Order order);

private:
    QPointer<QWidget> m_context;
    std::function<DiscountServices()> m_services; // read again at every opening
};
