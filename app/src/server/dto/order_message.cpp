/*
 * Unwraps a pushed channel frame into an order, checking the envelope first and then the body, so
 * a frame of another kind fails with a different error than a malformed order.
 */
#include "server/dto/order_message.h"

#include "server/json/json_errors.h"
#include "server/json/record_reader.h"

OrderMessage OrderMessage::fromJson(JsonValue frame)
{
    const JsonValue identifier = frame["identifier"];
    // The identifier is itself JSON held in a text and is compared character by character; an
    // added space would make it another channel.
    const bool ordersChannel = identifier.isText()
        && identifier.textView() == std::string_view(R"({"channel":"OrdersChannel"})");
    if (!ordersChannel || frame["message"].isAbsent()) {
        throw InvalidTypeError(QStringLiteral("Invalid type"), QStringLiteral("OrdersChannel"),
            identifier.isText() ? identifier.text() : QStringLiteral("null"));
    }
    const JsonValue body = frame["message"]["body"];
    const JsonValue data = body["data"];
    if (!data.isObject()) {
        throw JsonTypeError(QStringLiteral("order message: \"message\".\"body\".\"data\" must be "
                                           "a map, got %1")
                                .arg(QLatin1StringView(jsonKindName(data.kind()))));
    }
    const Included included = getIncludedByIdType(body["included"]);
    // No links are passed, so the order's next is none.
    return OrderMessage { Order::fromJson(Resource(data), included) };
}
