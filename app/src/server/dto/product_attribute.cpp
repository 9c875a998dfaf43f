/*
 * Reads a product's variant from a server resource or from the flat JSON form, and writes the flat
 * form. The forms differ in where the product number is found and in how the price is held, so
 * each reader handles those itself. The remaining values go through readAttributeValues in both
 * cases, and toInlineJson must keep writing the keys it reads.
 */
#include "server/dto/product_attribute.h"

#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// The product's number from relationship "product": the relationship, its data and the data's id
// must be there, and the id must be a text holding a whole number.
qint64 readProductNumber(const RecordReader &in)
{
    const JsonValue id = in.linkage("product")["id"];
    // Absence is tested before the kind, since an absent value is not a text either and would
    // otherwise get the message about the wrong kind.
    if (id.isAbsent()) {
        in.fail("product", QStringLiteral("relationship with a product id is required"));
    }
    if (!id.isText()) {
        in.fail("product",
            QStringLiteral("id must be a text, got %1")
                .arg(QLatin1String(jsonKindName(id.kind()))));
    }
    // The test below asks whether parseInt gave a result, not whether the number is non-zero, so a
    // product number of 0 is accepted.
    const auto number = parseInt(id.textView());
    if (!number) {
        // Both arguments go into one arg call, which fills the places in a single pass; a "%1"
        // inside the received id is therefore shown as it came.
        throw JsonFormatError(QStringLiteral("%1: \"product\" id is not a whole number: \"%2\"")
                                  .arg(QLatin1String(in.record()), id.text()));
    }
    return *number;
}

// The values an attribute carries alike in its server form and its flat form, after its price.
void readAttributeValues(const RecordReader &in, ProductAttribute &a)
{
    a.ignoreSplit = in.boolean("ignore_split");
    a.optionValues = in.boolean("option_values");
    a.image = in.optionalObject<ImageData>("image");
    a.snoozed = in.lenientBoolean("snoozed").value_or(false);
    a.snoozedUntil = in.lenientLocalDateTime("snoozed_until");
}

} // namespace

ProductAttribute ProductAttribute::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "product_attribute");
    in.requireAttributes();
    in.requireRelationships();
    ProductAttribute a;
    a.id = in.id();
    a.name = in.text("name");
    // The number comes from the relationship here, whereas the flat form has it as a plain
    // "product_id" key.
    a.productId = readProductNumber(in);
    a.price = in.decimalText("price");
    readAttributeValues(in, a);
    return a;
}

Json ProductAttribute::toInlineJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["name"] = jsonText(name);
    out["product_id"] = productId;
    out["price"] = price;
    out["ignore_split"] = ignoreSplit;
    out["option_values"] = optionValues;
    out["image"] = image ? image->toJson() : Json(nullptr);
    out["snoozed"] = snoozed;
    out["snoozed_until"] = snoozedUntil ? jsonDateTime(snoozedUntil->toUTC()) : Json(nullptr);
    return out;
}

ProductAttribute ProductAttribute::fromInlineJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "product_attribute");
    ProductAttribute a;
    a.id = in.text("id");
    a.name = in.text("name");
    a.productId = in.parsedInteger("product_id");
    // toInlineJson writes the price as a JSON number, so the text-only read that fromJson uses
    // would not fit here.
    a.price = in.parsedDecimal("price");
    readAttributeValues(in, a);
    return a;
}
