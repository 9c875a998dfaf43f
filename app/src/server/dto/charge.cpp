#include "server/dto/charge.h"

#include "server/json/record_reader.h"

Charge Charge::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "charge");
    in.requireAttributes();
    Charge c;
    c.amount = in.decimalText("amount");
    c.chargeType = EnumValue<ChargeType>::fromCode(in.optionalText("charge_type"));
    c.id = in.id();
    return c;
}
