#pragma once

#include "server/json/json_value.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

using Json = nlohmann::ordered_json;

// A brand the store also trades under (one element of the brand list; a plain map, not a
// resource). The selected brand's id travels with every request.
class VirtualBrand
{
public:
    QString id; // in text form whatever kind the server sent; "null" when it sent none
    QString name; // shown by the menu settings
    bool isDefault = false;
    QString posStoreName; // shown by the brand picker; falls back to the name
    std::optional<QString> posWebAddress;
    std::optional<QString> posLogoUrl;

    static VirtualBrand fromJson(JsonValue map);
    // {"id", "name", "default", "posStoreName", "posWebAddress", "posLogoUrl"}
    Json toJson() const;

    bool operator==(const VirtualBrand &) const = default;
};
