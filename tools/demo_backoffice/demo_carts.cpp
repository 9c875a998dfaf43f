/*
 * Keeps the shop's open carts in memory and answers the requests that make, change, discount and
 * read them. A request comes in through answer(), which picks the cart and the step from the path
 * and method, changes the cart, and replies with the whole cart freshly built by document().
 * Prices, names and references come from one table of resources keyed "type/id", filled from the
 * seed and updated through remember(). A cart holds copies of the products, customer and table it
 * was given, and lives here until confirm() turns it into an order document and drops it.
 */
#include "demo_carts.h"

#include "demo_menu.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <set>

namespace demo {

namespace {

using Json = nlohmann::json;

// The reply to a request that is turned down: the HTTP status, with the reason under "messages"
// and "success" false.
CartAnswer cartRefusal(const char *message, int status)
{
    return { status, Json { { "success", false }, { "messages", message } } };
}

// A missing key, a null and a number all read as an empty text, so callers need no type check of
// their own but cannot tell these cases apart.
QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// Money as the back office writes it: a decimal text with two places.
std::string money(double amount)
{
    // QString::number writes a decimal point whatever the system's locale: 2.5 becomes "2.50".
    return QString::number(amount, 'f', 2).toStdString();
}

// Takes a price written as text or as a number; any other kind, or a text that is no number,
// counts as 0. The resource must have "attributes", since a const lookup cannot add them.
double priceOf(const Json &product)
{
    const Json &price = product["attributes"].value("price", Json("0"));
    return price.is_string() ? QString::fromStdString(price.get<std::string>()).toDouble()
        : price.is_number()  ? price.get<double>()
                             : 0.0;
}

// The short type and id pair by which one resource points to another; the full resource goes
// separately into the document's "included" list.
Json reference(const Json &resource)
{
    return { { "type", resource["type"] }, { "id", resource["id"] } };
}

} // namespace

DemoCarts::DemoCarts(const DemoSeed &seed)
    : m_resources(seedResources(seed))
    , m_kitchenPrinter(seedKitchenPrinter(seed))
{ }

void DemoCarts::remember(const Json &resource)
{
    // A resource with the same type and id is replaced. A cart that already took the old one keeps
    // its own copy, while whatever that copy refers to is looked up here each time the cart is
    // written out.
    m_resources[textOf(resource, "type") + QLatin1Char('/') + textOf(resource, "id")] = resource;
}

void DemoCarts::continueNumbering(int made)
{
    // The larger count wins, so numbering cannot step back onto a number already given out. With a
    // count of 5 taken up, the next cart is 7006.
    m_nextCart = std::max(m_nextCart, made);
}

// Hands back a copy, so a caller may keep it after the table changes; none when the type and id
// are not known.
std::optional<Json> DemoCarts::resource(const char *type, const QString &id) const
{
    const auto it = m_resources.find(QLatin1String(type) + QLatin1Char('/') + id);
    return it == m_resources.end() ? std::nullopt : std::optional<Json>(it->second);
}

// Returning none means the request is not one for the carts, or uses a method they do not take at
// that address. A known address with an unknown cart is answered with a 404 instead.
std::optional<CartAnswer> DemoCarts::answer(
    const QByteArray &method, const QString &path, const QByteArray &body)
{
    static const QRegularExpression address(
        QStringLiteral("^carts(?:/([^/]+))?(?:/(items)(?:/([^/]+))?)?$"));
    const QRegularExpressionMatch match = address.match(path);
    if (!match.hasMatch()) {
        return manualDiscount(method, path, body);
    }
    // The parser is told not to throw: a missing or malformed body gives a value that is no object
    // and is then treated as an empty one. GET and DELETE can so pass through without a body.
    const Json request = Json::parse(body.toStdString(), nullptr, false);
    const Json content = request.is_object() ? request : Json::object();
    // Must come before the cart lookup: the pattern reads "carts/items" as a cart whose id is
    // "items". Posting here makes the cart together with its first line.
    if (path == QLatin1String("carts/items")) {
        return method == "POST" ? std::optional(addLine(std::nullopt, content)) : std::nullopt;
    }
    if (path == QLatin1String("carts")) {
        // An empty cart, made before its first line (for a customer chosen first).
        const Json order = content.value("order", Json::object());
        return method == "POST" ? std::optional(CartAnswer { 200,
                   document(
                       newCart(order.is_object() ? textOf(order, "order_type_code") : QString())) })
                                : std::nullopt;
    }
    const bool items = match.hasCaptured(2);
    const QString cartId = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
    const QString lineId = QUrl::fromPercentEncoding(match.captured(3).toUtf8());
    // "carts/items/5" lands here: the pattern matches it only by leaving the cart's id out, and a
    // line cannot be reached without its cart.
    if (cartId.isEmpty()) {
        return std::nullopt;
    }
    const auto cart = m_carts.find(cartId);
    if (cart == m_carts.end()) {
        return cartRefusal("Cart not found", 404);
    }
    if (!items) {
        if (method == "GET") {
            return CartAnswer { 200, document(cartId) };
        }
        if (method == "PATCH") {
            return patch(cart->second, cartId, content);
        }
        return std::nullopt;
    }
    if (lineId.isEmpty()) {
        // The cart was found above, so addLine() appends to it and does not make a new one.
        return method == "POST" ? std::optional(addLine(cartId, content)) : std::nullopt;
    }
    if (method != "PATCH" && method != "DELETE") {
        return std::nullopt;
    }
    return changeLine(QString::fromLatin1(method), cart->second, cartId, lineId, content);
}

// Reached for paths that are not a cart's own address. Only a cart still open matches; once
// confirmed it is gone from m_carts, and the request is left to others by returning none.
std::optional<CartAnswer> DemoCarts::manualDiscount(
    const QByteArray &method, const QString &path, const QByteArray &body)
{
    static const QRegularExpression address(QStringLiteral("^orders/([^/]+)/manual_discount$"));
    const QRegularExpressionMatch match = address.match(path);
    const QString cartId = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
    if (!match.hasMatch() || !contains(cartId) || (method != "POST" && method != "DELETE")) {
        return std::nullopt;
    }
    Cart &cart = m_carts.at(cartId);
    if (method == "DELETE") {
        // Takes off every manual discount at once. The coupon is held apart and stays.
        cart.discounts.clear();
        return CartAnswer { 200, document(cartId) };
    }
    std::string refusal;
    const std::optional<DemoDiscount> discount
        = demoManualDiscount(Json::parse(body.toStdString(), nullptr, false), refusal);
    if (!discount) {
        return cartRefusal(refusal.c_str(), 422);
    }
    // Discounts add up: a second one joins the first and does not replace it.
    cart.discounts.push_back(*discount);
    return CartAnswer { 200, document(cartId) };
}

// Turns the chosen options of a cart item into names, prices and quantities. None means an option
// could not be resolved and the line must be refused; an empty list simply means no options were
// chosen.
std::optional<std::vector<DemoCarts::LineOption>> DemoCarts::optionsOf(const Json &item) const
{
    std::vector<LineOption> options;
    const Json chosen = item.value("options", Json::array());
    if (!chosen.is_array()) {
        return std::nullopt;
    }
    for (const Json &option : chosen) {
        if (!option.is_object() || !option.value("id", Json()).is_number_integer()) {
            return std::nullopt;
        }
        const qint64 quantity = option.value("quantity", Json(1)).is_number_integer()
            ? option["quantity"].get<qint64>()
            : 1;
        // The id sent is that of the product's own entry for the option. It is looked up before
        // the quantity is judged, so an unknown option is refused even when it is being taken off.
        const std::optional<Json> custom
            = resource("product_option_custom_value", QString::number(option["id"].get<qint64>()));
        if (!custom) {
            return std::nullopt;
        }
        if (quantity < 1) {
            continue; // a default taken off costs nothing
        }
        // The entry carries no name or price used here; those come from the option value it points
        // to, which has to be known as well.
        const Json ref = custom->value("relationships", Json::object())
                             .value("product_option_value", Json::object())
                             .value("data", Json());
        const std::optional<Json> value
            = ref.is_object() ? resource("product_option_value", textOf(ref, "id")) : std::nullopt;
        if (!value) {
            return std::nullopt;
        }
        // The value's id is kept as text in the resources but sent as a number on the order line;
        // an id that is not numeric goes out as null.
        bool numeric = false;
        const qint64 valueId = textOf(*value, "id").toLongLong(&numeric);
        options.push_back({ (*value)["attributes"].value("name", std::string()), priceOf(*value),
            quantity, numeric ? Json(valueId) : Json() });
    }
    return options;
}

// Adds one line to the given cart, or to a new one when no id is given. With an id, the caller
// must have checked that the cart exists, since the map would otherwise create it.
CartAnswer DemoCarts::addLine(const std::optional<QString> &cartId, const Json &body)
{
    const Json item = body.value("cart_item", Json());
    if (!item.is_object()) {
        return cartRefusal("\"cart_item\" must be a map", 422);
    }
    // The prefix tells the kind of product: "p_12" is looked up as product 12.
    const QString productId = textOf(item, "product_id");
    // Only whole products are seeded: a product's variant ("pa_") is not known here.
    const std::optional<Json> product = productId.startsWith(QLatin1String("p_"))
        ? resource("product", productId.mid(2))
        : std::nullopt;
    if (!product) {
        return cartRefusal("Product not found", 422);
    }
    const qint64 quantity
        = item.value("quantity", Json(1)).is_number_integer() ? item["quantity"].get<qint64>() : 1;
    if (quantity < 1) {
        return cartRefusal("Quantity must be at least 1", 422);
    }
    std::optional<std::vector<LineOption>> options = optionsOf(item);
    if (!options) {
        return cartRefusal("Option not found", 422);
    }
    // The cart is made only after the product, quantity and options have passed, so a refused
    // first line leaves no empty cart behind.
    const QString id = cartId ? *cartId : newCart(textOf(item, "order_type"));
    // The line counter is shared by all carts, so a line's id is unique across the shop. The "ci-"
    // prefix matters: document() cuts off three characters to derive the other ids.
    m_carts[id].lines.push_back(
        { QStringLiteral("ci-%1").arg(++m_nextLine), *product, quantity, std::move(*options) });
    return { 200, document(id) };
}

QString DemoCarts::newCart(const QString &orderTypeCode)
{
    // Numbers, as the real back office gives them: payments address an order by its number.
    const QString id = QString::number(7000 + ++m_nextCart);
    // The map entry comes into being here, under a number that has not been used before because
    // the counter only goes up.
    m_carts[id].orderTypeCode = orderTypeCode;
    m_carts[id].createdAt = QDateTime::currentDateTimeUtc();
    return id;
}

// The cart and the id must belong together: the change is made on the one, the answer is built
// from the other.
CartAnswer DemoCarts::changeLine(const QString &method, Cart &cart, const QString &cartId,
    const QString &lineId, const Json &body)
{
    const auto line = std::find_if(
        cart.lines.begin(), cart.lines.end(), [&](const Line &l) { return l.id == lineId; });
    if (line == cart.lines.end()) {
        return cartRefusal("Cart item not found", 404);
    }
    const Json item = body.value("cart_item", Json::object());
    if (method == QLatin1String("DELETE")) {
        cart.lines.erase(line);
    } else if (item.contains("quantity")) {
        // Zero is let through on purpose, as it removes the line below. A body without a quantity
        // changes nothing and gets the cart as it stands.
        if (!item["quantity"].is_number_integer() || item["quantity"].get<qint64>() < 0) {
            return cartRefusal("Quantity must be a whole number", 422);
        }
        const qint64 quantity = item["quantity"].get<qint64>();
        if (quantity == 0) {
            cart.lines.erase(line);
        } else {
            // The quantity sent is the new total for the line, not an amount to add.
            line->quantity = quantity;
        }
    }
    return { 200, document(cartId) };
}

// Changes only what the body names; a key left out leaves that part of the cart alone.
CartAnswer DemoCarts::patch(Cart &cart, const QString &cartId, const Json &body)
{
    const Json order = body.value("order", Json::object());
    if (order.contains("order_type_code")) {
        cart.orderTypeCode = textOf(order, "order_type_code");
        if (cart.orderTypeCode != QLatin1String("delivery")) {
            cart.address.reset(); // only a delivery goes somewhere
        }
    }
    if (order.contains("address_attributes")) {
        const Json &given = order["address_attributes"];
        // The address id is derived from the cart's, so cart 7001 has address 107001, and giving
        // an address again keeps that id.
        if (!given.is_object()) {
            return cartRefusal("\"address_attributes\" must be a map", 422);
        }
        // The order keeps its own copy of where it goes, as the back office does.
        Json attributes = Json::object();
        for (const char *key : { "line1", "line2", "city", "post_code", "lat", "lng" }) {
            // A part that was not sent is stored as null, so the new address replaces the old one
            // whole and nothing of it is merged in.
            attributes[key] = given.value(key, Json());
        }
        // Numbered as a record of its own, apart from the customers' addresses.
        cart.address
            = Json { { "id", std::to_string(100000 + cartId.toLongLong()) }, { "type", "address" },
                  { "attributes", attributes }, { "relationships", Json::object() } };
    }
    if (order.contains("customer_id")) {
        cart.customer = resource("customer", textOf(order, "customer_id"));
        if (!cart.customer) {
            return cartRefusal("Customer not found", 422);
        }
    }
    if (order.contains("table_id")) {
        // An explicit null takes the cart off its table. The check below therefore refuses only an
        // id that was given and is not known.
        cart.table = order["table_id"].is_null() ? std::nullopt
                                                 : resource("table", textOf(order, "table_id"));
        if (!order["table_id"].is_null() && !cart.table) {
            return cartRefusal("Table not found", 422);
        }
    }
    // A due time and "as soon as possible" exclude each other, so setting one removes the other.
    // If a body carries both, "due_asap" is handled last and wins.
    if (order.contains("due_time")) {
        cart.fields["due_time"] = order["due_time"];
        cart.fields.erase("due_asap");
    }
    if (order.contains("due_asap")) {
        cart.fields["due_asap"] = order["due_asap"];
        cart.fields.erase("due_time");
    }
    // A cart holds one coupon: a new code takes the place of the earlier one, even if it brings no
    // discount.
    if (order.contains("coupon")) {
        // Any code but the shop's is taken without a discount, as the back office does.
        cart.coupon = demoCouponDiscount(textOf(order, "coupon"));
    }
    if (order.contains("order_source_code")) {
        const QString code = textOf(order, "order_source_code");
        cart.orderSource.reset();
        // The source is named by its code while resources are keyed by id, so all of them are
        // searched. The slash in the prefix keeps out other types whose names merely begin alike.
        for (const auto &[key, resource] : m_resources) {
            if (key.startsWith(QLatin1String("order_source/"))
                && textOf(resource["attributes"], "code") == code) {
                cart.orderSource = resource;
            }
        }
        if (!cart.orderSource) {
            return cartRefusal("Order source not found", 422);
        }
    }
    return { 200, document(cartId) };
}

// Builds the cart as one document, the order under "data" and everything it refers to under
// "included". Nothing is cached, so each answer shows the current lines and discounts. The cart
// must exist: at() throws for an unknown id.
Json DemoCarts::document(const QString &cartId) const
{
    const Cart &cart = m_carts.at(cartId);
    Json included = Json::array();
    std::set<QString> seen;
    // Each resource once, with what it refers to where the seed has it (a customer's addresses).
    const auto include = [&](const Json &resource) {
        const auto add = [&](const Json &one) {
            // The insertion succeeds only the first time a type and id are seen, so two lines of
            // the same product include it once.
            if (seen.insert(textOf(one, "type") + QLatin1Char('/') + textOf(one, "id")).second) {
                included.push_back(one);
            }
        };
        add(resource);
        const Json relationships = resource.value("relationships", Json::object());
        if (!relationships.is_object()) {
            return;
        }
        for (const Json &relation : relationships) {
            const Json data = relation.is_object() ? relation.value("data", Json()) : Json();
            // A single reference is wrapped in a list so that both forms run through the same
            // loop; a null one becomes a list holding null, which is skipped.
            const Json refs = data.is_array() ? data : Json::array({ data });
            for (const Json &ref : refs) {
                if (!ref.is_object()) {
                    continue;
                }
                const auto found
                    = m_resources.find(textOf(ref, "type") + QLatin1Char('/') + textOf(ref, "id"));
                if (found != m_resources.end()) {
                    // Adds the related resource without following its own relations, which keeps
                    // the document small and cannot loop when two resources point at each other.
                    add(found->second);
                }
            }
        }
    };
    Json items = Json::array();
    double total = 0;
    for (const Line &line : cart.lines) {
        double unitPrice = priceOf(line.product);
        // All ids of a line share its number: line "ci-3" has product "op-3", whose options are
        // "op-3-v1", "op-3-v2" and so on.
        const std::string productId = "op-" + line.id.mid(3).toStdString();
        Json optionRefs = Json::array();
        for (size_t i = 0; i < line.options.size(); ++i) {
            const LineOption &option = line.options[i];
            const std::string optionId = productId + "-v" + std::to_string(i + 1);
            // Options are charged per piece of the product. A product at 8.00 with two of an
            // option at 1.50 costs 11.00 each, and three of them make a line of 33.00.
            unitPrice += option.price * double(option.quantity);
            included.push_back({ { "id", optionId }, { "type", "order_product_option_value" },
                { "attributes",
                    { { "quantity", option.quantity }, { "price", money(option.price) },
                        { "price_subtotal", money(option.price * double(option.quantity)) },
                        { "name", option.name },
                        { "product_option_value_id", option.valueId } } } });
            optionRefs.push_back({ { "type", "order_product_option_value" }, { "id", optionId } });
        }
        const double lineTotal = unitPrice * double(line.quantity);
        // Every product goes to the kitchen's printer, as the shop routes its menu.
        Json kitchenRefs = Json::array();
        if (m_kitchenPrinter) {
            kitchenRefs.push_back(reference(*m_kitchenPrinter));
            include(*m_kitchenPrinter);
        }
        total += lineTotal;
        include(line.product);
        // "price" is the product's bare price; the subtotal and total include its options and the
        // quantity.
        included.push_back({ { "id", productId }, { "type", "order_product" },
            { "attributes",
                { { "product_id", line.product["attributes"].value("id", Json()) },
                    { "description", line.product["attributes"].value("name", Json("")) },
                    { "quantity", line.quantity }, { "price", money(priceOf(line.product)) },
                    { "price_subtotal", money(lineTotal) }, { "price_total", money(lineTotal) } } },
            { "relationships",
                { { "order_attributes", { { "data", Json::array() } } },
                    { "order_product_option_values", { { "data", optionRefs } } },
                    { "product", { { "data", reference(line.product) } } },
                    { "kitchen_printers", { { "data", kitchenRefs } } } } } });
        included.push_back({ { "id", line.id.toStdString() }, { "type", "cart_item" },
            { "attributes",
                { { "name", line.product["attributes"].value("name", Json("")) },
                    { "quantity", line.quantity }, { "price_total", money(lineTotal) } } },
            { "relationships",
                { { "deal", { { "data", nullptr } } },
                    { "order_products",
                        { { "data",
                            Json::array({ { { "type", "order_product" },
                                { "id", productId } } }) } } } } } });
        items.push_back({ { "type", "cart_item" }, { "id", line.id.toStdString() } });
    }
    std::vector<DemoDiscount> discounts = cart.discounts;
    // The coupon goes last, so the manual discounts before it keep their positions, and with them
    // their ids, when a coupon comes or goes.
    if (cart.coupon) {
        discounts.push_back(*cart.coupon);
    }
    // Discounts are worked out in whole cents. Rounding is needed because a product such as 19.99
    // * 100 can fall just below 1999 in floating point, and plain truncation would lose a cent.
    const qint64 subtotalMinor = qint64(std::llround(total * 100));
    const std::vector<qint64> amounts = demoDiscountAmounts(subtotalMinor, discounts);
    Json discountRefs = Json::array();
    qint64 discountMinor = 0;
    for (size_t i = 0; i < discounts.size(); ++i) {
        const std::string id = "disc-" + cartId.toStdString() + "-" + std::to_string(i + 1);
        // Relies on one amount for each discount, in the same order as the list passed in.
        included.push_back(demoDiscountResource(id, discounts[i], amounts[i]));
        discountRefs.push_back({ { "type", "discount" }, { "id", id } });
        discountMinor += amounts[i];
    }
    // Starts from the due time fields as they were sent; the attributes set below are written over
    // them.
    Json attributes = cart.fields;
    // The cart already carries the number the order will be known by.
    attributes["order_id"] = cartId.toLongLong();
    attributes["created_at"] = cart.createdAt.toUTC().toString(Qt::ISODate).toStdString();
    attributes["order_status"] = "cart";
    attributes["payment_status"] = "unpaid";
    attributes["order_type_code"] = cart.orderTypeCode.toStdString();
    // With a subtotal of 3300 cents and 300 cents of discounts this writes "30.00".
    attributes["total"] = money(double(subtotalMinor - discountMinor) / 100.0);
    attributes["sub_total"] = money(total);
    attributes["discount_total"] = money(double(discountMinor) / 100.0);
    // What the receipt prints as the discount.
    attributes["discount"] = attributes["discount_total"];
    Json relationships = { { "cart_items", { { "data", items } } },
        { "discounts", { { "data", discountRefs } } } };
    // A part the cart does not have is left out of the relationships altogether, not written as
    // null.
    const auto relate = [&](const char *name, const std::optional<Json> &resource) {
        if (resource) {
            relationships[name] = { { "data", reference(*resource) } };
            include(*resource);
        }
    };
    relate("customer", cart.customer);
    // The address exists only in the cart and not among the resources, so it is included from the
    // cart's own copy.
    relate("address", cart.address);
    relate("table", cart.table);
    relate("order_source", cart.orderSource);
    return { { "data",
                 { { "id", cartId.toStdString() }, { "type", "order" },
                     { "attributes", attributes }, { "relationships", relationships } } },
        { "included", included } };
}

Json DemoCarts::confirm(const QString &cartId)
{
    // The document has to be built before the cart is erased, as it is read from the cart. An
    // unknown id throws here, with nothing changed.
    Json order = document(cartId);
    m_carts.erase(cartId);
    // Only the status differs from the cart's last answer: the number stays the same and the
    // payment status is still "unpaid".
    order["data"]["attributes"]["order_status"] = "pending";
    return order;
}

} // namespace demo
