#include "server/dto/charge.h"

#include "server/dto/order_reading.h"

Charge Charge::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "charge");
    in.requireAttributes();
    Charge c;
    c.amount = in.decimalText("amount");
    c.chargeType = order_reading::decodeCode(in, "charge_type", charge_type::chargeTypeFromJson);
    c.id = in.id();
    return c;
}
