/*
 * Sends the order requests and turns their answers into orders, payment methods, note values and
 * status filters. A call builds a path and perhaps a JSON body, awaits the HTTP client, has the
 * answer read on the reading thread, and for orders reports unknown codes before returning them.
 * Payment methods and note values are kept in one process-wide store, keyed by terminal and API
 * root, until forgetStoreLists clears it. The live feed takes another way: subscribeToOrder sends
 * a subscribe command over the web socket and wraps the resulting stream in an OrderFeed.
 */
#include "server/order_service.h"

#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/service_reading.h"
#include "server/unknown_code_report.h"
#include "server/web_socket_service.h"
#include "utils/log_categories.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using service_reading::readDocumentOffThread;
using service_reading::readLoggedListOffThread;
using service_reading::requireList;

// A list the store defines that the terminal asks for once: kept with the terminal and API root
// it was read for.
template<class T> struct KeptStoreList
{
    // Made by storeListKey. One list is kept at a time, so reading for another key replaces it.
    QString key;
    // Unset means not read yet; an empty list that was read counts as kept and is not asked for
    // again.
    std::optional<QList<T>> list;
};

struct OrderStoreLists
{
    // Moves on when the lists are forgotten, so an answer asked for before is not kept.
    quint64 generation = 0;
    KeptStoreList<PaymentMethodDto> tenders;
    KeptStoreList<NoteValue> noteValues;
};

OrderStoreLists &orderStoreLists()
{
    // One instance serves all OrderService objects in the process. It has no lock, so the lists
    // have to be used from one thread.
    static OrderStoreLists lists;
    return lists;
}

// The one order of an answer, read on the reading thread.
QCoro::Task<Order> orderFromAnswer(ApiAnswer answer)
{
    // The lambda owns the answer and moves it into the document, hence mutable, and it can run
    // only once. The document lives and dies inside it; just the finished Order leaves the reading
    // thread.
    auto read = [answer = std::move(answer)]() mutable {
        const ServerDocument document = std::move(answer).document();
        return Order::fromJson(document.resource(), document.included());
    };
    Order order = co_await reading_thread::run(std::move(read));
    unknown_code_report::reportOrder(order);
    co_return order;
}

// "{order_product: 12, customer: 3}": the included resources by type, in first-seen order.
QString orderIncludedCounts(const ServerDocument &document)
{
    // A vector with a linear search keeps the first-seen order, which a map would lose. Types
    // order_product, customer, order_product give "{order_product: 2, customer: 1}"; a resource
    // whose type is not a text is counted under "?", and no resources at all give "{}".
    std::vector<std::pair<QString, int>> counts;
    for (const JsonValue resource : document.root()["included"].elements()) {
        const JsonValue type = resource["type"];
        const QString name = type.isText() ? type.text() : QStringLiteral("?");
        auto it = std::find_if(
            counts.begin(), counts.end(), [&name](const auto &c) { return c.first == name; });
        if (it == counts.end()) {
            counts.emplace_back(name, 1);
        } else {
            ++it->second;
        }
    }
    QStringList parts;
    for (const auto &[name, count] : counts) {
        parts.append(name + QStringLiteral(": ") + QString::number(count));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Returns the kept list in the given slot when its key matches, otherwise fetches and stores it.
// The arguments are held by value so that they, and the HTTP client, outlive the suspensions
// below. Calls that overlap before the first answer arrives each send their own request.
template<class T, class Read>
QCoro::Task<QList<T>> keptStoreList(std::shared_ptr<HttpService> http,
    KeptStoreList<T> OrderStoreLists::*slot, QString key, ApiPath path, QString what, Read read)
{
    OrderStoreLists &lists = orderStoreLists();
    const KeptStoreList<T> &kept = lists.*slot;
    if (kept.list && kept.key == key) {
        co_return *kept.list;
    }
    // Noted before the first suspension, because forgetStoreLists may run while the answer is
    // awaited.
    const quint64 generation = lists.generation;
    auto readOne = [read](const Resource &resource, const Included &) {
        return read(resource.attributes());
    };
    ApiAnswer answer = co_await http->get(path);
    const QList<T> items
        = co_await readLoggedListOffThread(std::move(answer), what, std::move(readOne));
    // If the generation was 4 at the request and is 5 now, the lists were forgotten in between:
    // the caller still gets its items, but they are not kept. An exception from either await above
    // leaves before this point, so a failure is never stored and the next call asks again.
    if (lists.generation == generation) {
        lists.*slot = KeptStoreList<T> { key, items };
    }
    co_return items;
}

} // namespace

OrderService::OrderService(std::shared_ptr<HttpService> http,
    std::shared_ptr<WebSocketService> socket, TerminalKey terminal)
    : m_http(std::move(http))
    , m_socket(std::move(socket))
    , m_terminal(std::move(terminal))
{ }

// Clearing the lists alone would not be enough: a request already under way would put its old
// answer back. The raised generation prevents that.
void OrderService::forgetStoreLists()
{
    OrderStoreLists &lists = orderStoreLists();
    ++lists.generation;
    lists.tenders = {};
    lists.noteValues = {};
}

QString OrderService::storeListKey() const
{
    // The terminal is asked for on each call, so a switch of terminal changes the key and the kept
    // list no longer matches. Terminal "T1" gives "T1@" followed by the API root; without a
    // terminal function the key starts with "@".
    const QString terminal = m_terminal ? m_terminal() : QString();
    return terminal + QLatin1Char('@') + m_http->apiUrl();
}

ApiPath OrderService::ordersPath(
    const std::optional<QString> &query, OrderStatusFilterId filter, const OrderListFilters &lists)
{
    ApiPath path("orders");
    // A given query replaces everything below: the status filter, the sorting and the lists are
    // then ignored.
    if (query) {
        return std::move(path).withWireQuery(*query);
    }
    path.withQuery("status", EnumCodec<OrderStatusFilterId>::toCode(filter))
        .withQuery("sort_attribute", "due_time")
        .withQuery("sort_order", "asc");
    // Each value adds its own "order_type[]" entry, so two types give two entries. An unset list
    // and an empty one both add nothing, which leaves that property unfiltered in the request; the
    // loops below work the same way.
    for (const OrderType type : lists.orderTypes.value_or(QList<OrderType>())) {
        path.withQuery("order_type[]", EnumCodec<OrderType>::toCode(type));
    }
    for (const QString &code : lists.orderSourceCodes.value_or(QStringList())) {
        path.withQuery("order_source[]", code);
    }
    for (const QString &code : lists.webOrderSourceCodes.value_or(QStringList())) {
        path.withQuery("web_order_source[]", code);
    }
    for (const PaymentStatus status : lists.paymentStatuses.value_or(QList<PaymentStatus>())) {
        path.withQuery("payment_status[]", EnumCodec<PaymentStatus>::toCode(status));
    }
    return path;
}

QCoro::Task<QList<Order>> OrderService::getOrders(
    std::optional<QString> query, OrderStatusFilterId filter, OrderListFilters lists)
{
    // The page is read on the reading thread; its summary line is logged here.
    auto readPage = [](const ServerDocument &document, const auto &skip) {
        requireList(document);
        const JsonValue links = document.links();
        // Missing links are accepted, but links of another shape fail the whole page rather than a
        // single order, since each order is read with them.
        if (!links.isAbsent() && !links.isObject()) {
            throw JsonTypeError(QStringLiteral("\"links\" is not a map"));
        }
        // Counted before the orders are read, so the line tells how many entries the server sent,
        // not how many could be read.
        const QString summary = QStringLiteral("getOrders: %1 orders, included: %2")
                                    .arg(document.data().size())
                                    .arg(orderIncludedCounts(document));
        // The inner lambda holds links by reference, which works because readResourceList finishes
        // while links and the document are still in scope.
        QList<Order> orders = readResourceList(
            document,
            [&links](const Resource &resource, const Included &included) {
                return Order::fromJson(resource, included, links);
            },
            skip);
        return std::pair(summary, std::move(orders));
    };
    ApiAnswer answer = co_await m_http->get(ordersPath(query, filter, lists));
    const auto [summary, orders] = co_await readDocumentOffThread(
        std::move(answer), QStringLiteral("order"), std::move(readPage));
    qCInfo(lcOrders).noquote() << summary;
    unknown_code_report::reportOrders(orders);
    co_return orders;
}

// The id is taken by value, as in the other coroutines here: a reference could dangle once the
// call is suspended and the caller has moved on.
QCoro::Task<Order> OrderService::getOrder(QString orderId)
{
    co_return co_await orderFromAnswer(co_await m_http->get(ApiPath("orders", orderId)));
}

QCoro::Task<Order> OrderService::getReceipt(QString orderId)
{
    co_return co_await orderFromAnswer(co_await m_http->get(ApiPath("receipts", orderId)));
}

QCoro::Task<Order> OrderService::confirm(QString orderId)
{
    co_return co_await orderFromAnswer(
        co_await m_http->post(ApiPath("orders", orderId, "confirm"), Json::object()));
}

QCoro::Task<Order> OrderService::updateOrder(QString orderId, UpdateOrderRequest request)
{
    co_return co_await orderFromAnswer(
        co_await m_http->put(ApiPath("orders", orderId), request.toJson()));
}

QCoro::Task<Order> OrderService::pay(
    qint64 orderId, qint64 paymentMethodId, double amount, OrderPaymentExtras extras)
{
    Json payment = Json::object();
    payment["amount"] = amount;
    payment["payment_method_id"] = paymentMethodId;
    putIfSet(payment, "tendered", extras.tendered);
    putIfSet(payment, "change", extras.change);
    putIfSet(payment, "remote_charge_id", extras.remoteChargeId);
    putIfSet(payment, "charge_id", extras.chargeId);
    putIfSet(payment, "user_pin", extras.userPin);
    Json body = Json::object();
    body["order_payment"] = std::move(payment);
    HttpCallOptions options;
    // The request id stays out of the body and travels as the idempotency key, by which a repeated
    // payment can be told from a new one. A retry therefore has to pass the same id.
    options.idempotencyKey = extras.requestId.value_or(QString());
    co_return co_await orderFromAnswer(
        co_await m_http->post(ApiPath("orders", orderId, "payments"), std::move(body), options));
}

// A refund is a payment with a negative amount, sent through pay to the same address. The sign
// given does not matter: 12.5 and -12.5 both become -12.5. Tendered, change and the remote charge
// id are left unset.
QCoro::Task<Order> OrderService::refund(qint64 orderId, qint64 paymentMethodId, double amount,
    std::optional<QString> chargeId, QString userPin, std::optional<QString> requestId)
{
    OrderPaymentExtras extras;
    extras.chargeId = std::move(chargeId);
    extras.userPin = std::move(userPin);
    extras.requestId = std::move(requestId);
    co_return co_await pay(orderId, paymentMethodId, -std::fabs(amount), std::move(extras));
}

QCoro::Task<QList<Order>> OrderService::createBulkPayment(
    CreateBulkPaymentRequest request, QString requestId)
{
    HttpCallOptions options;
    options.idempotencyKey = std::move(requestId);
    ApiAnswer answer
        = co_await m_http->post(ApiPath("orders/bulk_payments"), request.toJson(), options);
    // Unlike getOrders, this reads each order without the document's links.
    auto readOne = [](const Resource &resource, const Included &included) {
        return Order::fromJson(resource, included);
    };
    const QList<Order> orders = co_await readLoggedListOffThread(
        std::move(answer), QStringLiteral("paid order"), std::move(readOne));
    unknown_code_report::reportOrders(orders);
    co_return orders;
}

QCoro::Task<Order> OrderService::manualDiscount(QString orderId, ManualDiscountRequest request)
{
    co_return co_await orderFromAnswer(
        co_await m_http->post(ApiPath("orders", orderId, "manual_discount"), request.toJson()));
}

QCoro::Task<Order> OrderService::removeDiscount(QString orderId)
{
    co_return co_await orderFromAnswer(
        co_await m_http->del(ApiPath("orders", orderId, "manual_discount")));
}

QCoro::Task<QList<PaymentMethodDto>> OrderService::getPaymentMethods()
{
    // The key is computed before the request goes out, so the list is kept under the terminal that
    // asked for it, even if the terminal changes before the answer comes.
    co_return co_await keptStoreList<PaymentMethodDto>(m_http, &OrderStoreLists::tenders,
        storeListKey(), ApiPath("payment_methods"), QStringLiteral("payment method"),
        &PaymentMethodDto::fromAttributes);
}

QCoro::Task<QList<NoteValue>> OrderService::getNoteValues()
{
    co_return co_await keptStoreList<NoteValue>(m_http, &OrderStoreLists::noteValues,
        storeListKey(), ApiPath("note_values"), QStringLiteral("note value"),
        &NoteValue::fromAttributes);
}

// Not kept like the two lists above: each call asks the server again.
QCoro::Task<QList<OrderStatusFilter>> OrderService::getStatusFilters()
{
    ApiAnswer answer = co_await m_http->get(ApiPath("order_statuses_filters"));
    // Other kinds of element are not tabs and are passed over quietly.
    auto readOne
        = [](const Resource &resource, const Included &) -> std::optional<OrderStatusFilter> {
        const JsonValue type = resource.type();
        if (!type.isText() || type.textView() != std::string_view("order_status_filter")) {
            // An empty result rather than an exception, so that a foreign element is not treated
            // as one that failed to read.
            return std::nullopt;
        }
        return OrderStatusFilter::fromJson(resource);
    };
    const QList<std::optional<OrderStatusFilter>> read = co_await readLoggedListOffThread(
        std::move(answer), QStringLiteral("order status filter"), std::move(readOne));
    // Drops the empty places and keeps the server's order: a filter, a foreign element and another
    // filter give three results above and two filters here.
    QList<OrderStatusFilter> filters;
    for (const std::optional<OrderStatusFilter> &filter : read) {
        if (filter) {
            filters.append(*filter);
        }
    }
    co_return filters;
}

std::shared_ptr<OrderFeed> OrderService::subscribeToOrder(std::function<void()> onFirstFrame)
{
    Json command = Json::object();
    command["command"] = "subscribe";
    // The identifier is sent as a text that itself holds JSON, not as a nested object. It is the
    // same constant isOrderFrame compares with, so the subscription and the frame check have to
    // change together.
    command["identifier"] = OrderFeed::kOrdersIdentifier.toStdString();
    const std::shared_ptr<PushStream> frames = m_socket->subscribeToWS(command);
    // The feed gets its own share of the socket client, so it can outlive this service.
    return OrderFeed::follow(m_socket, frames, std::move(onFirstFrame));
}
