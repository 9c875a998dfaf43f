#pragma once

#include "server/dto/enums/enum_codec.h"

// The mode of the manual discount dialog: an amount off, or a percentage off. It has no wire code
// (the discount request carries a pricing type instead): its codes are its names and nothing
// sends them.
enum class DiscountType {
    amount,
    percent,
};

template<> struct EnumTable<DiscountType>
{
    static constexpr const char *enumeration = "DiscountType";
    static constexpr EnumEntry<DiscountType> entries[] = {
        { DiscountType::amount, "amount", "amount" },
        { DiscountType::percent, "percent", "percent" },
    };
};
