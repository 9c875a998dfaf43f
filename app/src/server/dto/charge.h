#pragma once

#include "server/dto/enums/charge_type.h"

#include <QString>

class Resource;

// An extra charge on an order ("charge"): processing fee, delivery or service.
class Charge
{
public:
    QString id;
    double amount = 0; // a decimal text
    ChargeType chargeType = ChargeType::processingFee;

    // A charge of a kind we do not know fails: it would be printed and totalled wrongly.
    static Charge fromJson(const Resource &resource);
};
