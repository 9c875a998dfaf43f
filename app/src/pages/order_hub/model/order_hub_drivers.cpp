// The order hub's driver and delivery-group actions: grouping the selected orders, giving them
// or a ready order to a driver, and a driver's shift start, end and cash collection.
#include "pages/order_hub/model/order_hub_page_state.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "pages/order_hub/model/pos_track_mapper.h"
#include "server/app_http_exception.h"
#include "server/drivers_service.h"
#include "server/dto/requests/create_bulk_payment_request.h"
#include "server/dto/requests/update_order_request.h"
#include "server/error_texts.h"
#include "utils/clock.h"
#include "utils/logging.h"
#include "utils/money.h"

#include <QPointer>

namespace {

QList<qint64> withoutDuplicates(const QList<qint64> &ids)
{
    QList<qint64> out;
    for (qint64 id : ids) {
        if (!out.contains(id)) {
            out.append(id);
        }
    }
    return out;
}

QStringList idTexts(const QList<qint64> &ids)
{
    QStringList out;
    for (qint64 id : ids) {
        out.append(QString::number(id));
    }
    return out;
}

// The group's ids followed by the added ones, first occurrences kept.
QList<qint64> mergedGroupIds(const DeliveryGroup &group, const QList<qint64> &added)
{
    return withoutDuplicates(group.orderIds.value_or(QList<qint64>()) + added);
}

// Adds the orders to an existing delivery group and gives the group to the driver.
QCoro::Task<void> addToDeliveryGroup(std::shared_ptr<DriversService> drivers, QString groupId,
    std::optional<qint64> driverId, QList<qint64> orderIds)
{
    const DeliveryGroup group = co_await drivers->getDeliveryGroup(groupId);
    CreateUpdateDeliveryGroupRequest request;
    request.driverId = driverId;
    request.orderIds = mergedGroupIds(group, orderIds);
    co_await drivers->updateDeliveryGroup(groupId, request);
}

QString driverFailureText(const std::exception_ptr &error)
{
    return humanizeError(error);
}

// Holds a driver busy (a shift start, end or collection under way) for its lifetime.
class DriverClaim
{
public:
    DriverClaim(QObject *owner, QSet<QString> *busy, QString id)
        : m_owner(owner)
        , m_busy(busy)
        , m_id(std::move(id))
    {
        m_busy->insert(m_id);
    }
    ~DriverClaim()
    {
        if (m_owner) {
            m_busy->remove(m_id);
        }
    }
    DriverClaim(const DriverClaim &) = delete;
    DriverClaim &operator=(const DriverClaim &) = delete;

private:
    QPointer<QObject> m_owner;
    QSet<QString> *m_busy;
    QString m_id;
};

} // namespace

// --- Drivers
// --------------------------------------------------------------------------------------

QCoro::Task<void> OrderHubPageState::loadDrivers()
{
    if (!m_services.drivers || !m_mounted) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const int generation = ++m_driversGeneration;
    m_driversLoad.loading = true;
    emit changed();
    QList<User> drivers;
    std::optional<QString> error;
    try {
        drivers = co_await m_services.drivers->getDrivers();
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        error = driverFailureText(std::current_exception());
    }
    if (!self || generation != m_driversGeneration) {
        co_return;
    }
    m_driversLoad.loading = false;
    m_driversLoad.error = error;
    if (!error) {
        m_driversLoad.drivers = std::move(drivers);
    }
    emit changed();
}

QCoro::Task<void> OrderHubPageState::hardRefresh()
{
    if (!m_mounted) {
        co_return;
    }
    if (m_showDrivers) {
        runDetached(loadDrivers());
    }
    co_await refreshOrderHubData(true);
}

// --- Grouping and assigning the selection
// ---------------------------------------------------------

QCoro::Task<void> OrderHubPageState::openGroupOrAssign()
{
    if (!m_mounted) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const bool multi = !m_selectedOrders.isEmpty();
    AssignDriverRequest request;
    request.orders = multi ? m_selectedOrders
        : m_selectedOrder  ? QList<Order> { *m_selectedOrder }
                           : QList<Order>();
    if (multi) {
        if (!m_selectedGroups.isEmpty()) {
            request.initialGroupId = m_selectedGroups.first().id;
        }
    } else if (m_selectedGroup) {
        request.initialGroupId = m_selectedGroup->id;
    }
    request.lockedReason = PosTrackMapper::driversLockedReason(request.orders);
    request.offerGroupOnly = true;
    std::optional<qint64> commonGroup;
    if (!request.orders.isEmpty() && request.orders.first().deliveryGroupId) {
        commonGroup = request.orders.first().deliveryGroupId;
        for (const Order &o : request.orders) {
            if (o.deliveryGroupId != commonGroup) {
                commonGroup.reset();
                break;
            }
        }
    }
    request.offerRemoveFromGroup = commonGroup.has_value();
    const AssignDriverChoice choice = co_await m_ui->assignDriver(request);
    if (!self || !m_mounted) {
        co_return;
    }
    switch (choice.kind) {
    case AssignDriverChoice::Kind::cancel:
        break;
    case AssignDriverChoice::Kind::assign:
        if (choice.driver) {
            co_await handleAssignDriverToGroup(choice.driver->id.toLongLong(), choice.groupId);
        }
        break;
    case AssignDriverChoice::Kind::groupOnly: {
        DeliveryGroupDialogResult result;
        result.createNew = !choice.groupId;
        if (choice.groupId) {
            result.groupId = choice.groupId->toLongLong();
        }
        co_await applyDeliveryGroupChange(result);
        break;
    }
    case AssignDriverChoice::Kind::removeFromGroup: {
        const DeliveryGroupDialogResult removal { false, commonGroup, true };
        co_await applyDeliveryGroupChange(removal);
        break;
    }
    }
}

QCoro::Task<void> OrderHubPageState::handleAssignDriverToGroup(
    qint64 driverId, std::optional<QString> groupId)
{
    QList<qint64> ids;
    if (!m_selectedOrderIds.isEmpty()) {
        for (const QString &id : m_selectedOrderIds) {
            ids.append(id.toLongLong());
        }
    } else if (m_selectedOrderId) {
        ids.append(m_selectedOrderId->toLongLong());
    } else {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const std::shared_ptr<DriversService> drivers = m_services.drivers;
    std::exception_ptr failure;
    try {
        if (!groupId) {
            CreateUpdateDeliveryGroupRequest request;
            request.driverId = driverId;
            request.orderIds = withoutDuplicates(ids);
            co_await drivers->createDeliveryGroup(request);
        } else {
            co_await addToDeliveryGroup(drivers, *groupId, driverId, ids);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        utils::logError(failure,
            utils::LogErrorOptions().withHint(
                { { QStringLiteral("location"), QStringLiteral("_handleAssignDriverToGroup") },
                    { QStringLiteral("driverId"), QString::number(driverId) },
                    { QStringLiteral("groupId"), groupId.value_or(QString()) },
                    { QStringLiteral("orderIds"), idTexts(ids).join(QStringLiteral(",")) },
                    { QStringLiteral("error"), driverFailureText(failure) } }));
        notify(driverFailureText(failure), ScreenNotice::Tone::error);
    }
    if (m_selectedOrderId) {
        invalidateOrder(*m_selectedOrderId);
    }
    co_await hardRefresh();
}

QCoro::Task<void> OrderHubPageState::applyDeliveryGroupChange(DeliveryGroupDialogResult result)
{
    if (!m_selectedOrderId && m_selectedOrderIds.isEmpty()) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const QString orderId = m_selectedOrderId ? *m_selectedOrderId : m_selectedOrderIds.first();
    std::exception_ptr failure;
    try {
        co_await deliveryGroupChange(orderId, result);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        utils::logError(failure, utils::LogErrorOptions().withoutToast());
        notify(driverFailureText(failure), ScreenNotice::Tone::error);
        co_await hardRefresh();
        if (!self) {
            co_return;
        }
    }
    if (m_selectedOrderId) {
        invalidateOrder(*m_selectedOrderId);
    }
}

QCoro::Task<void> OrderHubPageState::deliveryGroupChange(
    QString orderId, std::optional<DeliveryGroupDialogResult> result)
{
    if (!result) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const std::shared_ptr<DriversService> drivers = m_services.drivers;
    QList<qint64> picked;
    if (!m_selectedOrderIds.isEmpty()) {
        for (const QString &id : m_selectedOrderIds) {
            picked.append(id.toLongLong());
        }
    } else {
        picked.append(orderId.toLongLong());
    }
    CreateUpdateDeliveryGroupRequest request;
    if (result->createNew) {
        request.orderIds = picked;
        co_await drivers->createDeliveryGroup(request);
    } else if (result->groupId) {
        const QString groupId = QString::number(*result->groupId);
        const DeliveryGroup group = co_await drivers->getDeliveryGroup(groupId);
        if (result->remove) {
            QList<qint64> rest = withoutDuplicates(group.orderIds.value_or(QList<qint64>()));
            for (qint64 id : picked) {
                rest.removeOne(id);
            }
            request.orderIds = rest;
        } else {
            request.orderIds = mergedGroupIds(group, picked);
        }
        co_await drivers->updateDeliveryGroup(groupId, request);
    }
    if (self) {
        runDetached(hardRefresh());
    }
}

// --- A ready order given to a driver
// --------------------------------------------------------------

QCoro::Task<void> OrderHubPageState::openAssignForStatus(Order order)
{
    const QPointer<OrderHubPageState> self(this);
    AssignDriverRequest request;
    request.orders = { order };
    if (order.deliveryGroup && order.deliveryGroup->id) {
        request.initialGroupId = order.deliveryGroup->id;
    } else if (order.deliveryGroupId) {
        request.initialGroupId = QString::number(*order.deliveryGroupId);
    }
    const AssignDriverChoice choice = co_await m_ui->assignDriver(request);
    if (!self || !m_mounted || choice.kind != AssignDriverChoice::Kind::assign || !choice.driver) {
        co_return;
    }
    co_await assignDriverForStatus(order, *choice.driver, choice.groupId);
}

QCoro::Task<void> OrderHubPageState::assignDriverForStatus(
    Order order, User driver, std::optional<QString> groupId)
{
    const QPointer<OrderHubPageState> self(this);
    // Taken before the first wait: the page may be gone by the time the group is written.
    const std::shared_ptr<DriversService> drivers = m_services.drivers;
    const qint64 driverId = driver.id.toLongLong();
    std::exception_ptr failure;
    try {
        if (!order.nextStatus) {
            throw std::runtime_error("The order has no next status");
        }
        UpdateOrderRequest update;
        update.withOrderStatus(order.nextStatus->status).withDriver(driverId);
        co_await cache()->updateOrder(order.id, update);
        if (groupId) {
            QList<qint64> ids;
            ids.append(order.id.toLongLong());
            co_await addToDeliveryGroup(drivers, *groupId, driverId, ids);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        utils::logError(failure,
            utils::LogErrorOptions().withHint(
                { { QStringLiteral("location"), QStringLiteral("_assignDriverForStatus") },
                    { QStringLiteral("orderId"), order.id },
                    { QStringLiteral("driverId"), QString::number(driverId) },
                    { QStringLiteral("groupId"), groupId.value_or(QString()) },
                    { QStringLiteral("error"), driverFailureText(failure) } }));
        notify(driverFailureText(failure), ScreenNotice::Tone::error);
    }
    reloadViewedOrder();
    co_await refreshOrderHubData(false);
}

// --- Driver shifts and cash
// -----------------------------------------------------------------------

QCoro::Task<void> OrderHubPageState::startDriverShift(User driver)
{
    if (!m_services.drivers || m_busyDrivers.contains(driver.id)) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const QString id = driver.id;
    const DriverClaim claim(this, &m_busyDrivers, id);
    const std::optional<MinorUnits> amount = co_await m_ui->startDriverShift();
    if (!self || !m_mounted || !amount) {
        co_return;
    }
    CreateDriverShiftRequest request;
    request.userId = id.toLongLong();
    request.startTime = Clock::instance().now();
    request.floatAmount = money::toWire(*amount);
    QCoro::Task<DriverShift> write = m_services.drivers->createDriverShift(request);
    co_await writeDriverShift(std::move(write));
}

QCoro::Task<void> OrderHubPageState::writeDriverShift(QCoro::Task<DriverShift> write)
{
    const QPointer<OrderHubPageState> self(this);
    try {
        co_await std::move(write);
    } catch (...) {
        // The figures stay as they were; staff see why and may try again.
        const std::exception_ptr failure = std::current_exception();
        utils::logError(failure, utils::LogErrorOptions().withoutToast());
        if (self) {
            notify(driverFailureText(failure), ScreenNotice::Tone::error);
        }
        co_return;
    }
    if (self) {
        co_await hardRefresh();
    }
}

QCoro::Task<void> OrderHubPageState::endDriverShift(User driver)
{
    if (!m_services.drivers || m_busyDrivers.contains(driver.id)) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const QString id = driver.id;
    const DriverClaim claim(this, &m_busyDrivers, id);
    const bool hasShift = driver.openShifts && !driver.openShifts->isEmpty();
    const MinorUnits expected
        = hasShift ? money::fromDecimal(driver.openShifts->first().floatAmount) : 0;
    const std::optional<MinorUnits> handedIn = co_await m_ui->endDriverShift(expected);
    if (!self || !m_mounted || !handedIn || !hasShift) {
        co_return;
    }
    UpdateDriverShiftRequest request;
    request.endTime = Clock::instance().now();
    request.floatAmount = money::toWire(*handedIn);
    QCoro::Task<DriverShift> write
        = m_services.drivers->updateDriverShift(driver.openShifts->first().id, request);
    co_await writeDriverShift(std::move(write));
}

QCoro::Task<void> OrderHubPageState::collectDriverCash(User driver)
{
    if (m_busyDrivers.contains(driver.id)) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const QString id = driver.id;
    const DriverClaim claim(this, &m_busyDrivers, id);
    const bool open = co_await guardShift(QStringLiteral("collect_driver_cash"));
    if (!open || !self || !m_showDrivers) {
        co_return;
    }
    const QString name = driver.name.value_or(QString());
    const QString shiftId = driver.openShifts && !driver.openShifts->isEmpty()
        ? driver.openShifts->first().id
        : QString();
    const std::optional<CollectShiftDialogResult> result
        = co_await m_ui->collectDriverCash(name, shiftId);
    if (!self || !result || result->orderIds.isEmpty()) {
        co_return;
    }
    CreateBulkPaymentRequest request;
    request.orderIds = result->orderIds;
    request.paymentType = result->paymentType;
    request.amount = money::toWire(result->amountCents);
    std::exception_ptr failure;
    try {
        co_await cache()->createBulkPayment(request);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_mounted) {
        co_return;
    }
    if (!failure) {
        runDetached(loadDrivers());
        notify(QStringLiteral("Recorded ") + money::format(currencySymbol(), result->amountCents)
                + QStringLiteral(" from ") + name,
            ScreenNotice::Tone::success);
        co_return;
    }
    if (callOutcome(failure) == CallOutcome::unknown) {
        // The payment may have been recorded: nothing is sent again, and staff check first.
        utils::logError(failure, utils::LogErrorOptions().withoutToast());
        runDetached(hardRefresh());
        notify(QStringLiteral("Cash collection status unknown \u2014 check ") + name
                + QStringLiteral("'s unpaid orders before recording again."),
            ScreenNotice::Tone::error);
        co_return;
    }
    utils::logError(failure);
    notify(driverFailureText(failure), ScreenNotice::Tone::error);
}
