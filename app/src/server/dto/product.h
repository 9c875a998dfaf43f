#pragma once

#include "server/dto/button_colours.h"
#include "server/dto/category.h"
#include "server/dto/enums/product_type.h"
#include "server/dto/image_data.h"
#include "server/dto/product_attribute.h"
#include "server/dto/tag.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Included;
class Resource;

// One sellable menu item.
class Product
{
public:
    QString name;
    QString id; // the resource id
    ArgbColor bgBtnColour = defaultButtonBlue;
    ArgbColor frBtnColour = defaultButtonBlack;
    std::optional<QString> description;
    qint64 productId = 0; // the product number, distinct from the resource id
    std::optional<ImageData> image;
    double price = 0; // base price in the currency's major unit
    ProductType prodType = ProductType::other;
    // True when option groups are offered for the product.
    bool optionValues = false;
    std::optional<Category> category;
    std::optional<QList<ProductAttribute>> productAttributes;
    std::optional<QList<Tag>> tags;
    std::optional<qint64> featureRank;
    std::optional<QString> featureReason;
    std::optional<bool> isNew;
    // A calendar date (the product counts as new until its local midnight).
    std::optional<QDate> newUntil;
    // Temporarily unavailable, until `snoozedUntil` when that is set.
    bool snoozed = false;
    std::optional<QDateTime> snoozedUntil; // local time

    // A "product" resource with the answer's included index. An included category, variant or
    // tag that fails to read fails the product; references missing from the index are left out.
    static Product fromJson(const Resource &resource, const Included &included);

    // The flat form: every key always written, nested records in place.
    nlohmann::ordered_json toInlineJson() const;
    // Reads the flat form back; throws JsonReadError on the first violation.
    static Product fromInlineJson(JsonValue json);

    // The tags flagged as allergens, in tag order; empty when there are no tags.
    QList<Tag> allergens() const;

    // "is_new": a boolean as it stands; a number is true unless zero; a text (trimmed, any case)
    // "true"/"1" is true and "false"/"0"/"" false; anything else none.
    static std::optional<bool> parseIsNew(JsonValue value);
    // "new_until": the calendar date of a date-time text (the UTC date when it carries a zone);
    // a text that is no date-time gives none.
    static std::optional<QDate> parseNewUntil(JsonValue value);
    // YYYY-MM-DD (2025-03-09); none gives none.
    static std::optional<QString> formatNewUntil(const std::optional<QDate> &date);
};
