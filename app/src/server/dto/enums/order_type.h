#pragma once

#include "server/dto/enums/enum_codec.h"

// How an order reaches the customer ("order_type_code"). Declaration order is part of the
// contract: other code compares indices and looks values up by name.
enum class OrderType {
    eatIn,
    tableOrder,
    collection,
    delivery,
    takeAway,
};

template<> struct EnumTable<OrderType>
{
    static constexpr const char *enumeration = "OrderType";
    static constexpr EnumEntry<OrderType> entries[] = {
        { OrderType::eatIn, "eatIn", "eat_in" },
        { OrderType::tableOrder, "tableOrder", "table_order" },
        { OrderType::collection, "collection", "collection" },
        { OrderType::delivery, "delivery", "delivery" },
        { OrderType::takeAway, "takeAway", "take_away" },
    };
};
