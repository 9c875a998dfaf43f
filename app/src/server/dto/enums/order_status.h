#pragma once

#include "server/dto/enums/enum_codec.h"

// The state of an order ("order_status"). Declaration order is part of the contract: other code
// compares the indices of values.
enum class OrderStatus {
    pending,
    unconfirmed,
    unconfirmedUnpaid,
    sent,
    inKitchen,
    readyToCollect,
    readyToServe,
    onTheWay,
    assigned,
    arrived,
    delivered,
    collected,
    toPrepare,
    accepted,
    cart,
    readyToDispatch,
    failed,
    served,
    voided,
    refunded,
    paid,
};

template<> struct EnumTable<OrderStatus>
{
    static constexpr const char *enumeration = "OrderStatus";
    static constexpr EnumEntry<OrderStatus> entries[] = {
        { OrderStatus::pending, "pending", "pending" },
        { OrderStatus::unconfirmed, "unconfirmed", "unconfirmed" },
        { OrderStatus::unconfirmedUnpaid, "unconfirmedUnpaid", "unconfirmed_unpaid" },
        { OrderStatus::sent, "sent", "sent" },
        { OrderStatus::inKitchen, "inKitchen", "inkitchen" },
        { OrderStatus::readyToCollect, "readyToCollect", "readytocollect" },
        { OrderStatus::readyToServe, "readyToServe", "readytoserve" },
        { OrderStatus::onTheWay, "onTheWay", "ontheway" },
        { OrderStatus::assigned, "assigned", "assigned" },
        { OrderStatus::arrived, "arrived", "arrived" },
        { OrderStatus::delivered, "delivered", "delivered" },
        { OrderStatus::collected, "collected", "collected" },
        { OrderStatus::toPrepare, "toPrepare", "toprepare" },
        { OrderStatus::accepted, "accepted", "accepted" },
        { OrderStatus::cart, "cart", "cart" },
        { OrderStatus::readyToDispatch, "readyToDispatch", "readytodispatch" },
        { OrderStatus::failed, "failed", "failed" },
        { OrderStatus::served, "served", "served" },
        { OrderStatus::voided, "voided", "voided" },
        { OrderStatus::refunded, "refunded", "refunded" },
        { OrderStatus::paid, "paid", "paid" },
    };
    // The server's older spelling of a partial refund; written back as "refunded".
    static constexpr EnumAlias<OrderStatus> aliases[] = {
        { "partiallyrefunded", OrderStatus::refunded },
    };
};

namespace order_status {

// Decodes an "order_status" code; none for a code this version does not know (the record keeps
// the code itself, and the unknown code is reported once where the record is read).
inline std::optional<OrderStatus> orderStatusFromJson(QStringView code)
{
    return EnumCodec<OrderStatus>::fromCode(code);
}

// The kitchen has an order in this state: sent to it, in it, or past it. Its kitchen documents
// are due; before it (or for an order that never reached it) they are not.
inline bool kitchenHasIt(OrderStatus status)
{
    switch (status) {
    case OrderStatus::sent:
    case OrderStatus::inKitchen:
    case OrderStatus::readyToCollect:
    case OrderStatus::readyToServe:
    case OrderStatus::readyToDispatch:
    case OrderStatus::onTheWay:
    case OrderStatus::assigned:
    case OrderStatus::arrived:
    case OrderStatus::delivered:
    case OrderStatus::collected:
    case OrderStatus::served:
        return true;
    default:
        return false;
    }
}

} // namespace order_status
