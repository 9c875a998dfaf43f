/*
 * Turns a menu product from the server's resource form into a Product, and converts that to and
 * from a flat JSON form. The two readers differ in where the related records come from: fromJson
 * looks them up in the included index, fromInlineJson finds them nested in the object. Both share
 * readProductValues and readMenuStanding for the keys that are alike, so a change there affects
 * both forms. toInlineJson has to keep writing what those helpers and fromInlineJson read.
 */
#include "server/dto/product.h"

#include "server/dto/enums/enum_read.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// The run of values a product carries alike in its server form and its flat form.
void readProductValues(const RecordReader &in, Product &p)
{
    p.name = in.text("name");
    // A missing colour is replaced at once, so the flat form carries the default as a real colour
    // and a later read cannot tell that none was sent.
    p.bgBtnColour = in.optionalColor("bg_btn_colour").value_or(defaultButtonBlue);
    p.frBtnColour = in.optionalColor("fr_btn_colour").value_or(defaultButtonBlack);
    p.description = in.optionalText("description");
    // The flat form holds the price as a JSON number, so this shared read has to accept a number.
    p.price = in.parsedDecimal("price");
    // When no known code is found the type becomes other, and toInlineJson then writes the code of
    // other; the code that was received is not kept.
    p.prodType = readKnownCode<ProductType>(in, "prod_type").value_or(ProductType::other);
    p.optionValues = in.boolean("option_values");
    p.image = in.optionalObject<ImageData>("image");
}

// How the shop has the product on its menu just now: featured, new or snoozed.
void readMenuStanding(const RecordReader &in, Product &p)
{
    p.featureRank = in.lenientInteger("feature_rank");
    p.featureReason = in.optionalText("feature_reason");
    p.isNew = Product::parseIsNew(in.value("is_new"));
    p.newUntil = Product::parseNewUntil(in.value("new_until"));
    p.snoozed = in.lenientBoolean("snoozed").value_or(false);
    p.snoozedUntil = in.lenientLocalDateTime("snoozed_until");
}

} // namespace

Product Product::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "product");
    in.requireAttributes();
    in.requireRelationships();

    Product p;
    // The related records are read before the product's own values, so a broken included record is
    // reported ahead of a bad name or price.
    p.category = in.toOne<Category>("category", included);
    p.productAttributes = in.toMany<ProductAttribute>("product_attributes", included);
    p.tags = in.toMany<Tag>("tags", included);
    // An empty tag list means no tags at all; one whose references are all missing stays empty.
    if (p.tags && in.linkage("tags").size() == 0) {
        p.tags.reset();
    }

    p.id = in.id();
    // This "id" is the product number, while in.id() above is the resource id. The flat form keeps
    // them apart as "product_id" and "id".
    p.productId = in.integer("id");
    readProductValues(in, p);
    readMenuStanding(in, p);
    return p;
}

QList<Tag> Product::allergens() const
{
    QList<Tag> out;
    if (tags) {
        for (const Tag &tag : *tags) {
            if (tag.allergen) {
                out.append(tag);
            }
        }
    }
    return out;
}

std::optional<bool> Product::parseIsNew(JsonValue value)
{
    switch (value.kind()) {
    case JsonKind::boolean:
        return value.toBool();
    case JsonKind::integer:
    case JsonKind::unsignedInteger:
    case JsonKind::decimal:
        // Any number other than zero counts as true, so 2 and -1 give the same result as 1.
        return value.toDouble() != 0;
    case JsonKind::text: {
        // Trimming comes before the empty test below, so a text of blanks alone counts as false.
        const QString text = value.text().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            return true;
        }
        if (text.isEmpty() || text == QLatin1String("false") || text == QLatin1String("0")) {
            return false;
        }
        // A text such as "yes" gives none rather than false, which keeps an unreadable flag
        // distinct from a product that is not new.
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QDate> Product::parseNewUntil(JsonValue value)
{
    const auto parsed = parseDateTime(value);
    if (!parsed) {
        return std::nullopt;
    }
    // parseDateTime gives a zoned text in UTC (so its UTC date) and a plain one as written.
    return parsed->date();
}

std::optional<QString> Product::formatNewUntil(const std::optional<QDate> &date)
{
    // A set but invalid QDate has 0 for year, month and day, and would otherwise be written as
    // 0000-00-00.
    if (!date || !date->isValid()) {
        return std::nullopt;
    }
    return QString::asprintf("%04d-%02d-%02d", date->year(), date->month(), date->day());
}

Json Product::toInlineJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["product_id"] = productId;
    out["name"] = jsonText(name);
    out["bg_btn_colour"] = jsonText(colorToHex(bgBtnColour));
    out["fr_btn_colour"] = jsonText(colorToHex(frBtnColour));
    out["description"] = jsonText(description);
    out["price"] = price;
    out["prod_type"] = jsonText(EnumCodec<ProductType>::toCode(prodType));
    out["option_values"] = optionValues;
    out["image"] = image ? image->toJson() : Json(nullptr);
    out["category"] = category ? category->toInlineJson() : Json(nullptr);
    out["product_attributes"] = jsonListOrNull(
        productAttributes, [](const ProductAttribute &a) { return a.toInlineJson(); });
    out["tags"] = jsonListOrNull(tags, [](const Tag &t) { return t.toJson(); });
    out["feature_rank"] = jsonOptional(featureRank);
    out["feature_reason"] = jsonText(featureReason);
    out["is_new"] = jsonOptional(isNew);
    out["new_until"] = jsonText(formatNewUntil(newUntil));
    out["snoozed"] = snoozed;
    // The field holds local time, so it is converted on the way out: 20:00 in a zone one hour
    // ahead of UTC becomes 19:00 UTC. readMenuStanding turns it back into local time.
    out["snoozed_until"] = snoozedUntil ? jsonDateTime(snoozedUntil->toUTC()) : Json(nullptr);
    return out;
}

Product Product::fromInlineJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "product");
    Product p;
    p.id = in.text("id");
    p.productId = in.parsedInteger("product_id");
    readProductValues(in, p);
    p.category = in.optionalObject<Category>("category");
    p.productAttributes = in.optionalObjects<ProductAttribute>("product_attributes");
    p.tags = in.optionalObjects<Tag>("tags");
    readMenuStanding(in, p);
    return p;
}
