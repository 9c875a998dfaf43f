/*
 * Declares the OrderHubDialogs implementation that shows real dialogs over a given widget. It
 * shares ownership of the two services the dialogs work with, but neither owns the widget nor
 * keeps the config alive, so either may go first.
 */
#pragma once

#include "pages/order_hub/model/order_hub_services.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppConfig;
class DriversService;
class OrderService;

// The hub's dialogs as the running program shows them, over the hub's window.
class PosOrderHubDialogs : public OrderHubDialogs
{
public:
    PosOrderHubDialogs(QWidget *context, std::shared_ptr<AppConfig> config,
        std::shared_ptr<DriversService> drivers, std::shared_ptr<OrderService> orders);

    QCoro::Task<bool> confirmFail(std::optional<QString> orderNumber) override;
    QCoro::Task<bool> confirmCompleteAll(
        QList<Order> eligible, QList<Order> tabOrders, std::optional<QString> tabName) override;
    QCoro::Task<AssignDriverChoice> assignDriver(AssignDriverRequest request) override;
    QCoro::Task<std::optional<MinorUnits>> startDriverShift() override;
    QCoro::Task<std::optional<MinorUnits>> endDriverShift(MinorUnits expected) override;
    QCoro::Task<std::optional<CollectShiftDialogResult>> collectDriverCash(
        QString driverName, QString driverShiftId) override;

private:
    QString symbol() const;

    // Turns null when the widget is destroyed, so a dialog asked for later gets null rather than a
    // dangling pointer.
    QPointer<QWidget> m_context;
    // Must be locked for each use; symbol() copes with a config that is gone.
    std::weak_ptr<AppConfig> m_config;
    std::shared_ptr<DriversService> m_drivers;
    std::shared_ptr<OrderService> m_orders;
};
