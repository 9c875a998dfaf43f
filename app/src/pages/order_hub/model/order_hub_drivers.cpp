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
#include "server/order_service.h"
#include "services/unknown_outcome_store.h"
#include "utils/await_within.h"
#include "utils/clock.h"
#include "utils/logging.h"
#include "utils/money.h"

#include <QPointer>

namespace {

// Keeps the first occurrence of each id in its original order, so {5, 7, 5} becomes {5, 7}. The
// scan is quadratic, which suits the short lists of one selection or one group.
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

// Shared by the log hints and by a collection's tender, where collectionOrders later splits the
// same decimal texts back into ids.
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
    // A group without an id list counts as empty. For a group holding {1, 2} and added {2, 3} the
    // result is {1, 2, 3}, so adding an order that is already in the group changes nothing.
    return withoutDuplicates(group.orderIds.value_or(QList<qint64>()) + added);
}

// Adds the orders to an existing delivery group and gives the group to the driver.
QCoro::Task<void> addToDeliveryGroup(std::shared_ptr<DriversService> drivers, QString groupId,
    std::optional<qint64> driverId, QList<qint64> orderIds)
{
    // The update carries the group's whole list of orders, not just the additions, so the present
    // list has to be read first. The parameters are taken by value because this coroutine goes on
    // after its waits, when a caller's references might be gone.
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
        // The callers test the set before making a claim, and do both before their first wait, so
        // two claims for one driver never overlap here.
        m_busy->insert(m_id);
    }
    ~DriverClaim()
    {
        // The set is a member of the owner, so it may be touched only while the owner lives. A
        // coroutine that ends after the page is gone finds the pointer null and leaves the set
        // alone.
        if (m_owner) {
            m_busy->remove(m_id);
        }
    }
    // A copy would remove the id when the first of the two was destroyed, freeing the driver while
    // the other claim still held it.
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
    // Each load takes a new number, and only the newest may write its result. If load 1 is still
    // waiting when load 2 starts, the counter is 2 and the answer to load 1 is dropped, whichever
    // arrives first.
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
    // A superseded load also leaves the loading flag as it is, because the newer load still needs
    // it and will clear it itself.
    if (!self || generation != m_driversGeneration) {
        co_return;
    }
    m_driversLoad.loading = false;
    m_driversLoad.error = error;
    // After a failure the drivers loaded earlier stay in place beside the error text, so a failed
    // reload doesn't empty the list.
    if (!error) {
        m_driversLoad.drivers = std::move(drivers);
    }
    emit changed();
}

// Reloads the drivers, if they are shown, side by side with the orders. Only the orders are waited
// for: when this returns, the driver list may still be loading.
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
    // A multiple selection wins over the single selected order, here and in the methods that carry
    // out the choice.
    const bool multi = !m_selectedOrders.isEmpty();
    AssignDriverRequest request;
    request.orders = multi ? m_selectedOrders
        : m_selectedOrder  ? QList<Order> { *m_selectedOrder }
                           : QList<Order>();
    if (multi) {
        // With several groups selected, the first one is only the dialog's starting choice; the
        // group finally used comes back in the choice.
        if (!m_selectedGroups.isEmpty()) {
            request.initialGroupId = m_selectedGroups.first().id;
        }
    } else if (m_selectedGroup) {
        request.initialGroupId = m_selectedGroup->id;
    }
    request.lockedReason = PosTrackMapper::driversLockedReason(request.orders);
    request.offerGroupOnly = true;
    // Holds a group only if every order is in that same one. Orders in groups 7 and 7 give 7;
    // orders in 7 and 8, or 7 and none, give no value, and removal is then not offered.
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
    // The dialog can stay open for any length of time, so the page is checked again before its
    // members are used.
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
        // A group-only choice without a group id asks for a new group; with an id, the orders join
        // that existing group.
        result.createNew = !choice.groupId;
        if (choice.groupId) {
            result.groupId = choice.groupId->toLongLong();
        }
        co_await applyDeliveryGroupChange(result);
        break;
    }
    case AssignDriverChoice::Kind::removeFromGroup: {
        // The group was worked out before the dialog opened and has a value whenever removal was
        // offered, so the dialog needn't return it.
        const DeliveryGroupDialogResult removal { false, commonGroup, true };
        co_await applyDeliveryGroupChange(removal);
        break;
    }
    }
}

// Works on the selection as it stands when called, which is after the dialog has closed: the
// multiple selection first, then the single order, and nothing at all if both are empty.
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
    // The local shared pointer keeps the service alive through the waits even if the page that
    // owns m_services is destroyed meanwhile.
    const std::shared_ptr<DriversService> drivers = m_services.drivers;
    // C++ doesn't allow co_await inside a catch block, so the exception is carried out of it and
    // dealt with below, where the refresh can be awaited.
    std::exception_ptr failure;
    try {
        // Without a group id a new group is created with the driver already on it; otherwise the
        // orders are merged into the chosen group and the driver is set in the same update.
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
    // This runs after a failure as well as a success, so the viewed order and the lists are read
    // afresh from the server either way.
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
    // Only a fallback: deliveryGroupChange uses the whole multiple selection when there is one,
    // and this id when there isn't.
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
        // On success deliveryGroupChange starts the refresh itself. When it throws it never gets
        // that far, so the refresh is made here, and the page must be checked once more after that
        // wait.
        co_await hardRefresh();
        if (!self) {
            co_return;
        }
    }
    if (m_selectedOrderId) {
        invalidateOrder(*m_selectedOrderId);
    }
}

// Creates a group, adds to one or removes from one, depending on the result. Server errors are not
// caught here; they pass to the caller, which logs them and tells staff.
QCoro::Task<void> OrderHubPageState::deliveryGroupChange(
    QString orderId, std::optional<DeliveryGroupDialogResult> result)
{
    if (!result) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const std::shared_ptr<DriversService> drivers = m_services.drivers;
    // The selection is copied before the first wait, so a change of selection while the server is
    // answering doesn't alter which orders are written.
    QList<qint64> picked;
    if (!m_selectedOrderIds.isEmpty()) {
        for (const QString &id : m_selectedOrderIds) {
            picked.append(id.toLongLong());
        }
    } else {
        picked.append(orderId.toLongLong());
    }
    // No driver id is set in this request, unlike in addToDeliveryGroup: this path changes only
    // which orders belong to the group.
    CreateUpdateDeliveryGroupRequest request;
    if (result->createNew) {
        request.orderIds = picked;
        co_await drivers->createDeliveryGroup(request);
    } else if (result->groupId) {
        const QString groupId = QString::number(*result->groupId);
        const DeliveryGroup group = co_await drivers->getDeliveryGroup(groupId);
        if (result->remove) {
            // Duplicates are dropped first so that removing one occurrence removes the order
            // entirely. A group of {4, 5, 6} with 5 picked is sent back as {4, 6}; a picked id the
            // group doesn't hold is ignored.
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
    // Detached, so the caller goes on without waiting for the reload. It also runs when the result
    // named neither a new nor an existing group and nothing was sent.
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
    // The group's own id is preferred when the order carries the group itself; the bare number is
    // used only when it doesn't.
    if (order.deliveryGroup && order.deliveryGroup->id) {
        request.initialGroupId = order.deliveryGroup->id;
    } else if (order.deliveryGroupId) {
        request.initialGroupId = QString::number(*order.deliveryGroupId);
    }
    const AssignDriverChoice choice = co_await m_ui->assignDriver(request);
    // This path acts only on a driver being assigned. Cancelling, or a choice without a driver,
    // leaves the order's status as it was.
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
    const QVariantMap hint { { QStringLiteral("location"),
                                 QStringLiteral("_assignDriverForStatus") },
        { QStringLiteral("orderId"), order.id },
        { QStringLiteral("driverId"), QString::number(driverId) },
        { QStringLiteral("groupId"), groupId.value_or(QString()) } };
    // The driver is given together with a move to the next status, so an order that has none is
    // logged and left unchanged.
    if (!order.nextStatus) {
        utils::logError(std::make_exception_ptr(std::runtime_error("The order has no next status")),
            utils::LogErrorOptions().withHint(hint));
        co_return;
    }
    UpdateOrderRequest update;
    // Status and driver travel in one update, so the order is not moved on by one call and given
    // its driver by another.
    update.withOrderStatus(order.nextStatus->status).withDriver(driverId);
    // As every status change of the hub: waited for no longer than its limit, and an outcome the
    // server may have made is told as unknown, not as a failure to try again.
    const ChangeEnd end = co_await changeOrder(
        order, std::move(update), QStringLiteral("_assignDriverForStatus"), true);
    if (!self) {
        co_return;
    }
    if (end.answer == ChangeAnswer::refused) {
        // A group is written only after the order change is known to be done. After a refusal or
        // an unknown outcome the chosen group is left untouched.
        notify(end.refusal, ScreenNotice::Tone::error);
    } else if (end.answer == ChangeAnswer::done && groupId) {
        std::exception_ptr failure;
        try {
            QList<qint64> ids;
            ids.append(order.id.toLongLong());
            // By now the order already has its new status and driver. A failure here is reported
            // by itself and doesn't undo them.
            co_await addToDeliveryGroup(drivers, *groupId, driverId, ids);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (failure) {
            QVariantMap failed = hint;
            failed.insert(QStringLiteral("error"), driverFailureText(failure));
            utils::logError(failure, utils::LogErrorOptions().withoutToast().withHint(failed));
            notify(driverFailureText(failure), ScreenNotice::Tone::error);
        }
    }
    // Reached after every outcome of the change, including refused and unknown, so the screen
    // shows what the server holds and not what was asked for.
    reloadViewedOrder();
    co_await refreshOrderHubData(false);
}

// --- Driver shifts and cash
// -----------------------------------------------------------------------

namespace {

// The kinds of a driver's money attempts: a shift's float (on the driver), the cash handed in at
// its end (on the shift) and a collection of cash for some of its orders (on the driver).
const QString kDriverFloat = QStringLiteral("driver_float");
const QString kDriverHandIn = QStringLiteral("driver_hand_in");
const QString kDriverCollection = QStringLiteral("driver_collection");

// A collection's tender: "cash|101,102", its kind of payment and its orders.
QString collectionTender(const QString &paymentType, const QList<qint64> &orderIds)
{
    return paymentType + QLatin1Char('|') + idTexts(orderIds).join(QLatin1Char(','));
}

// Reads back what collectionTender wrote: "cash|101,102" gives "101" and "102". The empty case is
// handled apart because splitting an empty string would yield one empty id instead of none.
QStringList collectionOrders(const QString &tender)
{
    const QString ids = tender.section(QLatin1Char('|'), 1);
    return ids.isEmpty() ? QStringList() : ids.split(QLatin1Char(','));
}

// Gives the opening of a sentence, not a full one: the callers append ", whose answer was lost, is
// recorded."
QString driverMoneyWhat(const UnknownOutcome &attempt, const QString &name, const QString &amount)
{
    if (attempt.kind == kDriverFloat) {
        return QStringLiteral("The float of %1 for %2").arg(amount, name);
    }
    if (attempt.kind == kDriverHandIn) {
        return QStringLiteral("The %1 %2 handed in at the end of the shift").arg(amount, name);
    }
    return QStringLiteral("The collection of %1 from %2").arg(amount, name);
}

// "#1234", "#1234 and #1235", "#1234, #1235 and #1236".
QString collectedNumbers(const QStringList &numbers)
{
    // No numbers give an empty text and a single one comes back unchanged; the "and" is needed
    // only from two on.
    if (numbers.size() < 2) {
        return numbers.join(QString());
    }
    return numbers.mid(0, numbers.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
        + numbers.last();
}

// The numbers staff know the collected orders by, from the driver's shift; those it does not
// list are left out.
QStringList collectedOrderNumbers(const User &driver, const QList<qint64> &orderIds)
{
    QStringList numbers;
    // Only the first open shift is searched, the same one whose id the collection dialog is given.
    if (!driver.openShifts || driver.openShifts->isEmpty()
        || !driver.openShifts->first().unpaidOrders) {
        return numbers;
    }
    for (const qint64 id : orderIds) {
        for (const Order &order : *driver.openShifts->first().unpaidOrders) {
            // The id identifies the order to the server, while orderId is the number shown to
            // staff. A negative number is not shown, and the result follows the order of the
            // collected ids.
            if (order.id == QString::number(id) && order.orderId >= 0) {
                numbers << QStringLiteral("#%1").arg(order.orderId);
            }
        }
    }
    return numbers;
}

QString driverMoneyUnknown(const UnknownOutcome &attempt, const QString &name,
    const QString &amount, const QStringList &orders)
{
    if (attempt.kind == kDriverFloat) {
        return QStringLiteral("Shift start status unknown for %1 \u2014 the float of %2 may have "
                              "been recorded. Check %1's shift before trying again.")
            .arg(name, amount);
    }
    if (attempt.kind == kDriverHandIn) {
        return QStringLiteral("Shift end status unknown for %1 \u2014 the %2 handed in may have "
                              "been recorded. Check %1's shift before trying again.")
            .arg(name, amount);
    }
    // The text brings its own leading space, so the sentence stays well spaced when no numbers are
    // known and it is empty.
    const QString forOrders
        = orders.isEmpty() ? QString() : QStringLiteral(" for ") + collectedNumbers(orders);
    // All values go in through one arg call, which replaces the markers in a single pass. With
    // chained calls, a name containing "%2" would itself be filled in.
    return QStringLiteral("Cash collection status unknown for %1 \u2014 %2%3 may have been "
                          "recorded. Check %1's unpaid orders before recording again.")
        .arg(name, amount, forOrders);
}

// Allows for times that differ only below a second: 12:00:00.000 and 12:00:00.400 are 400 ms apart
// and match, while a gap of exactly 1000 ms doesn't. An invalid time matches nothing.
bool sameSecond(const QDateTime &a, const QDateTime &b)
{
    return a.isValid() && b.isValid() && std::abs(a.msecsTo(b)) < 1000;
}

// Whether the server shows the attempt made: the driver's open shift with its start and float,
// the shift ended, every collected order paid.
QCoro::Task<bool> attemptShown(std::shared_ptr<DriversService> drivers,
    std::shared_ptr<OrderService> orders, UnknownOutcome attempt)
{
    if (attempt.kind == kDriverFloat) {
        const QList<User> all = co_await drivers->getDrivers();
        for (const User &driver : all) {
            if (driver.id != attempt.subjectId) {
                continue;
            }
            for (const DriverShift &shift : driver.openShifts.value_or(QList<DriverShift>())) {
                // All three must agree: the shift is still open, its start is the time that was
                // sent, and its float is the same in minor units. A shift opened separately with
                // another time or float is not taken for this attempt.
                if (!shift.endTime && sameSecond(shift.startTime, attempt.at)
                    && money::fromDecimal(shift.floatAmount) == attempt.amount) {
                    co_return true;
                }
            }
        }
        co_return false;
    }
    // Here the subject is the shift, not the driver. An end time is enough; the amount recorded
    // with it is not compared.
    if (attempt.kind == kDriverHandIn) {
        const DriverShift shift = co_await drivers->getDriverShift(attempt.subjectId);
        co_return shift.endTime.has_value();
    }
    const QStringList ids = collectionOrders(attempt.tender);
    // Without this check an attempt naming no orders would pass through the loop untested and
    // count as shown.
    if (ids.isEmpty()) {
        co_return false;
    }
    for (const QString &id : ids) {
        const Order order = co_await orders->getOrder(id);
        // One order that isn't paid is enough to say no, and the orders after it are not read.
        if (knownValue(order.paymentStatus) != PaymentStatus::paid) {
            co_return false;
        }
    }
    co_return true;
}

// Turns the service's task into one that gives a plain true, so shift and collection writes fit
// the same send function. The written value is dropped; a failure still comes out as an exception.
// The task is moved because a QCoro task can't be copied.
QCoro::Task<bool> shiftWritten(QCoro::Task<DriverShift> write)
{
    co_await std::move(write);
    co_return true;
}

QCoro::Task<bool> collectionWritten(QCoro::Task<QList<Order>> write)
{
    co_await std::move(write);
    co_return true;
}

} // namespace

// True means the server was seen to hold the attempt. False covers the rest: not shown, no answer
// within the limit, or a failed read. Callers must therefore take false as still unknown, not as
// proof that nothing was booked.
QCoro::Task<bool> OrderHubPageState::driverMoneyShown(UnknownOutcome attempt)
{
    if (!m_services.drivers || !m_services.orders) {
        co_return false;
    }
    try {
        QCoro::Task<bool> shown = attemptShown(m_services.drivers, m_services.orders, attempt);
        const std::optional<bool> seen
            = co_await utils::valueWithin(std::move(shown), m_services.statusChangeLimit);
        co_return seen.value_or(false);
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
    co_return false;
}

// Called before a new amount is asked for. True tells the caller to stop, because the earlier
// attempt turned out to be recorded and entering the money again could book it twice. False means
// there was nothing standing, or it still stands.
QCoro::Task<bool> OrderHubPageState::settleLostDriverMoney(
    QString kind, QString subjectId, QString driverName)
{
    const QPointer<OrderHubPageState> self(this);
    const std::shared_ptr<UnknownOutcomeStore> outcomes = refundOutcomes();
    const std::optional<UnknownOutcome> standing = outcomes->find(kind, subjectId);
    if (!standing) {
        co_return false;
    }
    const bool made = co_await driverMoneyShown(*standing);
    if (!made) {
        // It stands: the same again goes under its request id, so the server books it once.
        co_return false;
    }
    // Settled before the page is checked: the store is held by a local pointer, so the attempt is
    // cleared even if the page has closed. Only the notice and the refresh need the page.
    outcomes->settle(kind, subjectId);
    if (self) {
        notify(driverMoneyWhat(
                   *standing, driverName, money::format(currencySymbol(), standing->amount))
                + QStringLiteral(", whose answer was lost, is recorded."),
            ScreenNotice::Tone::success);
        runDetached(hardRefresh());
    }
    co_return true;
}

// The common path of all three money writes: note the attempt, send it within a time limit, then
// clear it on a definite answer. With no definite answer the server is read once to see whether it
// was made. The caller's DriverClaim stays held while this is awaited.
QCoro::Task<void> OrderHubPageState::sendDriverMoney(DriverMoney write)
{
    const QPointer<OrderHubPageState> self(this);
    const std::shared_ptr<UnknownOutcomeStore> outcomes = refundOutcomes();
    UnknownOutcome attempt = write.attempt;
    attempt.requestId = outcomes->requestIdFor(attempt);
    // Looked up before keep notes the present attempt, so that what is found is an earlier one
    // whose time can be reused.
    const std::optional<UnknownOutcome> standing = outcomes->find(attempt.kind, attempt.subjectId);
    // A retry of the same sends the same body: the time it was first sent with.
    attempt.at
        = standing && standing->requestId == attempt.requestId ? standing->at : outcomes->now();
    const QString amount = money::format(currencySymbol(), attempt.amount);
    // The note is made before anything is sent. If the till stops while waiting for the answer,
    // the attempt and its request id are already on record.
    if (!outcomes->keep(attempt)) {
        ScreenQuestion question;
        question.title = QStringLiteral("This till cannot note this payment");
        question.body = QStringLiteral("If its answer is lost, the till will not remember it "
                                       "after a restart: check %1's shift before recording it "
                                       "again.")
                            .arg(write.driverName);
        question.confirmLabel = QStringLiteral("Record anyway");
        const bool anyway = co_await m_ui->confirm(question);
        if (!anyway || !self || !m_mounted) {
            // Nothing has been sent at this point, so the attempt is cleared; left standing, it
            // would later be taken for a payment with a lost answer.
            outcomes->settle(attempt.kind, attempt.subjectId);
            co_return;
        }
    }
    std::exception_ptr failure;
    bool answered = false;
    try {
        QCoro::Task<bool> sending = write.send(attempt);
        // An empty value means the limit ran out, which says nothing about whether the server
        // received the write. That is why it isn't treated as a failure.
        const std::optional<bool> done
            = co_await utils::valueWithin(std::move(sending), m_services.statusChangeLimit);
        answered = done.has_value();
    } catch (...) {
        failure = std::current_exception();
    }
    // Only a success or a clear refusal ends the attempt here. This comes before the page check so
    // that a closed page doesn't leave a finished attempt standing.
    if (answered || (failure && callOutcome(failure) == CallOutcome::refused)) {
        outcomes->settle(attempt.kind, attempt.subjectId);
    }
    if (!self || !m_mounted) {
        co_return;
    }
    if (answered) {
        // Only a collection gets a success notice; after a shift start or end the refresh alone
        // shows the result.
        if (attempt.kind == kDriverCollection) {
            notify(
                QStringLiteral("Recorded ") + amount + QStringLiteral(" from ") + write.driverName,
                ScreenNotice::Tone::success);
        }
        co_await hardRefresh();
        co_return;
    }
    if (failure && callOutcome(failure) == CallOutcome::refused) {
        // The figures stay as they were; staff see why and may try again.
        utils::logError(failure, utils::LogErrorOptions().withoutToast());
        notify(driverFailureText(failure), ScreenNotice::Tone::error);
        co_return;
    }
    // No answer in time, or one after which the server may have booked it: the attempt stands,
    // and only a read showing it settles it.
    if (failure) {
        utils::logError(failure, utils::LogErrorOptions().withoutToast());
    }
    const bool made = co_await driverMoneyShown(attempt);
    if (made) {
        // As above, settling comes before the page check, since the store outlives the page
        // through the local pointer.
        outcomes->settle(attempt.kind, attempt.subjectId);
    }
    if (!self || !m_mounted) {
        co_return;
    }
    if (made) {
        notify(driverMoneyWhat(attempt, write.driverName, amount)
                + QStringLiteral(", whose answer was lost, is recorded."),
            ScreenNotice::Tone::success);
    } else {
        notify(driverMoneyUnknown(attempt, write.driverName, amount, write.orderNumbers),
            ScreenNotice::Tone::warning);
    }
    // Not awaited, so the driver's claim is released without waiting for the reload, unlike after
    // an answered write.
    runDetached(hardRefresh());
}

QCoro::Task<void> OrderHubPageState::startDriverShift(User driver)
{
    if (!m_services.drivers || m_busyDrivers.contains(driver.id)) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const QString id = driver.id;
    // Taken before the first wait, so a second start for the same driver returns at the check
    // above. It is released on every way out, including a cancelled dialog.
    const DriverClaim claim(this, &m_busyDrivers, id);
    const QString name = driver.name.value_or(QString());
    // An earlier float with a lost answer is cleared up first; if it proves recorded, the dialog
    // never opens.
    const bool settled = co_await settleLostDriverMoney(kDriverFloat, id, name);
    if (settled || !self || !m_mounted) {
        co_return;
    }
    const std::optional<MinorUnits> amount = co_await m_ui->startDriverShift();
    if (!self || !m_mounted || !amount) {
        co_return;
    }
    DriverMoney write;
    write.attempt.kind = kDriverFloat;
    write.attempt.subjectId = id;
    write.attempt.amount = *amount;
    write.driverName = name;
    const std::shared_ptr<DriversService> drivers = m_services.drivers;
    // The function holds the service, not the page, so it doesn't depend on the page's life. Time,
    // amount and request id all come from the attempt, which lets a retry send exactly what was
    // sent before.
    write.send = [drivers](UnknownOutcome attempt) {
        CreateDriverShiftRequest request;
        request.userId = attempt.subjectId.toLongLong();
        request.startTime = attempt.at;
        request.floatAmount = money::toWire(attempt.amount);
        return shiftWritten(drivers->createDriverShift(request, attempt.requestId));
    };
    co_await sendDriverMoney(std::move(write));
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
    const QString name = driver.name.value_or(QString());
    const QString shiftId = hasShift ? driver.openShifts->first().id : QString();
    // A hand-in is kept under the shift's id, so without an open shift there is no earlier attempt
    // to look for.
    if (hasShift) {
        const bool settled = co_await settleLostDriverMoney(kDriverHandIn, shiftId, name);
        if (settled || !self || !m_mounted) {
            co_return;
        }
    }
    const MinorUnits expected
        = hasShift ? money::fromDecimal(driver.openShifts->first().floatAmount) : 0;
    const std::optional<MinorUnits> handedIn = co_await m_ui->endDriverShift(expected);
    // Without an open shift nothing is sent, as there would be no shift id to write the end to.
    if (!self || !m_mounted || !handedIn || !hasShift) {
        co_return;
    }
    DriverMoney write;
    write.attempt.kind = kDriverHandIn;
    write.attempt.subjectId = shiftId;
    write.attempt.amount = *handedIn;
    write.driverName = name;
    const std::shared_ptr<DriversService> drivers = m_services.drivers;
    write.send = [drivers](UnknownOutcome attempt) {
        UpdateDriverShiftRequest request;
        request.endTime = attempt.at;
        // The same field that held the float at the start carries the cash handed in when the
        // shift ends.
        request.floatAmount = money::toWire(attempt.amount);
        return shiftWritten(
            drivers->updateDriverShift(attempt.subjectId, request, attempt.requestId));
    };
    co_await sendDriverMoney(std::move(write));
}

QCoro::Task<void> OrderHubPageState::collectDriverCash(User driver)
{
    if (m_busyDrivers.contains(driver.id)) {
        co_return;
    }
    const QPointer<OrderHubPageState> self(this);
    const QString id = driver.id;
    const DriverClaim claim(this, &m_busyDrivers, id);
    // The guard is passed before any earlier attempt is looked up or an amount asked for. The wait
    // can be long, so the drivers view must still be showing afterwards.
    const bool open = co_await guardShift(QStringLiteral("collect_driver_cash"));
    if (!open || !self || !m_showDrivers) {
        co_return;
    }
    const QString name = driver.name.value_or(QString());
    const bool settled = co_await settleLostDriverMoney(kDriverCollection, id, name);
    if (settled || !self || !m_mounted) {
        co_return;
    }
    const QString shiftId = driver.openShifts && !driver.openShifts->isEmpty()
        ? driver.openShifts->first().id
        : QString();
    const std::optional<CollectShiftDialogResult> result
        = co_await m_ui->collectDriverCash(name, shiftId);
    // A dismissed dialog and one confirmed with no orders end the same way: nothing is noted or
    // sent.
    if (!self || !m_mounted || !result || result->orderIds.isEmpty()) {
        co_return;
    }
    DriverMoney write;
    write.attempt.kind = kDriverCollection;
    write.attempt.subjectId = id;
    write.attempt.amount = result->amountCents;
    // The tender keeps the order ids with the noted attempt, which is how attemptShown later knows
    // which orders must be paid.
    write.attempt.tender = collectionTender(result->paymentType, result->orderIds);
    // Taken from the driver as passed in, before the payment; after it the refreshed shift may no
    // longer list these orders as unpaid.
    write.orderNumbers = collectedOrderNumbers(driver, result->orderIds);
    write.driverName = name;
    const std::shared_ptr<CacheOrderService> orders = cache();
    // The function keeps its own copy of the chosen orders and payment type, while the amount and
    // request id come from the attempt handed to it.
    const CollectShiftDialogResult chosen = *result;
    write.send = [orders, chosen](UnknownOutcome attempt) {
        CreateBulkPaymentRequest request;
        request.orderIds = chosen.orderIds;
        request.paymentType = chosen.paymentType;
        request.amount = money::toWire(attempt.amount);
        return collectionWritten(orders->createBulkPayment(request, attempt.requestId));
    };
    co_await sendDriverMoney(std::move(write));
}
