#pragma once

#include "server/json/json_write.h"

#include <QString>

#include <optional>

class JsonValue;

// The terminal's chosen card-payment path.
class CardReaderSelection
{
public:
    QString mode = QStringLiteral("on_device"); // "on_device", "viva" or "wisepos"
    std::optional<QString> readerId;
    std::optional<QString> readerLabel;

    bool isViva() const { return mode == QLatin1String("viva") && readerId.has_value(); }
    bool isWisepos() const { return mode == QLatin1String("wisepos") && readerId.has_value(); }
    bool isServerDriven() const { return isViva() || isWisepos(); }

    // Throws JsonTypeError for a non-map or a key of the wrong kind; a missing "mode" is
    // "on_device".
    static CardReaderSelection fromJson(JsonValue map);
    // Always all three keys, null values included.
    Json toJson() const;

    bool operator==(const CardReaderSelection &) const = default;
};
