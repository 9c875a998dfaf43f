/*
 * Builds the document of one unpaid order at table 5. The menu first puts the dish lines on a bare
 * order and returns their sum; the service charge, the table and its area then join the included
 * resources. Last, the order's data is written anew around those lines, with totals that agree
 * with the sum and links that match the ids of the included resources.
 */
#include "demo_tables.h"

#include "demo_menu.h"
#include "demo_payments.h"

#include <string>
#include <vector>

namespace demo {

namespace {

using Json = nlohmann::json;

// Used both to find the seeded table and to name the one made up in its place.
const char *const kTableFiveName = "5";

// Gives empty text for a missing key, for a value that isn't text and for a JSON value that isn't
// an object, since find() then returns end(). Callers can therefore pass parts of the seed without
// checking them first.
std::string tableFieldText(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The resource of `type` and `id` in `list`; null when it is not there.
Json tableDocResource(const Json &list, const char *type, const std::string &id)
{
    if (!list.is_array()) {
        return nullptr;
    }
    for (const Json &r : list) {
        if (r.is_object() && tableFieldText(r, "type") == type && tableFieldText(r, "id") == id) {
            return r;
        }
    }
    return nullptr;
}

// The seeded table named "5" and its area, as the table areas document has them; the table is
// null when the seed has none.
std::pair<Json, Json> seededTableFive(const Json &tableAreas)
{
    // value() throws on anything but an object, hence the check before it. Tables are looked for
    // under "included", while their areas are in the document's main "data" list.
    const Json included = tableAreas.is_object() ? tableAreas.value("included", Json()) : Json();
    if (!included.is_array()) {
        return { nullptr, nullptr };
    }
    for (const Json &r : included) {
        if (!r.is_object() || tableFieldText(r, "type") != "table"
            || tableFieldText(r.value("attributes", Json::object()), "name") != kTableFiveName) {
            continue;
        }
        // Each step falls back to an empty object, so a table with no area link ends in null and
        // is returned with a null area. The first table of the right name wins.
        const Json link = r.value("relationships", Json::object())
                              .value("table_area", Json::object())
                              .value("data", Json());
        const Json area = link.is_object() ? tableDocResource(tableAreas.value("data", Json()),
                              "table_area", tableFieldText(link, "id"))
                                           : Json();
        return { r, area };
    }
    return { nullptr, nullptr };
}

} // namespace

std::pair<QString, Json> tableFiveOrder(const Json &tableAreas, const DemoMenu &menu)
{
    const std::string id = "75";
    // Two Margheritas, a Pepperoni, two Garlic breads and four Lemonades.
    const std::vector<MenuLine> dishes = { { 101, 2 }, { 102, 1 }, { 111, 2 }, { 121, 4 } };
    Json order = { { "data",
                       { { "id", id }, { "type", "order" }, { "attributes", Json::object() },
                           { "relationships", Json::object() } } },
        { "included", Json::array() } };
    const qint64 items = menu.putLines(order, dishes);
    Json included = order["included"];
    // Only the lines and the included resources are kept from the bare order; its data object is
    // replaced below.
    const Json lines = order["data"]["relationships"]["cart_items"]["data"];
    // The house's 10% service charge, on top of the dishes.
    const qint64 service = (items + 5) / 10;
    included.push_back({ { "id", "chg-t5" }, { "type", "charge" },
        { "attributes", { { "amount", paymentText(service) }, { "charge_type", "service" } } } });
    auto [table, area] = seededTableFive(tableAreas);
    if (table.is_null()) {
        table = { { "id", "305" }, { "type", "table" },
            { "attributes",
                { { "name", kTableFiveName }, { "covers", 4 }, { "shape", "square" },
                    { "x_size", 2 }, { "y_size", 2 }, { "x_position", 5 }, { "y_position", 1 } } },
            { "relationships", Json::object() } };
    }
    included.push_back(table);
    // Without this check a table in no area would leave a null among the included resources.
    if (!area.is_null()) {
        included.push_back(area);
    }
    // With items at 5385 and service at 539 the total is 5924. Nothing has been paid, so the
    // amount due is the same figure.
    const std::string total = paymentText(items + service);
    const Json attributes = { { "order_id", 1105 }, { "order_type_code", "table_order" },
        { "order_status", "pending" }, { "payment_status", "unpaid" }, { "payment_due", total },
        { "total", total }, { "sub_total", paymentText(items) }, { "discount_total", "0.00" },
        { "created_at", "2026-01-05T12:15:00Z" } };
    // The table link takes its id from whichever table was used, seeded or made up, so it leads to
    // the one in "included".
    const Json data = { { "id", id }, { "type", "order" }, { "attributes", attributes },
        { "relationships",
            { { "cart_items", { { "data", lines } } },
                { "charges",
                    { { "data", Json::array({ { { "type", "charge" }, { "id", "chg-t5" } } }) } } },
                { "table", { { "data", { { "type", "table" }, { "id", table["id"] } } } } },
                { "order_payments", { { "data", Json::array() } } } } } };
    return { QString::fromStdString(id), { { "data", data }, { "included", included } } };
}

} // namespace demo
