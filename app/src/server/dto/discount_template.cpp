/*
 * Reads a store's discount template from a plain map and writes it back under the same five keys.
 */
#include "server/dto/discount_template.h"

#include "server/json/json_text_form.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

DiscountTemplate DiscountTemplate::fromInlineJson(JsonValue map)
{
    const RecordReader in = RecordReader::forMap(map, "discount_template");
    DiscountTemplate d;
    // The id is taken in text form, so the integer 7 and the text "7" give the same id.
    d.id = jsonTextForm(in.value("id"));
    d.name = in.text("name");
    d.pricingType = in.text("pricing_type");
    // A number as it is; a text must hold a decimal; any other kind means no value.
    d.pricingValue = in.value("pricing_value").isText() ? in.decimalText("pricing_value")
                                                        : in.lenientDecimal("pricing_value");
    d.pinRequired = in.optionalBoolean("pin_required").value_or(false);
    return d;
}

Json DiscountTemplate::toJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["name"] = jsonText(name);
    out["pricing_type"] = jsonText(pricingType);
    // An absent value goes out as null, which the reader above turns back into none.
    out["pricing_value"] = jsonOptional(pricingValue);
    out["pin_required"] = pinRequired;
    return out;
}
