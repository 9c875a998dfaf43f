#include "server/dto/side.h"

#include "server/dto/menu_reading.h"
#include "server/json/json_errors.h"

ProductOptionCustomValue ProductOptionCustomValue::fromJson(
    const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "product_option_custom_value", TypeCheck::none);
    in.requireAttributes();
    in.requireRelationships();
    ProductOptionCustomValue c;
    c.productOptionValue = in.requiredToOne<ProductOptionValue>("product_option_value", included,
        [](const Resource &r, const Included &) { return ProductOptionValue::fromJson(r); });
    c.id = in.id();
    in.integer("id");
    c.isDefault = in.boolean("default");
    in.boolean("substitute");
    in.boolean("active");
    return c;
}

Side Side::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "side", TypeCheck::none);
    in.requireAttributes();
    in.requireRelationships();
    Side s;

    // A product option that cannot be read leaves the side without one.
    if (const JsonValue option = in.linkage("product_option"); !option.isAbsent()) {
        in.resolve(option, included, [&](const Resource &r) {
            try {
                s.productOption = ProductOption::fromJson(r, included);
            } catch (const JsonReadError &) {
                s.productOption.reset();
            }
        });
    }

    // A custom value that cannot be read is left out; the others stay.
    const auto readValue
        = [](const Resource &r, const Included &inc) -> std::optional<ProductOptionCustomValue> {
        try {
            return ProductOptionCustomValue::fromJson(r, inc);
        } catch (const JsonReadError &) {
            return std::nullopt;
        }
    };
    if (const auto values = in.toMany<std::optional<ProductOptionCustomValue>>(
            "product_option_custom_values", included, readValue)) {
        s.productOptionCustomValues.reserve(values->size());
        for (const auto &value : *values) {
            if (value) {
                s.productOptionCustomValues.append(*value);
            }
        }
    }

    s.id = in.optionalId();
    in.lenientInt("position");
    in.optionalBool("show_online");
    in.optionalBool("show_pos");
    return s;
}
