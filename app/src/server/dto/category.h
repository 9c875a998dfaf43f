#pragma once

#include "server/dto/button_colours.h"
#include "server/dto/image_data.h"

#include <QString>

#include <optional>

class Resource;

// A menu category.
class Category
{
public:
    QString id;
    QString name;
    ArgbColor bgBtnColour = defaultButtonBlue;
    ArgbColor frBtnColour = defaultButtonBlack;
    QString friendlyId;
    std::optional<QString> description;
    std::optional<ImageData> image;
    // Whether products of this category can be sold in halves.
    bool splitProduct = false;
    std::optional<double> splitProductsCharge;
    std::optional<QString> displayType;

    // A "category" resource.
    static Category fromJson(const Resource &resource);

    // The flat form: every key always written, nested records in place.
    nlohmann::ordered_json toInlineJson() const;
    // Reads the flat form back; throws JsonReadError on the first violation.
    static Category fromInlineJson(JsonValue json);
};
