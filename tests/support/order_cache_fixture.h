#pragma once

#include "cache/cache_order_service.h"
#include "server/order_service.h"
#include "server/web_socket_service.h"

#include "await.h"
#include "fake_push_channel.h"
#include "http_fixture.h"

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace order_cache_test {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::waitUntil;

const QString kOrdersChannel = QStringLiteral(R"({"channel":"OrdersChannel"})");
const QString kOrdersPath = QStringLiteral("/api/v3/orders");
// The query of a tab's first page.
inline QString firstPageQuery(const char *tab)
{
    return QStringLiteral("status=%1&sort_attribute=due_time&sort_order=asc").arg(tab);
}

// One order as the server writes it; only what the cache looks at.
struct OrderDoc
{
    OrderDoc(std::string id_, std::string status_ = "pending",
        std::optional<std::string> due_ = std::nullopt, bool withCartItems_ = false)
        : id(std::move(id_))
        , status(std::move(status_))
        , due(std::move(due_))
        , withCartItems(withCartItems_)
    { }

    std::string id;
    std::string status;
    std::optional<std::string> due; // "2026-01-05T13:00:00Z"
    bool withCartItems;
    std::string payment = "unpaid";
    std::string notes;

    std::string resource() const
    {
        std::string attributes
            = R"("order_id":1,"created_at":"2026-01-05T10:00:00Z","order_status":")" + status
            + R"(","payment_status":")" + payment + R"(")";
        if (due) {
            attributes += R"(,"due_time":")" + *due + R"(")";
        }
        if (!notes.empty()) {
            attributes += R"(,"notes":")" + notes + R"(")";
        }
        const std::string relationships
            = withCartItems ? R"({"cart_items":{"data":[]}})" : std::string("{}");
        return R"({"id":")" + id + R"(","type":"order","attributes":{)" + attributes
            + R"(},"relationships":)" + relationships + "}";
    }
};

inline std::string oneOrder(const OrderDoc &order)
{
    return R"({"data":)" + order.resource() + "}";
}

inline std::string orderPage(
    const std::vector<OrderDoc> &orders, std::optional<std::string> next = std::nullopt)
{
    std::string data;
    for (const OrderDoc &order : orders) {
        data += (data.empty() ? "" : ",") + order.resource();
    }
    std::string page = R"({"data":[)" + data + "]";
    if (next) {
        page += R"(,"links":{"next":")" + *next + R"("})";
    }
    return page + "}";
}

// An orders-channel message carrying the order.
inline QByteArray pushed(const OrderDoc &order)
{
    return QByteArray::fromStdString(R"({"body":)" + oneOrder(order) + "}");
}

inline QStringList idsOf(const QList<Order> &orders)
{
    QStringList ids;
    for (const Order &order : orders) {
        ids.append(order.id);
    }
    return ids;
}

inline QDateTime at(int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 1, 5), QTime(hour, minute), Qt::UTC);
}

// An order made here rather than read, for the cache's own bookkeeping.
inline Order order(QString id, OrderStatus status, std::optional<QDateTime> due = std::nullopt)
{
    Order o;
    o.id = std::move(id);
    o.orderStatus = status;
    o.dueTime = std::move(due);
    return o;
}

// A cache over an order service that talks to the fake back office (HTTP and the push channel);
// every test starts with an empty cache of its own and no channel status, and ends with none.
class OrderCacheFixture : public http_test::HttpFixture
{
protected:
    OrderCacheFixture()
    {
        CacheOrderService::resetForTests();
        server.cable().setPingInterval(0ms);
        QUrl socketUrl = server.baseUrl();
        socketUrl.setScheme(QStringLiteral("ws"));
        socket
            = std::make_shared<WebSocketService>(socketUrl.toString(), [this] { return apiKey; });
        orders = std::make_shared<OrderService>(sharedHttp(), socket);
        cache = std::make_shared<CacheOrderService>(orders);
        updates = cache->orderUpdated().listen([this](const Order &o) { announced.append(o); });
        statuses = CacheOrderService::connectivityStatus().listen(
            [this](ConnectivityStatus s) { heard.append(s); });
    }
    // Work left suspended (a breaker's pause, a retry) may still hold the socket service: close it
    // here, so it never reconnects into a later test and asks this fixture for the key.
    ~OrderCacheFixture() override
    {
        socket->dispose();
        CacheOrderService::resetForTests();
    }

    QStringList storedIds(OrderStatusFilterId tab) const
    {
        const QList<Order> *list = cache->storedOrders(tab);
        return list ? idsOf(*list) : QStringList { QStringLiteral("<none>") };
    }

    int pageRequests() const { return int(server.requestsTo("GET", kOrdersPath).size()); }

    std::shared_ptr<WebSocketService> socket;
    std::shared_ptr<OrderService> orders;
    std::shared_ptr<CacheOrderService> cache;
    QList<Order> announced;
    QList<ConnectivityStatus> heard;
    BroadcastStream<const Order &>::Subscription updates;
    BroadcastStream<ConnectivityStatus>::Subscription statuses;
};

} // namespace order_cache_test
