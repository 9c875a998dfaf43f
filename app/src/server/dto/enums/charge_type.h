#pragma once

#include "server/dto/enums/enum_codec.h"

// The kind of an extra charge on an order ("charge_type"). Receipts group charges by kind in
// declaration order, and other code compares indices.
enum class ChargeType {
    processingFee,
    delivery,
    service,
};

template<> struct EnumTable<ChargeType>
{
    static constexpr const char *enumeration = "ChargeType";
    static constexpr EnumEntry<ChargeType> entries[] = {
        { ChargeType::processingFee, "processingFee", "processing_fee" },
        { ChargeType::delivery, "delivery", "delivery" },
        { ChargeType::service, "service", "service" },
    };
};
