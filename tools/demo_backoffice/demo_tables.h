#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <utility>

namespace demo {

// Table 5, sat down and not yet paid: several dishes, some of them more than once, and a service
// charge, so that the table can be split by item (shared dishes and the charge spread over the
// guests) and paid guest by guest. Its id and its document.
std::pair<QString, nlohmann::json> tableFiveOrder();

} // namespace demo
