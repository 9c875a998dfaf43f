#pragma once

#include "server/dto/image_data.h"

#include <QDateTime>
#include <QString>

#include <optional>

class Resource;

// A sellable variant of a product, such as a size.
class ProductAttribute
{
public:
    QString name;
    QString id;
    bool ignoreSplit = false;
    double price = 0;
    // True when option groups are offered for the variant.
    bool optionValues = false;
    // The number of the product this variant belongs to.
    qint64 productId = 0;
    std::optional<ImageData> image;
    bool snoozed = false;
    std::optional<QDateTime> snoozedUntil; // local time

    // A "product_attribute" resource; "price" must be a text holding a decimal and the
    // "product" relationship must carry the product's number as text.
    static ProductAttribute fromJson(const Resource &resource);

    // The flat form: every key always written, nested records in place.
    nlohmann::ordered_json toInlineJson() const;
    // Reads the flat form back; throws JsonReadError on the first violation.
    static ProductAttribute fromInlineJson(JsonValue json);
};
