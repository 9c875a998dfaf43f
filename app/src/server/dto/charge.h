#pragma once

#include "server/dto/enums/charge_type.h"
#include "server/dto/enums/enum_value.h"

#include <QString>

#include <optional>

class Resource;

// An extra charge on an order ("charge"): processing fee, delivery or service.
class Charge
{
public:
    QString id;
    double amount = 0; // a decimal text
    // None when the server sent no kind; a kind we do not know is kept as sent (the order
    // reader lists it for the report). Failing the charge would drop its whole order.
    std::optional<EnumValue<ChargeType>> chargeType;

    static Charge fromJson(const Resource &resource);
};
