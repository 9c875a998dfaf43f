/*
 * Reads a delivery group: its driver, the ids of its orders, its order numbers and its colour.
 * Both lists go through a store on the included set, so that a group met again through another of
 * its orders does not have them parsed again. Status and pay are checked but not stored.
 */
#include "server/dto/delivery_group.h"

#include "server/dto/user.h"
#include "server/json/record_reader.h"

namespace {

// Returns none when there is no data, and an empty list when the data is an empty list. One
// reference without a text id fails the whole list.
std::optional<QList<QString>> orderReferences(const RecordReader &in)
{
    const JsonValue data = in.linkage("orders");
    if (data.isAbsent()) {
        return std::nullopt;
    }
    if (!data.isArray()) {
        in.fail("orders", QStringLiteral("relationship data must be a list"));
    }
    QList<QString> ids;
    ids.reserve(data.size());
    for (const JsonValue element : data.elements()) {
        const JsonValue id = element["id"];
        if (!id.isText()) {
            in.fail("orders", QStringLiteral("references must have a text \"id\""));
        }
        ids.append(id.text());
    }
    return ids;
}

std::optional<QList<qint64>> orderNumbers(const RecordReader &in)
{
    const auto list = in.optionalList("order_ids");
    if (!list) {
        return std::nullopt;
    }
    QList<qint64> out;
    out.reserve(list->size());
    for (const JsonValue element : list->elements()) {
        // Numbers sent as texts are not converted: [12, "13"] fails instead of giving 12 alone.
        if (element.kind() != JsonKind::integer) {
            in.fail("order_ids", QStringLiteral("must hold only integers"));
        }
        out.append(element.toInt());
    }
    return out;
}

} // namespace

DeliveryGroup DeliveryGroup::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "delivery_group");
    in.requireAttributes();
    in.requireRelationships();
    DeliveryGroup g;
    if (auto driver = in.toOne<User>("driver", included)) {
        g.driver = std::make_shared<const User>(std::move(*driver));
    }
    // A group reached from each of its orders lists them all: its lists are read once.
    static const char referencesKind = 0;
    // The addresses of these two objects, not their values, tell the two kinds of stored list
    // apart, so each needs its own static object.
    static const char numbersKind = 0;
    const JsonValue references = in.linkage("orders");
    // Only a real list is stored for reuse; absent data or data of another kind goes straight to
    // the reader, which returns none or fails.
    g.orders = references.isArray() ? included.once<std::optional<QList<QString>>>(
                   references, &referencesKind, [&] { return orderReferences(in); })
                                    : orderReferences(in);
    g.id = in.optionalId();
    const JsonValue numbers = in.value("order_ids");
    g.orderIds = numbers.isArray() ? included.once<std::optional<QList<qint64>>>(
                     numbers, &numbersKind, [&] { return orderNumbers(in); })
                                   : orderNumbers(in);
    in.expectOptionalText("status");
    g.color = in.optionalColor("color");
    // Both 2.5 and "2.50" pass, while a missing value fails the group.
    if (!in.lenientDecimal("pay_per_delivery")) {
        in.fail("pay_per_delivery", QStringLiteral("must be a number or a text holding one"));
    }
    return g;
}
