/*
 * Reads an extra charge from a server resource, with its amount as decimal text and its kind as an
 * optional code.
 */
#include "server/dto/charge.h"

#include "server/dto/enums/enum_read.h"
#include "server/json/record_reader.h"

Charge Charge::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "charge");
    in.requireAttributes();
    Charge c;
    c.amount = in.decimalText("amount");
    c.chargeType = readCodeValue<ChargeType>(in, "charge_type");
    c.id = in.id();
    return c;
}
