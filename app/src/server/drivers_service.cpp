#include "server/drivers_service.h"

#include "server/http_service.h"
#include "server/service_reading.h"

#include <optional>

namespace {

using service_reading::listDocument;
using service_reading::percentEncoded;
using service_reading::readLoggedList;

const QString kDeliveryGroupsPath = QStringLiteral("delivery_groups");
const QString kDriverShiftsPath = QStringLiteral("driver_shifts");

template<class T> T driversRecordFromAnswer(ApiAnswer answer)
{
    const ServerDocument document = std::move(answer).document();
    return T::fromJson(document.resource(), document.included());
}

QString driversRecordPath(const QString &collection, const QString &id)
{
    return collection + QLatin1Char('/') + percentEncoded(id);
}

// Delivery groups and driver shifts are written alike: a new record is posted to its collection, a
// change is put to the record's own path, and either answer is the record as the server keeps it.
template<class T>
QCoro::Task<T> writeDriversRecord(
    HttpService &http, QString collection, std::optional<QString> id, nlohmann::ordered_json body)
{
    if (id) {
        co_return driversRecordFromAnswer<T>(
            co_await http.put(driversRecordPath(collection, *id), std::move(body)));
    }
    co_return driversRecordFromAnswer<T>(
        co_await http.post(std::move(collection), std::move(body)));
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
        co_await m_http->get(driversRecordPath(kDeliveryGroupsPath, groupId)));
}

QCoro::Task<DeliveryGroup> DriversService::createDeliveryGroup(
    CreateUpdateDeliveryGroupRequest request)
{
    co_return co_await writeDriversRecord<DeliveryGroup>(
        *m_http, kDeliveryGroupsPath, std::nullopt, request.toJson());
}

QCoro::Task<DeliveryGroup> DriversService::updateDeliveryGroup(
    QString groupId, CreateUpdateDeliveryGroupRequest request)
{
    co_return co_await writeDriversRecord<DeliveryGroup>(
        *m_http, kDeliveryGroupsPath, std::move(groupId), request.toJson());
}

QCoro::Task<DriverShift> DriversService::getDriverShift(QString shiftId)
{
    co_return driversRecordFromAnswer<DriverShift>(
        co_await m_http->get(driversRecordPath(kDriverShiftsPath, shiftId)));
}

QCoro::Task<DriverShift> DriversService::createDriverShift(CreateDriverShiftRequest request)
{
    co_return co_await writeDriversRecord<DriverShift>(
        *m_http, kDriverShiftsPath, std::nullopt, request.toJson());
}

QCoro::Task<DriverShift> DriversService::updateDriverShift(
    QString shiftId, UpdateDriverShiftRequest request)
{
    co_return co_await writeDriversRecord<DriverShift>(
        *m_http, kDriverShiftsPath, std::move(shiftId), request.toJson());
}
