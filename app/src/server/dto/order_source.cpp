/*
 * Reads a sales channel and its setting from resources; the setting is found through the channel's
 * relationship among the included resources. The setting alone can be written back, in the same
 * resource shape it was read from, with both flags under "attributes".
 */
#include "server/dto/order_source.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

OrderSourceSetting OrderSourceSetting::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "order_source_setting");
    in.requireAttributes();
    OrderSourceSetting s;
    s.id = in.id();
    s.isDefault = in.boolean("default");
    s.creditPayments = in.boolean("credit_payments");
    return s;
}

Json OrderSourceSetting::toJson() const
{
    Json attributes = Json::object();
    attributes["default"] = isDefault;
    attributes["credit_payments"] = creditPayments;
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["type"] = "order_source_setting";
    // Moved and not copied; `attributes` must not be used after this line.
    out["attributes"] = std::move(attributes);
    return out;
}

OrderSource OrderSource::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "order_source");
    in.requireAttributes();
    OrderSource s;
    s.orderSourceSetting = in.toOne<OrderSourceSetting>("order_source_setting", included);
    s.id = in.id();
    s.name = in.text("name");
    s.code = in.text("code");
    s.color = in.optionalColor("color");
    // The icon is checked and then dropped, so a value of the wrong kind can still fail the
    // source.
    in.expectOptionalText("icon");
    return s;
}
