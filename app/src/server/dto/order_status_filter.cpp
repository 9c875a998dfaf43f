/*
 * Reads one order-list tab, turning the resource id into its enum value.
 */
#include "server/dto/order_status_filter.h"

#include "server/json/record_reader.h"

OrderStatusFilter OrderStatusFilter::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "order_status_filter");
    OrderStatusFilter f;
    const auto id = EnumCodec<OrderStatusFilterId>::fromCode(in.optionalId());
    if (!id) {
        in.fail("id", QStringLiteral("must be one of scheduled, pending, ready, completed"));
    }
    // Relies on fail() not returning: dereferencing an empty `id` would be undefined behaviour.
    f.id = *id;
    f.name = in.text("name");
    f.count = in.integer("count");
    return f;
}
