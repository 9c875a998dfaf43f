#include "server/drivers_service.h"

#include "server/http_service.h"
#include "server/service_reading.h"

namespace {

using service_reading::listDocument;
using service_reading::percentEncoded;
using service_reading::readLoggedList;

template<class T> T driversRecordFromAnswer(ApiAnswer answer)
{
    const ServerDocument document = std::move(answer).document();
    return T::fromJson(document.resource(), document.included());
}

QString deliveryGroupPath(const QString &groupId)
{
    return QStringLiteral("delivery_groups/") + percentEncoded(groupId);
}

QString driverShiftPath(const QString &shiftId)
{
    return QStringLiteral("driver_shifts/") + percentEncoded(shiftId);
}

} // namespace

QCoro::Task<QList<User>> DriversService::getDrivers()
{
    const ServerDocument document = listDocument(co_await m_http->get(QStringLiteral("drivers")));
    co_return readLoggedList(document, QStringLiteral("driver"), &User::fromJson);
}

QCoro::Task<QList<DeliveryGroup>> DriversService::getDeliveryGroups()
{
    const ServerDocument document = listDocument(
        co_await m_http->get(QStringLiteral("delivery_groups?status=in_restaurant")));
    co_return readLoggedList(document, QStringLiteral("delivery group"), &DeliveryGroup::fromJson);
}

QCoro::Task<DeliveryGroup> DriversService::getDeliveryGroup(QString groupId)
{
    co_return driversRecordFromAnswer<DeliveryGroup>(
        co_await m_http->get(deliveryGroupPath(groupId)));
}

QCoro::Task<DeliveryGroup> DriversService::createDeliveryGroup(
    CreateUpdateDeliveryGroupRequest request)
{
    co_return driversRecordFromAnswer<DeliveryGroup>(
        co_await m_http->post(QStringLiteral("delivery_groups"), request.toJson()));
}

QCoro::Task<DeliveryGroup> DriversService::updateDeliveryGroup(
    QString groupId, CreateUpdateDeliveryGroupRequest request)
{
    co_return driversRecordFromAnswer<DeliveryGroup>(
        co_await m_http->put(deliveryGroupPath(groupId), request.toJson()));
}

QCoro::Task<DriverShift> DriversService::getDriverShift(QString shiftId)
{
    co_return driversRecordFromAnswer<DriverShift>(co_await m_http->get(driverShiftPath(shiftId)));
}

QCoro::Task<DriverShift> DriversService::createDriverShift(CreateDriverShiftRequest request)
{
    co_return driversRecordFromAnswer<DriverShift>(
        co_await m_http->post(QStringLiteral("driver_shifts"), request.toJson()));
}

QCoro::Task<DriverShift> DriversService::updateDriverShift(
    QString shiftId, UpdateDriverShiftRequest request)
{
    co_return driversRecordFromAnswer<DriverShift>(
        co_await m_http->put(driverShiftPath(shiftId), request.toJson()));
}
