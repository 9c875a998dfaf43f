/*
 * Indexes the seed's JSON documents by "type/id" and uses that index to write and read the lines
 * of an order document. The index is filled once, at construction, and lookups hand out copies, so
 * changing an order never changes the menu. putLines drops an order's old line records and builds
 * new ones with their sub-total; linesOf follows the same "cart_items" and "order_products" links
 * back to product ids and quantities, so a change to the shape in one must be made in the other.
 * Money is summed in whole pence and becomes decimal text only when written.
 */
#include "demo_menu.h"

#include "demo_payments.h"

#include <set>

namespace demo {

namespace {

using Json = nlohmann::json;

// Gives "" when `object` is not an object, the key is absent or its value is not a string, so
// callers can read odd records without an exception.
std::string menuText(const Json &object, const char *key)
{
    const auto found = object.is_object() ? object.find(key) : object.end();
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A product with id "12" becomes "product/12". An id held as a number would read as "", which is
// why index() admits only records whose type and id are both strings.
QString keyOf(const Json &resource)
{
    return QString::fromStdString(menuText(resource, "type") + "/" + menuText(resource, "id"));
}

void index(std::map<QString, Json> &into, const Json &list)
{
    if (!list.is_array()) {
        return;
    }
    for (const Json &resource : list) {
        if (resource.is_object() && resource.value("id", Json()).is_string()
            && resource.value("type", Json()).is_string()) {
            // emplace leaves an entry that is already there, so when two documents carry the same
            // resource the first one indexed wins.
            into.emplace(keyOf(resource), resource);
        }
    }
}

// The resource must have both keys, because operator[] on a const object does not tolerate a
// missing one. What index() stored meets this.
Json reference(const Json &resource)
{
    return { { "type", resource["type"] }, { "id", resource["id"] } };
}

} // namespace

std::map<QString, Json> seedResources(const DemoSeed &seed)
{
    std::map<QString, Json> resources;
    for (const SeedRoute &route : seed.routes) {
        // With exceptions turned off, a body that is not JSON parses to a discarded value. That is
        // not an object, so the route is skipped and the others still load.
        const Json document = Json::parse(route.body.toStdString(), nullptr, false);
        if (!document.is_object()) {
            continue;
        }
        const Json data = document.value("data", Json());
        // "data" may be one resource or a list; one is wrapped so that index() sees a list either
        // way. It goes in before "included", so a document's main record takes precedence over a
        // side copy.
        index(resources, data.is_object() ? Json::array({ data }) : data);
        index(resources, document.value("included", Json()));
    }
    return resources;
}

std::optional<Json> seedKitchenPrinter(const DemoSeed &seed)
{
    const Json &terminal = seed.terminalDocument;
    if (!terminal.is_object() || !terminal.contains("included")) {
        return std::nullopt;
    }
    std::map<QString, Json> printers;
    index(printers, terminal["included"]);
    const auto kitchen
        = printers.find(QStringLiteral("kitchen_printer/") + seed.kitchenPrinterIds.value(0));
    return kitchen == printers.end() ? std::nullopt : std::optional<Json>(kitchen->second);
}

DemoMenu::DemoMenu(const DemoSeed &seed)
    : m_resources(seedResources(seed))
    , m_kitchenPrinter(seedKitchenPrinter(seed))
{ }

std::optional<Json> DemoMenu::resource(const char *type, const QString &id) const
{
    const auto found = m_resources.find(QLatin1String(type) + QLatin1Char('/') + id);
    return found == m_resources.end() ? std::nullopt : std::optional<Json>(found->second);
}

// Also none when the product is there but its price is neither a number nor decimal text. A price
// of "4.50" gives 450.
std::optional<qint64> DemoMenu::pricePence(qint64 productId) const
{
    const std::optional<Json> product = resource("product", QString::number(productId));
    return product
        ? paymentPence(product->value("attributes", Json::object()).value("price", Json()))
        : std::nullopt;
}

std::string DemoMenu::nameOf(qint64 productId) const
{
    const std::optional<Json> product = resource("product", QString::number(productId));
    return product ? menuText(product->value("attributes", Json::object()), "name") : std::string();
}

qint64 DemoMenu::putLines(Json &order, const std::vector<MenuLine> &lines) const
{
    // This reference stays valid when order["included"] is assigned further down, since nlohmann's
    // default object is a std::map, whose elements do not move on insertion.
    Json &data = order["data"];
    const std::string orderId = menuText(data, "id");
    // What the old lines brought along goes with them.
    static const std::set<std::string> lineTypes = { "cart_item", "order_product",
        "order_product_option_value", "product", "category", "kitchen_printer" };
    Json included = Json::array();
    for (const Json &r : order.value("included", Json::array())) {
        // Records of other types, such as the order's payments, are kept. Products, categories and
        // printers are dropped too, as the loop below adds back those still needed.
        if (lineTypes.count(menuText(r, "type")) == 0) {
            included.push_back(r);
        }
    }
    std::set<QString> seen;
    // Adds a shared record once: two lines of the same product get one product, one category and
    // one printer record between them. Cart items and order products bypass this, their ids being
    // unique to the line.
    const auto include = [&](const Json &resource) {
        if (seen.insert(keyOf(resource)).second) {
            included.push_back(resource);
        }
    };
    Json items = Json::array();
    qint64 subTotal = 0;
    int n = 0;
    for (const MenuLine &line : lines) {
        const std::optional<Json> product = resource("product", QString::number(line.productId));
        const std::optional<qint64> price = pricePence(line.productId);
        if (!product || !price) {
            continue;
        }
        // Only lines that are kept advance `n`. On order "7" the second kept line gets the suffix
        // "7-2", hence "ci-7-2" and "op-7-2".
        const std::string suffix = orderId + "-" + std::to_string(++n);
        // A price of 450 and a quantity of 3 make 1350, written "13.50".
        const std::string lineTotal = paymentText(*price * line.quantity);
        subTotal += *price * line.quantity;
        include(*product);
        const Json category = product->value("relationships", Json::object())
                                  .value("category", Json::object())
                                  .value("data", Json());
        if (const std::optional<Json> found = category.is_object()
                ? resource("category", QString::fromStdString(menuText(category, "id")))
                : std::nullopt) {
            include(*found);
        }
        Json kitchens = Json::array();
        if (m_kitchenPrinter) {
            kitchens.push_back(reference(*m_kitchenPrinter));
            include(*m_kitchenPrinter);
        }
        const std::string name = nameOf(line.productId);
        items.push_back({ { "type", "cart_item" }, { "id", "ci-" + suffix } });
        included.push_back({ { "id", "ci-" + suffix }, { "type", "cart_item" },
            { "attributes",
                { { "name", name }, { "quantity", line.quantity }, { "price_total", lineTotal } } },
            { "relationships",
                { { "deal", { { "data", nullptr } } },
                    { "order_products",
                        { { "data",
                            Json::array({ { { "type", "order_product" },
                                { "id", "op-" + suffix } } }) } } } } } });
        // linesOf reads "product_id" and "quantity" back from this record, not from the cart item,
        // and needs the product id as an integer.
        included.push_back({ { "id", "op-" + suffix }, { "type", "order_product" },
            { "attributes",
                { { "product_id", line.productId }, { "quantity", line.quantity },
                    { "description", name }, { "price", paymentText(*price) },
                    { "price_subtotal", lineTotal }, { "price_total", lineTotal } } },
            { "relationships",
                { { "order_attributes", { { "data", Json::array() } } },
                    { "order_product_option_values", { { "data", Json::array() } } },
                    { "product", { { "data", reference(*product) } } },
                    { "kitchen_printers", { { "data", kitchens } } } } } });
    }
    order["included"] = included;
    // Only a missing or malformed value is replaced, so links such as "order_payments" survive a
    // change of lines.
    if (!data["relationships"].is_object()) {
        data["relationships"] = Json::object();
    }
    data["relationships"]["cart_items"] = { { "data", items } };
    // The order's total and "payment_due" are not touched here; the returned sub-total lets the
    // caller bring them into line.
    data["attributes"]["sub_total"] = paymentText(subTotal);
    return subTotal;
}

// Only order products reachable from the order through a cart item count; a stray one in
// "included" is ignored. One without an integer product id is passed over, and a quantity that is
// not an integer reads as 1.
std::vector<MenuLine> DemoMenu::linesOf(const Json &order)
{
    const Json included = order.value("included", Json::array());
    // Resolves a resource's links to full records in link order. Type and id are compared as JSON
    // values, so the text "5" does not match the number 5, and a link without a record yields
    // nothing.
    const auto related = [&included](const Json &resource, const char *name) {
        std::vector<Json> found;
        const Json data = resource.value("relationships", Json::object())
                              .value(name, Json::object())
                              .value("data", Json::array());
        for (const Json &link : data.is_array() ? data : Json::array()) {
            for (const Json &r : included) {
                if (r.value("type", Json()) == link.value("type", Json())
                    && r.value("id", Json()) == link.value("id", Json())) {
                    found.push_back(r);
                }
            }
        }
        return found;
    };
    std::vector<MenuLine> lines;
    for (const Json &item : related(order.value("data", Json::object()), "cart_items")) {
        for (const Json &product : related(item, "order_products")) {
            const Json a = product.value("attributes", Json::object());
            const Json quantity = a.value("quantity", Json(1));
            if (a.value("product_id", Json()).is_number_integer()) {
                lines.push_back({ a["product_id"].get<qint64>(),
                    quantity.is_number_integer() ? quantity.get<qint64>() : 1 });
            }
        }
    }
    return lines;
}

} // namespace demo
