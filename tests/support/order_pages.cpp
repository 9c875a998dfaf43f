/*
 * Generates a page of orders in the JSON:API layout, where records point at each other by type and
 * id and the related ones travel in one `included` list. orderPage() first adds the records that
 * orders have in common, then a delivery group if asked, then walks the orders, appending each
 * one's own records and cart lines. Values are fixed or computed from the loop numbers, so a given
 * shape describes the same page each time. A reference resolves only if it is formed with the same
 * type, prefix and number as its record, so change both sides together.
 */
#include "order_pages.h"

#include "server/json/json_write.h"

#include <string>

namespace testing_support {

namespace {

std::string text(int n)
{
    return std::to_string(n);
}

// A bare pointer to a record, with no attributes: ref("order", "1003") gives
// `{"type":"order","id":"1003"}`. Whoever calls this must see that the record itself is added
// somewhere on the page.
Json ref(const char *type, const std::string &id)
{
    return { { "type", type }, { "id", id } };
}

// A relationship to exactly one record. Relationships to several put a list of refs under "data"
// instead, even when the list holds one, and an absent one has null there.
Json has(const char *type, const std::string &id)
{
    return { { "data", ref(type, id) } };
}

// These sizes bound the shared records however many orders are asked for: orders pick from them by
// remainder, so past 20 orders the customers repeat and a reader meets the same record from
// several orders.
constexpr int kCustomers = 20;
constexpr int kProducts = 50;
constexpr int kCategories = 8;
constexpr int kMethods = 3;

std::string orderId(int order)
{
    // Order 3 becomes "1003". The refs in addGroup() and the orders themselves both come through
    // here, which keeps them equal.
    return text(1000 + order);
}

// Addresses carry whole-number ids, as the server's do.
std::string addressId(int customer)
{
    // Customers 0 to 19 get "200" to "219", clear of the store's own address "900", which has the
    // same type. Raising kCustomers to 701 or more would make the two collide.
    return text(200 + customer);
}

void addShared(Json &included)
{
    // Adds 105 records whatever the shape: 3 for the store, its address and the online setting, 40
    // for customers and their addresses, 8 categories, 50 products, 3 payment methods and a
    // kitchen printer.
    included.push_back({ { "id", "12" }, { "type", "store" },
        { "attributes",
            { { "name", "High Street" }, { "logo", { { "url", "https://img.example/logo.png" } } },
                { "telephone", "01234 567890" }, { "collection_time_eta", 20 },
                { "delivery_time_eta", 45 }, { "cash_payment", true } } },
        { "relationships", { { "address", has("address", "900") } } } });
    included.push_back({ { "id", "900" }, { "type", "address" },
        { "attributes", { { "line1", "1 High Street" }, { "city", "Leeds" } } } });
    included.push_back({ { "id", "os1" }, { "type", "online_setting" },
        { "attributes",
            { { "kiosk_welcome_image", { { "url", "https://img.example/welcome.png" } } },
                { "kiosk_slideshow_interval", 8 } } } });
    for (int c = 0; c < kCustomers; ++c) {
        // Adding 100 keeps the last part of the mobile number at three digits: customer 7 gets
        // "07700 900107". The customer and the address after it use the same `c`, so the link
        // between them holds.
        included.push_back({ { "id", "c" + text(c) }, { "type", "customer" },
            { "attributes",
                { { "first_name", "First" + text(c) }, { "last_name", "Last" + text(c) },
                    { "mobile", "07700 900" + text(100 + c) }, { "email", "c@example.com" },
                    { "loyalty_points", c * 10 }, { "orders", c }, { "email_marketing", true },
                    { "lifetime_orders_value", 123.5 } } },
            { "relationships",
                { { "addresses", { { "data", Json::array({ ref("address", addressId(c)) }) } } },
                    { "last_order", { { "data", nullptr } } } } } });
        included.push_back({ { "id", addressId(c) }, { "type", "address" },
            { "attributes",
                { { "addr_type", "delivery" }, { "line1", text(c) + " High St" },
                    { "city", "Leeds" }, { "post_code", "LS1 1AA" }, { "lat", 53.8 },
                    { "lng", -1.55 } } } });
    }
    for (int k = 0; k < kCategories; ++k) {
        included.push_back({ { "id", "cat" + text(k) }, { "type", "category" },
            { "attributes",
                { { "name", "Category " + text(k) }, { "friendly_id", "cat" + text(k) } } } });
    }
    for (int p = 0; p < kProducts; ++p) {
        // The record id has a prefix and the "id" attribute is the bare number: "p23" carries 23,
        // the form in which order lines give their product_id. Categories go round by remainder,
        // so product 23 falls in "cat7".
        included.push_back({ { "id", "p" + text(p) }, { "type", "product" },
            { "attributes",
                { { "id", p }, { "name", "Product " + text(p) }, { "price", "9.50" },
                    { "option_values", true }, { "prod_type", "product_w_attrs" } } },
            { "relationships",
                { { "category", has("category", "cat" + text(p % kCategories)) } } } });
    }
    for (int m = 0; m < kMethods; ++m) {
        // Only "pm0" is cash; the other two are both cards with different ids.
        included.push_back({ { "id", "pm" + text(m) }, { "type", "payment_method" },
            { "attributes",
                { { "id", m }, { "payment_name", m ? "Card" : "Cash" },
                    { "payment_type", m ? "card" : "cash" } } } });
    }
    included.push_back({ { "id", "kp1" }, { "type", "kitchen_printer" },
        { "attributes", { { "name", "Kitchen" }, { "duplicate", false } } } });
}

// The delivery group, its driver, the driver's profile and open shift; the group and the shift
// both point at every order of the page.
void addGroup(Json &included, int orders)
{
    // Two views of the same orders: `refs` holds record ids such as "1003", `numbers` holds the
    // matching order_id values such as 5003. The second must follow the 5000 + o used in
    // orderPage(). With no orders both are empty lists, and the group is still written.
    Json refs = Json::array();
    Json numbers = Json::array();
    for (int o = 0; o < orders; ++o) {
        refs.push_back(ref("order", orderId(o)));
        numbers.push_back(5000 + o);
    }
    included.push_back({ { "id", "g1" }, { "type", "delivery_group" },
        { "attributes",
            { { "status", "out" }, { "color", "#3366ff" }, { "pay_per_delivery", "2.50" },
                { "order_ids", numbers } } },
        { "relationships",
            { { "driver", has("user", "u1") }, { "orders", { { "data", refs } } } } } });
    // The driver points at the shift and the shift points back at the driver, so these records
    // form a cycle. Code that follows links without a stop would go round for ever.
    included.push_back({ { "id", "u1" }, { "type", "user" },
        { "attributes",
            { { "name", "Dan Driver" }, { "email", "dan@example.com" }, { "is_manager", false },
                { "total_unpaid_deliveries_amount", 42.5 },
                { "deliveries",
                    { { "scheduled", 1 }, { "pending", 2 }, { "ready", 3 },
                        { "completed", 4 } } } } },
        { "relationships",
            { { "profile", has("profile", "pr1") },
                { "open_shifts",
                    { { "data", Json::array({ ref("driver_shift", "s1") }) } } } } } });
    included.push_back({ { "id", "pr1" }, { "type", "profile" },
        { "attributes", { { "first_name", "Dan" }, { "last_name", "Driver" } } } });
    // The null end_time goes with the driver listing this shift under open_shifts.
    included.push_back({ { "id", "s1" }, { "type", "driver_shift" },
        { "attributes",
            { { "start_time", "2024-05-01T09:00:00Z" }, { "end_time", nullptr },
                { "float", "25.00" } } },
        { "relationships",
            { { "user", has("user", "u1") }, { "unpaid_orders", { { "data", refs } } } } } });
}

// Appends the records of one order's lines to `included` and returns only the refs, for the
// order's cart_items. Each line adds five records: a cart item, its order product, one attribute
// and two option values. Zero lines add nothing and return an empty list.
Json orderLines(Json &included, int order, int lines)
{
    Json refs = Json::array();
    for (int l = 0; l < lines; ++l) {
        const std::string id = text(order) + "-" + text(l);
        const int product = (order * 7 + l) % kProducts;
        refs.push_back(ref("cart_item", "ci" + id));
        included.push_back({ { "id", "ci" + id }, { "type", "cart_item" },
            { "attributes",
                { { "name", "Product " + text(product) }, { "quantity", 1 },
                    { "price_total", "11.50" } } },
            { "relationships",
                { { "order_products",
                      { { "data", Json::array({ ref("order_product", "op" + id) }) } } },
                    { "deal", { { "data", nullptr } } } } } });
        included.push_back({ { "id", "op" + id }, { "type", "order_product" },
            { "attributes",
                { { "product_id", product }, { "quantity", 1 }, { "description", "Large" },
                    { "preparation_status", "toprepare" }, { "price", "9.50" },
                    { "price_subtotal", "9.50" }, { "price_total", "11.50" },
                    { "attribute_name", "Large" }, { "primary", true }, { "note", nullptr },
                    { "created_at", "2024-05-01T10:00:00Z" },
                    { "updated_at", "2024-05-01T10:00:00Z" },
                    { "added_after_kitchen_send", false } } },
            { "relationships",
                { { "order_attributes",
                      { { "data", Json::array({ ref("order_attribute", "oa" + id) }) } } },
                    { "order_product_option_values",
                        { { "data",
                            Json::array({ ref("order_product_option_value", "ov" + id + "a"),
                                ref("order_product_option_value", "ov" + id + "b") }) } } },
                    { "product", has("product", "p" + text(product)) },
                    { "kitchen_printers",
                        { { "data", Json::array({ ref("kitchen_printer", "kp1") }) } } } } } });
        included.push_back({ { "id", "oa" + id }, { "type", "order_attribute" },
            { "attributes",
                { { "quantity", 1 }, { "price", "2.00" }, { "description", "Large" },
                    { "name", "Size" }, { "product_attribute_id", product * 3 } } },
            { "relationships",
                { { "order_product_option_values", { { "data", Json::array() } } } } } });
        // The suffixes must be the ones in the order product's refs above. The two records differ
        // only in id, so they stay separate values even though their contents match.
        for (const char *suffix : { "a", "b" }) {
            included.push_back(
                { { "id", "ov" + id + suffix }, { "type", "order_product_option_value" },
                    { "attributes",
                        { { "quantity", 1 }, { "price", "1.00" }, { "price_subtotal", "1.00" },
                            { "name", "Extra cheese" }, { "product_option_value_id", 40 } } } });
        }
    }
    return refs;
}

} // namespace

// Builds the page in one pass and returns it as text. The size grows with the shape: 10 orders of
// 4 lines with the shared group give 105 shared records, 4 for the group and 23 for each order,
// 339 in `included`. With no orders, "data" is an empty list and the shared records are still
// there.
QByteArray orderPage(const OrderPageShape &shape)
{
    Json data = Json::array();
    Json included = Json::array();
    addShared(included);
    if (shape.sharedGroup) {
        addGroup(included, shape.orders);
    }
    for (int o = 0; o < shape.orders; ++o) {
        const std::string id = orderId(o);
        // Order 25 belongs to customer 5, so it refers to "c5" and address "205", the same address
        // that customer's own record lists.
        const int customer = o % kCustomers;
        // Building this also fills `included`: orderLines() appends the line records while the
        // object is being put together. The charge, discount and payment are only named here, and
        // their records follow below under the same ids.
        Json relationships = {
            { "store", has("store", "12") },
            { "customer", has("customer", "c" + text(customer)) },
            { "address", has("address", addressId(customer)) },
            { "cart_items", { { "data", orderLines(included, o, shape.lines) } } },
            { "charges", { { "data", Json::array({ ref("charge", "ch" + id) }) } } },
            { "discounts", { { "data", Json::array({ ref("discount", "dc" + id) }) } } },
            { "order_payments", { { "data", Json::array({ ref("payment", "pay" + id) }) } } },
            { "table", { { "data", nullptr } } },
        };
        if (shape.sharedGroup) {
            // Goes with addGroup() above: under the same flag the group lists each order and each
            // order names the group, so the link reads the same from both ends.
            relationships["delivery_group"] = has("delivery_group", "g1");
        }
        included.push_back({ { "id", "ch" + id }, { "type", "charge" },
            { "attributes", { { "amount", "2.50" }, { "charge_type", "delivery" } } } });
        included.push_back({ { "id", "dc" + id }, { "type", "discount" },
            { "attributes",
                { { "pricing_type", "percentage_off" }, { "pricing_value", "10" },
                    { "amount", "2.30" } } } });
        included.push_back({ { "id", "pay" + id }, { "type", "payment" },
            { "attributes",
                { { "id", o }, { "amount", "115.00" }, { "change", "0.00" },
                    { "tendered", "115.00" }, { "card_brand", "visa" },
                    { "card_last4", "4242" } } },
            { "relationships",
                { { "payment_method", has("payment_method", "pm" + text(o % kMethods)) } } } });
        // Odd orders are deliveries and even ones collections. due_time is written with an offset:
        // 11:00 at +01:00 is 10:00 UTC, the same instant as created_at, so code that drops the
        // offset is an hour out. The money is constant and not summed from the lines; 115.00
        // equals ten lines at 11.50 and stays so for any other number of lines.
        Json order = { { "id", id }, { "type", "order" },
            { "attributes",
                { { "order_id", 5000 + o },
                    { "order_type_code", o % 2 ? "delivery" : "collection" },
                    { "order_status", "inkitchen" }, { "payment_status", "paid" },
                    { "created_at", "2024-05-01T10:00:00Z" },
                    { "due_time", "2024-05-01T11:00:00+01:00" },
                    { "kitchen_send_time", "2024-05-01T10:05:00Z" }, { "amendment_count", 0 },
                    { "virtual_brand_default", true }, { "order_tax", 0 },
                    { "sub_total", "115.00" }, { "total", "117.50" }, { "payment_due", 0 },
                    { "discount", "2.30" }, { "discount_total", "2.30" },
                    { "notes", "Ring the bell" },
                    { "order_status_details",
                        { { "current_status",
                              { { "status", "inkitchen" }, { "status_name", "In kitchen" } } },
                            { "next_status",
                                { { "status", "readytocollect" },
                                    { "button_name", "Ready" } } } } } } },
            { "relationships", relationships } };
        if (shape.ordersInIncluded) {
            // Must stay ahead of the push below, which moves the order away; this one takes a
            // copy, so the order appears in both lists with the same type and id.
            included.push_back(order);
        }
        data.push_back(std::move(order));
    }
    // The page names a next one whatever the shape, so a reader that follows links will ask for
    // page 2.
    const Json links = { { "next", "https://api.example/api/v3/orders?page=2" } };
    return dumpJson(Json { { "data", data }, { "included", included }, { "links", links } });
}

} // namespace testing_support
