/*
 * Plays the server side of one cart: it listens to the requests the fake back office reports and
 * queues the answer to those it knows. A request passes the route match, then a planned failure,
 * then the change to the lines or notes, and last the whole cart is rendered as it now stands.
 * Planned failures and holds are kept per method and path, and the first matching request uses
 * them up. The sides builder at the end shares no state with the cart and renders its own document
 * of linked records.
 */
#include "fake_cart.h"

#include "utils/completion_signal.h"

#include <nlohmann/json.hpp>

namespace repeat_test {

using Json = nlohmann::ordered_json;

namespace {

// Shared by key() and handle(), so callers of failNext and holdNext give only the part after it.
const QString kApi = QStringLiteral("/api/v3/");

std::string text(const QString &s)
{
    return s.toStdString();
}

} // namespace

// Answers name the requested cart until a test changes answerId. The server is held by reference
// and has to outlive the requests handled here.
FakeCart::FakeCart(testing_support::FakeBackOffice &server, QString cartId)
    : id(cartId)
    , answerId(cartId)
    , m_server(server)
{
    // The direct connection runs handle() inside the signal's emission, so the answer is already
    // queued when the emission returns. A queued connection would add it only on a later turn of
    // the event loop.
    connect(&server, &testing_support::FakeBackOffice::requestReceived, this, &FakeCart::handle,
        Qt::DirectConnection);
}

// Must give the same string as route in handle(), or a planned failure or hold is not found:
// "PATCH" and "carts/C1" give "PATCH /api/v3/carts/C1".
QString FakeCart::key(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + kApi + path;
}

// Holds one status per route: a second call before the request comes replaces the first instead of
// planning two failures.
void FakeCart::failNext(const QByteArray &method, const QString &path, int status)
{
    m_failures.insert(key(method, path), status);
}

// The caller shares the signal with the map, and later with the response, and has to finish it to
// let the answer go. A second hold on the same route replaces the first.
std::shared_ptr<CompletionSignal> FakeCart::holdNext(const QByteArray &method, const QString &path)
{
    auto hold = std::make_shared<CompletionSignal>();
    m_holds.insert(key(method, path), hold);
    return hold;
}

testing_support::FakeResponse FakeCart::answer()
{
    return testing_support::FakeResponse::json(document());
}

// Answers four kinds of request and ignores the rest, so a test has to queue a GET of the order
// itself.
void FakeCart::handle(const testing_support::RecordedRequest &request)
{
    const QString route = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    const QString items = kApi + QStringLiteral("carts/items");
    const QString cartItems = kApi + QStringLiteral("carts/") + id + QStringLiteral("/items");
    const QString cart = kApi + QStringLiteral("carts/") + id;
    const QString order = kApi + QStringLiteral("orders/") + id;
    // An add may come with or without the cart id in its path: "carts/items" or "carts/C1/items".
    const bool isAdd
        = request.method == "POST" && (request.path == items || request.path == cartItems);
    // The trailing slash keeps the bare items path out, so a line id can be cut from what follows
    // it.
    const bool isNote = request.method == "PATCH" && request.path.startsWith(cartItems + '/');
    const bool isPatch = request.method == "PATCH" && request.path == cart;
    const bool isOrderNote = request.method == "PUT" && request.path == order;
    if (!isAdd && !isNote && !isPatch && !isOrderNote) {
        return;
    }
    // Checked before the body is read, so a failed request leaves the cart as it was and a hold on
    // the same route stays for the next one. take() removes the entry, so a retry succeeds.
    if (m_failures.contains(route)) {
        const Json body = { { "errors", Json::array({ "Not allowed" }) } };
        m_server.enqueue(request.method, request.path,
            testing_support::FakeResponse::json(body.dump(), m_failures.take(route)));
        return;
    }
    // Needed for a cart patch too, although its content changes nothing here: the patch simply
    // gets the current cart back. A body that is not JSON, or lacks a key read with at(), throws.
    const Json body = Json::parse(request.body.toStdString());
    if (isAdd) {
        const Json &item = body.at("cart_item");
        const QString itemId = QString::fromStdString(item.at("product_id").get<std::string>());
        const qint64 quantity = item.at("quantity").get<qint64>();
        auto existing = std::find_if(lines.begin(), lines.end(),
            [&itemId](const FakeCartLine &l) { return l.itemId == itemId; });
        if (mergeAdds && existing != lines.end()) {
            existing->quantity += quantity;
        } else {
            // The first add gets line id "ci1" and order product id "101", the second "ci2" and
            // "102".
            ++m_serial;
            lines.append({ QStringLiteral("ci%1").arg(m_serial), itemId, quantity,
                QString::number(100 + m_serial), std::nullopt });
        }
    } else if (isNote) {
        // The extra 1 skips the slash, so ".../carts/C1/items/ci2" gives "ci2". An id that matches
        // no line changes nothing and is still answered with the cart.
        const QString lineId = request.path.mid(cartItems.size() + 1);
        const Json &item = body.at("cart_item");
        for (FakeCartLine &line : lines) {
            if (line.id != lineId) {
                continue;
            }
            // Quantity and note are each optional, so a patch with only a note leaves the quantity
            // alone.
            if (item.contains("quantity")) {
                line.quantity = item.at("quantity").get<qint64>();
            }
            if (item.contains("order_product")) {
                const Json &note = item.at("order_product").at("note");
                // A JSON null clears the note, while an empty string is stored as a note.
                line.note = note.is_null()
                    ? std::nullopt
                    : std::optional(QString::fromStdString(note.get<std::string>()));
            }
        }
    } else if (isOrderNote) {
        notes = QString::fromStdString(body.at("order").at("notes").get<std::string>());
    }
    testing_support::FakeResponse response = answer();
    // take() gives a null pointer when nothing is held. The answer is already rendered, so changes
    // made during the hold do not appear in it.
    if (const auto hold = m_holds.take(route)) {
        response.release = hold;
    }
    m_server.enqueue(request.method, request.path, response);
}

// Each line becomes two included records, a cart item and its order product, tied together by
// orderProductId. Prices and totals are fixed and do not follow the quantity.
QByteArray FakeCart::document() const
{
    Json refs = Json::array();
    Json included = Json::array();
    for (const FakeCartLine &line : lines) {
        refs.push_back({ { "type", "cart_item" }, { "id", text(line.id) } });
        included.push_back({ { "id", text(line.id) }, { "type", "cart_item" },
            { "attributes",
                { { "name", text(line.itemId) }, { "quantity", line.quantity },
                    { "price_total", "1.00" } } },
            { "relationships",
                { { "deal", { { "data", nullptr } } },
                    { "order_products",
                        { { "data",
                            Json::array({ { { "type", "order_product" },
                                { "id", text(line.orderProductId) } } }) } } } } } });
        // Takes the number after the first underscore: "p_7" gives 7 and "pa_3" gives 3. Text that
        // is not a number gives 0.
        Json attributes = { { "product_id", line.itemId.section('_', 1).toLongLong() },
            { "quantity", line.quantity }, { "price", "1.00" }, { "price_subtotal", "1.00" },
            { "price_total", "1.00" } };
        // A line without a note carries an explicit null, whereas the order's own notes key is
        // left out when unset.
        attributes["note"] = line.note ? Json(text(*line.note)) : Json(nullptr);
        included.push_back({ { "id", text(line.orderProductId) }, { "type", "order_product" },
            { "attributes", attributes },
            { "relationships",
                { { "order_attributes", { { "data", Json::array() } } },
                    { "order_product_option_values", { { "data", Json::array() } } },
                    { "product", { { "data", nullptr } } } } } });
    }
    Json attributes = { { "order_type_code", "collection" },
        { "created_at", "2024-05-01T10:00:00Z" }, { "total", "0.00" } };
    if (notes) {
        attributes["notes"] = text(*notes);
    }
    const Json document
        = { { "data",
                { { "id", text(answerId) }, { "type", "order" }, { "attributes", attributes },
                    { "relationships", { { "cart_items", { { "data", refs } } } } } } },
              { "included", included } };
    return QByteArray::fromStdString(document.dump());
}

QByteArray sidesDocument(const QList<QStringList> &groups, const QStringList &defaults)
{
    Json data = Json::array();
    Json included = Json::array();
    // Runs on across the groups, so groups of two and one values get 1000 and 1001, then 1002.
    int value = 0;
    for (int g = 0; g < groups.size(); ++g) {
        const std::string side = "s" + std::to_string(g);
        Json refs = Json::array();
        for (const QString &name : groups[g]) {
            const std::string id = std::to_string(1000 + value++);
            refs.push_back({ { "type", "product_option_custom_value" }, { "id", id } });
            // Each name yields two records: this one holds the default and active state, and the
            // one it points to, such as "v1000", holds the name and price. Defaults match by name,
            // so a name found in two groups is on in both.
            included.push_back({ { "id", id }, { "type", "product_option_custom_value" },
                { "attributes",
                    { { "id", std::stoi(id) }, { "default", defaults.contains(name) },
                        { "substitute", false }, { "active", true } } },
                { "relationships",
                    { { "product_option_value",
                        { { "data",
                            { { "type", "product_option_value" }, { "id", "v" + id } } } } } } } });
            included.push_back({ { "id", "v" + id }, { "type", "product_option_value" },
                { "attributes",
                    { { "name", text(name) }, { "price", "0.50" }, { "snoozed", false },
                        { "image", nullptr } } },
                { "relationships",
                    { { "product_option",
                        { { "data",
                            { { "type", "product_option" }, { "id", "po" + side } } } } } } } });
        }
        // A side points to the custom values, not to the named ones. An empty group still gives a
        // side, with an empty list.
        data.push_back({ { "id", side }, { "type", "side" }, { "attributes", Json::object() },
            { "relationships",
                { { "product_option", { { "data", nullptr } } },
                    { "product_option_custom_values", { { "data", refs } } } } } });
    }
    const Json document = { { "data", data }, { "included", included } };
    return QByteArray::fromStdString(document.dump());
}

} // namespace repeat_test
