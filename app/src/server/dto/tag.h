#pragma once

#include "server/dto/image_data.h"

#include <QString>

#include <optional>

class Resource;

// A product tag; allergen tags are printed on labels.
class Tag
{
public:
    QString id;
    QString name;
    bool allergen = false;
    std::optional<QString> code;
    std::optional<ImageData> image;

    // A "tag" resource.
    static Tag fromJson(const Resource &resource);

    // The flat form: "id", "name", "allergen", "code", "image", every key always written.
    nlohmann::ordered_json toJson() const;
    // Reads the flat form back; throws JsonReadError on the first violation.
    static Tag fromInlineJson(JsonValue json);
};
