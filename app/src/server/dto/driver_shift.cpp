/*
 * Reads a driver's shift. The start time and float are required, while a shift without an end time
 * is accepted; the user is checked before the orders are read.
 */
#include "server/dto/driver_shift.h"

#include "server/dto/user.h"
#include "server/json/record_reader.h"

DriverShift DriverShift::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "driver_shift");
    DriverShift s;
    s.id = in.id();
    in.requireAttributes();
    in.requireRelationships();
    in.expectToOne<User>("user", included);
    s.unpaidOrders = in.sharedToMany<Order>("unpaid_orders", included);
    s.startTime = in.dateTime("start_time");
    s.endTime = in.optionalDateTime("end_time");
    s.floatAmount = in.decimalText("float");
    return s;
}
