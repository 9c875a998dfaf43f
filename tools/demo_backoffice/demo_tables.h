#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <utility>

namespace demo {

class DemoMenu;

// Table 5, sat down and not yet paid: several of the menu's dishes, some of them more than once,
// and a service charge, so that the table can be split by item (shared dishes and the charge spread
// over the guests) and paid guest by guest. Its id and its document. The order sits at the table
// named "5" of `tableAreas` (the seed's table areas document), with that table's id and area, so
// that the table picker knows the table as taken by it; a seed without such a table gets a table of
// the order's own, in no area.
std::pair<QString, nlohmann::json> tableFiveOrder(
    const nlohmann::json &tableAreas, const DemoMenu &menu);

} // namespace demo
