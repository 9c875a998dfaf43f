#pragma once

#include "server/dto/delivery_group.h"
#include "server/dto/driver_shift.h"
#include "server/dto/requests/driver_requests.h"
#include "server/dto/user.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>

class HttpService;

// What the order hub needs to run deliveries: the store's drivers, the delivery groups still in the
// restaurant, group writes and driver shifts. Keeps no state; failures reach the caller unchanged.
// List answers leave out (and log) an element that does not read; an answer that is not a list
// fails the call.
class DriversService
{
public:
    explicit DriversService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~DriversService() = default;

    virtual QCoro::Task<QList<User>> getDrivers();
    // Only the groups with status in_restaurant; groups out on delivery are not listed.
    virtual QCoro::Task<QList<DeliveryGroup>> getDeliveryGroups();
    virtual QCoro::Task<DeliveryGroup> getDeliveryGroup(QString groupId);
    virtual QCoro::Task<DeliveryGroup> createDeliveryGroup(
        CreateUpdateDeliveryGroupRequest request);
    virtual QCoro::Task<DeliveryGroup> updateDeliveryGroup(
        QString groupId, CreateUpdateDeliveryGroupRequest request);
    virtual QCoro::Task<DriverShift> getDriverShift(QString shiftId);
    // A shift's start and end carry cash (the float, the cash handed in): `requestId`, when not
    // empty, goes as the call's "Idempotency-Key", the same for every try of one write.
    virtual QCoro::Task<DriverShift> createDriverShift(
        CreateDriverShiftRequest request, QString requestId = {});
    // Ends the shift: the body carries its end time.
    virtual QCoro::Task<DriverShift> updateDriverShift(
        QString shiftId, UpdateDriverShiftRequest request, QString requestId = {});

protected:
    std::shared_ptr<HttpService> m_http;
};
