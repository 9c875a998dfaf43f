#pragma once

#include "server/dto/image_data.h"

#include <QString>

#include <optional>

class Resource;

// A bundle that the operator fills line by line (its lines are DealLine records).
class Deal
{
public:
    QString id;
    QString name;
    QString description;
    std::optional<ImageData> image;
    // "half_half" marks a half-and-half deal.
    std::optional<QString> code;
    // The extra charge of a half-and-half deal.
    std::optional<double> splitProductsCharge;
    std::optional<QString> categoryId;

    // A deal resource (its "type" is not checked). "category_id" may be any value but null and
    // is kept as its text form (the integer 7 gives "7").
    static Deal fromJson(const Resource &resource);

    // The flat form: every key always written. The image is written but not read back.
    nlohmann::ordered_json toInlineJson() const;
    static Deal fromInlineJson(JsonValue json);
};
