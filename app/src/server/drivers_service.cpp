/*
 * Reads drivers, delivery groups and driver shifts, and writes the latter two. Lists pass through
 * the shared list reader; single records, whether fetched or written, pass through
 * driversRecordFromAnswer. Both creates and both updates meet in writeDriversRecord, where the
 * presence of an id decides between POST and PUT. The public methods only choose the record type,
 * the collection, the id and the request id.
 */
#include "server/drivers_service.h"

#include "server/http_service.h"
#include "server/service_reading.h"

#include <optional>

namespace {

using service_reading::listDocument;
using service_reading::readLoggedList;

// These two name the collections for single-record reads and for writes, so a record is fetched
// from the same path it is changed at.
constexpr char kDeliveryGroupsPath[] = "delivery_groups";
constexpr char kDriverShiftsPath[] = "driver_shifts";

// The record type cannot be deduced from the answer, so callers name it. T must offer fromJson
// taking a resource and the included records.
template<class T> T driversRecordFromAnswer(ApiAnswer answer)
{
    const ServerDocument document = std::move(answer).document();
    return T::fromJson(document.resource(), document.included());
}

// Delivery groups and driver shifts are written alike: a new record is posted to its collection, a
// change is put to the record's own path, and either answer is the record as the server keeps it.
template<class T>
QCoro::Task<T> writeDriversRecord(HttpService &http, const char *collection,
    std::optional<QString> id, nlohmann::ordered_json body, QString requestId = {})
{
    // The task holds `http` by reference and `collection` as a bare pointer, so both must outlive
    // it. The methods below await it directly and pass static arrays, and the service must be kept
    // alive until the call ends.
    HttpCallOptions options;
    // Set before the branch so that POST and PUT carry it alike. Delivery group writes pass no
    // request id and leave it empty.
    options.idempotencyKey = std::move(requestId);
    // An id means the record exists: "7" in "delivery_groups" is a PUT to that group's path.
    // std::nullopt means a POST to the collection. An empty but present id would still choose PUT.
    if (id) {
        co_return driversRecordFromAnswer<T>(
            co_await http.put(ApiPath(collection, *id), std::move(body), options));
    }
    co_return driversRecordFromAnswer<T>(
        co_await http.post(ApiPath(collection), std::move(body), options));
}

} // namespace

QCoro::Task<QList<User>> DriversService::getDrivers()
{
    const ServerDocument document = listDocument(co_await m_http->get(ApiPath("drivers")));
    co_return readLoggedList(document, QStringLiteral("driver"), &User::fromJson);
}

QCoro::Task<QList<DeliveryGroup>> DriversService::getDeliveryGroups()
{
    // The status filter is applied by the server through the query; nothing is filtered again
    // after reading.
    const ServerDocument document = listDocument(
        co_await m_http->get(ApiPath("delivery_groups").withQuery("status", "in_restaurant")));
    co_return readLoggedList(document, QStringLiteral("delivery group"), &DeliveryGroup::fromJson);
}

QCoro::Task<DeliveryGroup> DriversService::getDeliveryGroup(QString groupId)
{
    co_return driversRecordFromAnswer<DeliveryGroup>(
        co_await m_http->get(ApiPath(kDeliveryGroupsPath, groupId)));
}

QCoro::Task<DeliveryGroup> DriversService::createDeliveryGroup(
    CreateUpdateDeliveryGroupRequest request)
{
    // std::nullopt selects the POST branch of writeDriversRecord.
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
        co_await m_http->get(ApiPath(kDriverShiftsPath, shiftId)));
}

QCoro::Task<DriverShift> DriversService::createDriverShift(
    CreateDriverShiftRequest request, QString requestId)
{
    co_return co_await writeDriversRecord<DriverShift>(
        *m_http, kDriverShiftsPath, std::nullopt, request.toJson(), std::move(requestId));
}

QCoro::Task<DriverShift> DriversService::updateDriverShift(
    QString shiftId, UpdateDriverShiftRequest request, QString requestId)
{
    // The body is built here, before the write task starts, so an error thrown by toJson sends
    // nothing.
    co_return co_await writeDriversRecord<DriverShift>(
        *m_http, kDriverShiftsPath, std::move(shiftId), request.toJson(), std::move(requestId));
}
