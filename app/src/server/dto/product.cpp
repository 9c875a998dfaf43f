#include "server/dto/product.h"

#include "server/dto/menu_reading.h"

Product Product::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "product");
    in.requireAttributes();
    in.requireRelationships();

    const auto readCategory
        = [](const Resource &r, const Included &) { return Category::fromJson(r); };
    const auto readAttribute
        = [](const Resource &r, const Included &) { return ProductAttribute::fromJson(r); };
    const auto readTag = [](const Resource &r, const Included &) { return Tag::fromJson(r); };

    Product p;
    p.category = in.toOne<Category>("category", included, readCategory);
    p.productAttributes
        = in.toMany<ProductAttribute>("product_attributes", included, readAttribute);
    p.tags = in.toMany<Tag>("tags", included, readTag);
    // An empty tag list means no tags at all; one whose references are all missing stays empty.
    if (p.tags && in.linkage("tags").size() == 0) {
        p.tags.reset();
    }

    p.id = in.id();
    p.productId = in.integer("id");
    p.name = in.text("name");
    p.bgBtnColour = in.color("bg_btn_colour", defaultButtonBlue);
    p.frBtnColour = in.color("fr_btn_colour", defaultButtonBlack);
    p.description = in.optionalText("description");
    p.price = menu_reading::requiredNumber(in, "price");
    p.prodType = productTypeFromJson(in.optionalText("prod_type"));
    p.optionValues = in.boolean("option_values");
    p.image = readOptionalImage(in, "image");
    p.featureRank = in.lenientInt("feature_rank");
    p.featureReason = in.optionalText("feature_reason");
    p.isNew = parseIsNew(in.value("is_new"));
    p.newUntil = parseNewUntil(in.value("new_until"));
    p.snoozed = in.isTrue("snoozed");
    p.snoozedUntil = menu_reading::localDateTime(in, "snoozed_until");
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
        return value.toDouble() != 0;
    case JsonKind::text: {
        const QString text = value.text().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) {
            return true;
        }
        if (text.isEmpty() || text == QLatin1String("false") || text == QLatin1String("0")) {
            return false;
        }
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
    if (!date || !date->isValid()) {
        return std::nullopt;
    }
    return QString::asprintf("%04d-%02d-%02d", date->year(), date->month(), date->day());
}
