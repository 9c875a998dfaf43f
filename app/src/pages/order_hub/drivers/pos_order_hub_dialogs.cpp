/*
 * Opens the hub's dialogs over its widget and hands back what staff chose. Each override gathers
 * what its dialog needs, such as the services, the currency symbol or a body text, starts the
 * dialog's show and awaits it. Nothing is acted on here: the answer goes back to the caller
 * unchanged.
 */
#include "pages/order_hub/drivers/pos_order_hub_dialogs.h"

#include "config/app_config.h"
#include "pages/order_hub/drivers/assign_driver_dialog.h"
#include "pages/order_hub/drivers/collect_shift_dialog.h"
#include "pages/order_hub/drivers/driver_shift_dialogs.h"
#include "pages/order_hub/drivers/pos_confirm_dialogs.h"
#include "pages/order_hub/model/pos_filter_popover_model.h"

PosOrderHubDialogs::PosOrderHubDialogs(QWidget *context, std::shared_ptr<AppConfig> config,
    std::shared_ptr<DriversService> drivers, std::shared_ptr<OrderService> orders)
    : m_context(context)
    , m_config(config)
    , m_drivers(std::move(drivers))
    , m_orders(std::move(orders))
{ }

QString PosOrderHubDialogs::symbol() const
{
    // The config may be gone by now; symbolOr then gets nullopt, just as when no symbol is set. It
    // is read anew for each dialog, so a changed symbol shows in the next one.
    const std::shared_ptr<AppConfig> config = m_config.lock();
    return money::symbolOr(config ? config->currencySymbol() : std::nullopt);
}

// Every call is named before it is awaited: a temporary built inside a co_await operand may be
// destroyed twice by g++ 12.
QCoro::Task<bool> PosOrderHubDialogs::confirmFail(std::optional<QString> orderNumber)
{
    QCoro::Task<bool> shown = PosFailOrderDialog::show(m_context.data(), std::move(orderNumber));
    co_return co_await std::move(shown);
}

QCoro::Task<bool> PosOrderHubDialogs::confirmCompleteAll(
    QList<Order> eligible, QList<Order> tabOrders, std::optional<QString> tabName)
{
    // Split over the whole tab, not over eligible, because the body also tells which orders stay
    // behind. With five orders in the tab and three eligible, the title says 3 and the split sorts
    // through all five.
    const CompleteAllSplit split = PosTrackDialogMapper::completeAllSplit(tabOrders);
    const QString body = PosTrackDialogMapper::completeAllBody(
        eligible, split.noNextStep, tabName, split.unpaid, split.waitingForDriver);
    QCoro::Task<bool> shown
        = PosCompleteAllDialog::show(m_context.data(), static_cast<int>(eligible.size()), body);
    co_return co_await std::move(shown);
}

QCoro::Task<AssignDriverChoice> PosOrderHubDialogs::assignDriver(AssignDriverRequest request)
{
    QCoro::Task<AssignDriverChoice> shown
        = AssignDriverDialog::show(m_context.data(), m_drivers, std::move(request));
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<MinorUnits>> PosOrderHubDialogs::startDriverShift()
{
    QCoro::Task<std::optional<MinorUnits>> shown
        = StartShiftDialog::show(m_context.data(), symbol());
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<MinorUnits>> PosOrderHubDialogs::endDriverShift(MinorUnits expected)
{
    QCoro::Task<std::optional<MinorUnits>> shown
        = driver_list_end_shift_dialog::EndShiftDialog::show(expected, m_context.data(), symbol());
    co_return co_await std::move(shown);
}

QCoro::Task<std::optional<CollectShiftDialogResult>> PosOrderHubDialogs::collectDriverCash(
    QString driverName, QString driverShiftId)
{
    // The services are copied in, not moved, as later dialogs need the members again.
    CollectShiftDialog::Services services { m_orders, m_drivers, symbol() };
    QCoro::Task<std::optional<CollectShiftDialogResult>> shown = CollectShiftDialog::show(
        m_context.data(), std::move(services), std::move(driverName), std::move(driverShiftId));
    co_return co_await std::move(shown);
}
