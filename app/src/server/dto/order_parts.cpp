/*
 * Reads three small pieces of an order out of JSON maps and writes them back as maps, with keys in
 * the order they are assigned. The readers differ in how they treat bad input: a status entry
 * without a known code and a contact that is not a map come back as none, while a removed item
 * falls back to defaults for its description and quantity. They share no state and can be called
 * in any order.
 */
#include "server/dto/order_parts.h"

#include "server/dto/enums/enum_read.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

std::optional<OrderStatusButton> OrderStatusButton::tryFromJson(JsonValue map)
{
    // The status is settled before the captions are read, so nothing in the captions of a dropped
    // entry can fail the read.
    const RecordReader in = RecordReader::forMap(map, "order_status_details");
    const auto status = readKnownCode<OrderStatus>(in, "status");
    if (!status) {
        return std::nullopt;
    }
    OrderStatusButton b;
    b.status = *status;
    b.statusName = in.optionalText("status_name");
    b.buttonName = in.optionalText("button_name");
    return b;
}

Json OrderStatusButton::toJson() const
{
    Json out = Json::object();
    out["status"] = jsonText(EnumCodec<OrderStatus>::toCode(status));
    out["status_name"] = jsonText(statusName);
    out["button_name"] = jsonText(buttonName);
    return out;
}

std::optional<OrderContact> OrderContact::tryFromJson(JsonValue value)
{
    // Tested before forMap, which wants an object: a null or missing contact is ordinary input
    // here and must not become an error.
    if (!value.isObject()) {
        return std::nullopt;
    }
    const RecordReader in = RecordReader::forMap(value, "unregistered_customer");
    // A map with none of the three names still gives a contact, with all fields empty; none means
    // that there was no map.
    OrderContact c;
    c.firstName = in.optionalText("first_name");
    c.lastName = in.optionalText("last_name");
    c.mobile = in.optionalText("mobile");
    return c;
}

Json OrderContact::toJson() const
{
    Json out = Json::object();
    out["first_name"] = jsonText(firstName);
    out["last_name"] = jsonText(lastName);
    out["mobile"] = jsonText(mobile);
    return out;
}

RemovedItem RemovedItem::fromJson(JsonValue map)
{
    const RecordReader in = RecordReader::forMap(map, "removed_items");
    RemovedItem r;
    r.description = in.optionalText("description").value_or(QString());
    // The default replaces only a quantity that could not be read: "abc" gives 1, but a 0 that was
    // sent stays 0.
    r.quantity = in.lenientInteger("quantity").value_or(1);
    r.note = in.optionalText("note");
    r.removedAt = in.lenientDateTime("removed_at");
    return r;
}

Json RemovedItem::toJson() const
{
    Json out = Json::object();
    out["description"] = jsonText(description);
    out["quantity"] = quantity;
    out["note"] = jsonText(note);
    out["removed_at"] = jsonDateTime(removedAt);
    return out;
}
