#pragma once

#include "server/dto/order.h"

class JsonValue;

// The order one orders-channel frame carries.
class OrderMessage
{
public:
    Order data;

    // `frame` is one decoded push frame: its "identifier" must be exactly
    // {"channel":"OrdersChannel"} and it must have a "message", else InvalidTypeError "Invalid
    // type". The order is "message"."body"."data" with the index of "message"."body"."included".
    static OrderMessage fromJson(JsonValue frame);
};
