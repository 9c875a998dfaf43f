#pragma once

#include "server/dto/enums/enum_codec.h"

// Whether an order is paid ("payment_status"; the same codes are the "payment_status[]" values of
// the order-list query). Codes are compared exactly ("PAID" is no status). Declaration order is
// part of the contract.
enum class PaymentStatus {
    unpaid,
    paid,
    refunded,
    partiallyRefunded,
};

template<> struct EnumTable<PaymentStatus>
{
    static constexpr const char *enumeration = "PaymentStatus";
    static constexpr EnumEntry<PaymentStatus> entries[] = {
        { PaymentStatus::unpaid, "unpaid", "unpaid" },
        { PaymentStatus::paid, "paid", "paid" },
        { PaymentStatus::refunded, "refunded", "refunded" },
        { PaymentStatus::partiallyRefunded, "partiallyRefunded", "partially_refunded" },
    };
};
