#pragma once

#include "server/json/json_value.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

// One size of an image: {"url": text or null}.
class ImageDataItem
{
public:
    std::optional<QString> url;

    // A plain JSON object (not a resource); "url" must be a text or null.
    static ImageDataItem fromJson(JsonValue json);
    nlohmann::ordered_json toJson() const;

    bool operator==(const ImageDataItem &) const = default;
};

// The sized variants of one image (menu items, store, receipt and company logos). The same JSON
// in server answers and in the forms the terminal stores.
class ImageData
{
public:
    std::optional<QString> url;
    std::optional<ImageDataItem> thumb;
    std::optional<ImageDataItem> mediumPlus;
    std::optional<ImageDataItem> large;
    std::optional<ImageDataItem> largePlus;
    std::optional<ImageDataItem> mobileApp100;
    std::optional<ImageDataItem> fullHd;
    std::optional<ImageDataItem> online;
    std::optional<ImageDataItem> onlineSm;
    std::optional<ImageDataItem> onlineMobile;

    // A plain JSON object. A size that is missing or null gives none; any other value must be an
    // object.
    static ImageData fromJson(JsonValue json);

    // All ten keys, always, in reading order: "url" (text or null) and each size as
    // {"url": ...} or null. Reading it back gives an equal image set.
    nlohmann::ordered_json toJson() const;

    bool operator==(const ImageData &) const = default;
};
