#include "server/dto/driver_shift.h"

#include "server/dto/order_reading.h"
#include "server/dto/user.h"

DriverShift DriverShift::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "driver_shift");
    DriverShift s;
    s.id = in.id();
    in.requireAttributes();
    in.requireRelationships();
    in.toOne<User>("user", included);
    s.unpaidOrders = in.toMany<Order>("unpaid_orders", included);
    s.startTime = order_reading::strictDateTime(in, "start_time");
    s.endTime = order_reading::optionalStrictDateTime(in, "end_time");
    s.floatAmount = in.decimalText("float");
    return s;
}
