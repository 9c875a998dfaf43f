/*
 * Reads option groups and their choosable values from server resources. The two readers work
 * independently: a value does not keep the id of its group, and a group does not keep its values.
 * Several keys are checked for their kind and then dropped, so a malformed one can still fail the
 * record. The order of the reads decides which fault is reported when there are several.
 */
#include "server/dto/product_option.h"

#include "server/dto/image_data.h"
#include "server/json/record_reader.h"

ProductOptionValue ProductOptionValue::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "product_option_value");
    in.requireAttributes();
    in.requireRelationships();
    // The option's id is taken first and its kind checked after the colours.
    const JsonValue optionId = in.linkage("product_option")["id"];
    // Only presence is settled here, so a record with a numeric option id and a bad name is
    // reported for the name.
    if (optionId.isAbsent()) {
        in.fail("product_option", QStringLiteral("relationship with an id is required"));
    }
    ProductOptionValue v;
    v.id = in.id();
    v.name = in.text("name");
    v.bgBtnColour = in.optionalColor("bg_btn_colour").value_or(defaultButtonBlue);
    v.frBtnColour = in.optionalColor("fr_btn_colour").value_or(defaultButtonBlack);
    // The id serves only as a check and is not stored: "7" passes, the number 7 fails.
    if (!optionId.isText()) {
        in.fail("product_option",
            QStringLiteral("id must be a text, got %1")
                .arg(QLatin1String(jsonKindName(optionId.kind()))));
    }
    v.price = in.decimalText("price");
    in.expectOptionalObject<ImageData>("image");
    v.snoozed = in.lenientBoolean("snoozed").value_or(false);
    v.snoozedUntil = in.lenientLocalDateTime("snoozed_until");
    return v;
}

ProductOption ProductOption::fromJson(const Resource &resource, const Included &)
{
    const RecordReader in(resource, "product_option");
    in.requireAttributes();
    in.requireRelationships();
    // The option values would be read and every failure ignored, then dropped: nothing of them
    // can change the result, so only the shape of the relationship is checked.
    const JsonValue values = in.linkage("product_option_values");
    // An absent relationship passes and so does an empty list, but a single reference object
    // fails.
    if (!values.isAbsent() && !values.isArray()) {
        in.fail("product_option_values",
            QStringLiteral("relationship data must be a list, got %1")
                .arg(QLatin1String(jsonKindName(values.kind()))));
    }
    ProductOption o;
    o.id = in.optionalId();
    o.name = in.optionalText("name");
    // These four keys have no field to go to; they are read for their errors alone.
    in.expectOptionalBoolean("is_enable");
    in.expectOptionalBoolean("show_on_receipts");
    in.expectOptionalInteger("free_quantity");
    in.expectOptionalText("free_price");
    o.maxValPerOpt = in.optionalInteger("max_val_per_opt");
    o.minValPerOpt = in.optionalInteger("min_val_per_opt");
    in.expectOptionalText("name_online");
    return o;
}
