#pragma once

#include "utils/debouncer.h"

#include <QString>

// The order-taking screen's waiting actions: a background menu load never cancels a waiting tile
// tap or Add.
using ActionDebouncer = Debouncer;

// The keys of the order-taking screen's waiting actions, one per kind of action.
namespace debounce_keys {
inline const QString menuLoad = QStringLiteral("menu_load");
// A tile's tap waits under its own key: a second tap of the same tile replaces it, a tap of
// another tile waits beside it.
inline const QString tileTap = QStringLiteral("tile_tap:");
inline QString tileTapOf(const QString &itemId)
{
    return tileTap + itemId;
}
inline const QString add = QStringLiteral("add");
inline const QString tillReset = QStringLiteral("till_reset");
} // namespace debounce_keys
