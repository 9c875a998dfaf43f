/*
 * Reads one option group offered for a product, with its choosable values, from a resource and the
 * resources included with it. Side wraps the nested readers in lambdas that turn a JsonReadError
 * into none, so one bad option or value does not cost the whole side. Errors in the side's own
 * fields still reach the caller.
 */
#include "server/dto/side.h"

#include "server/json/json_errors.h"
#include "server/json/record_reader.h"

ProductOptionCustomValue ProductOptionCustomValue::fromJson(
    const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "product_option_custom_value", TypeCheck::none);
    in.requireAttributes();
    in.requireRelationships();
    ProductOptionCustomValue c;
    c.productOptionValue = in.requiredToOne<ProductOptionValue>("product_option_value", included);
    c.id = in.id();
    // The expect calls here and below keep no value. They only check the fields, and when a check
    // fails Side::fromJson drops this custom value.
    in.expectInteger("id");
    c.isDefault = in.boolean("default");
    in.expectBoolean("substitute");
    in.expectBoolean("active");
    return c;
}

Side Side::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "side", TypeCheck::none);
    in.requireAttributes();
    in.requireRelationships();
    Side s;

    // A product option that cannot be read leaves the side without one.
    const auto readOption
        = [](const Resource &r, const Included &inc) -> std::optional<ProductOption> {
        try {
            return ProductOption::fromJson(r, inc);
        } catch (const JsonReadError &) {
            return std::nullopt;
        }
    };
    // Two layers of none meet here: the outer one when toOne yields no option, the inner one when
    // readOption caught a failure. value_or flattens both into a plain none.
    s.productOption = in.toOne<std::optional<ProductOption>>("product_option", included, readOption)
                          .value_or(std::nullopt);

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
            // With three values of which the second failed to read, the list ends up with two.
            if (value) {
                s.productOptionCustomValues.append(*value);
            }
        }
    }

    s.id = in.optionalId();
    in.expectOptionalBoolean("show_online");
    in.expectOptionalBoolean("show_pos");
    return s;
}
