#pragma once

#include "server/dto/order.h"
#include "server/json/record_list.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Included;
class Resource;

// One shift of a driver (a "driver_shift" resource): when it started and ended, the cash float
// the driver took and the orders not yet paid in.
class DriverShift
{
public:
    QString id;
    QDateTime startTime;
    std::optional<QDateTime> endTime;
    double floatAmount = 0; // "float", a decimal text
    // None when the relationship or its data is absent; orders not included are left out. The
    // orders are shared with every other shift of the same document listing them.
    std::optional<RecordList<Order>> unpaidOrders;

    // The shift's "user" is read (its failures fail the shift) but not kept; a user already being
    // read further up (the driver whose open shifts these are) counts as not included.
    static DriverShift fromJson(const Resource &resource, const Included &included);
};
