/*
 * Builds the JSON documents a fake back office answers with and wires the discount screens'
 * services to that server. An order document serves both sides: its text is the server's answer,
 * and read() passes the same text through the terminal's own parser to give the order to expect.
 * The fixture shares one order service between the tests, the order cache and the screens'
 * services, and replaces the manager's approval with a field a test can set. Requests are then
 * read back from the server as lines or bodies.
 */
#pragma once

// The discount screens' services against the fake back office, and the order documents it
// answers with.
#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "pages/discounts/discount_services.h"
#include "server/cart_service.h"
#include "server/json/server_document.h"
#include "server/order_service.h"
#include "server/web_socket_service.h"
#include "services/store_service.h"

#include "config_asset.h"
#include "http_fixture.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace discount_test {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// One discount on an order, as the server includes it.
struct DiscountDoc
{
    std::string description;
    std::string pricingType;
    std::string pricingValue;
    std::string amount;
    std::string coupon; // "" for none
};

// An order as the server answers it: its status, number, total and discounts.
struct OrderDoc
{
    std::string id = "o-1";
    std::string status = "cart";
    int number = 1234;
    std::string total = "23.50";
    std::vector<DiscountDoc> discounts {};

    std::string json() const
    {
        std::string refs;
        std::string included;
        for (size_t i = 0; i < discounts.size(); ++i) {
            const DiscountDoc &d = discounts[i];
            // Ids follow the position, d1, d2 and so on, and the same id goes into the
            // relationship and the included list. The two must match, as the relationship holds no
            // more than type and id.
            const std::string id = "d" + std::to_string(i + 1);
            refs += std::string(i ? "," : "") + R"({"type":"discount","id":")" + id + R"("})";
            std::string attributes = R"("description":")" + d.description + R"(","pricing_type":")"
                + d.pricingType + R"(","pricing_value":")" + d.pricingValue + R"(","amount":")"
                + d.amount + R"(")";
            // Without a coupon the key is left out altogether, and not sent as an empty string.
            if (!d.coupon.empty()) {
                attributes += R"(,"coupon":")" + d.coupon + R"(")";
            }
            included += std::string(i ? "," : "") + R"({"type":"discount","id":")" + id
                + R"(","attributes":{)" + attributes + "}}";
        }
        // The id here is the order's own; the one in the loop hid it. The number is written bare
        // and the total in quotes. With no discounts both lists come out as empty arrays.
        return R"({"data":{"id":")" + id + R"(","type":"order","attributes":{"order_id":)"
            + std::to_string(number) + R"(,"created_at":"2026-01-05T10:00:00Z","order_status":")"
            + status + R"(","payment_status":"unpaid","total":")" + total
            + R"("},"relationships":{"discounts":{"data":[)" + refs + R"(]}}},"included":[)"
            + included + "]}";
    }
    std::string answer() const { return json(); }
    // The order as the terminal reads it.
    Order read() const
    {
        const ServerDocument doc = ServerDocument::parse(QByteArray::fromStdString(json()));
        return Order::fromJson(doc.resource(), doc.included());
    }
};

// Matches the first template of kStore in name, type and value. The amount is 10% of the default
// total: 23.50 * 0.10 = 2.35.
inline const DiscountDoc kStaffTen { "Staff 10%", "percentage_off", "10.0", "2.35", "" };

// One template for each pricing type and a second percentage one, the only one marked as needing a
// PIN. Values come both as 10.0 and as 20, so reading them must accept either form of number.
inline const char *kStore
    = R"({"data":{"id":"s-1","type":"store","attributes":{"name":"High St","logo":{"url":null},
    "discount_templates":[
      {"id":1,"name":"Staff 10%","pricing_type":"percentage_off","pricing_value":10.0},
      {"id":2,"name":"Loyalty","pricing_type":"price_off","pricing_value":2.5},
      {"id":3,"name":"Manager 20%","pricing_type":"percentage_off","pricing_value":20,
       "pin_required":true},
      {"id":4,"name":"Free side","pricing_type":"free_item","pricing_value":1}]},
    "relationships":{}}})";

// Services over the fake back office; the manager's answer is the field `managerAllows`.
class DiscountFixture : public http_test::HttpFixture
{
protected:
    DiscountFixture()
    {
        // The cache has state beyond a single object, so it is cleared at both ends: nothing comes
        // in from an earlier test and nothing is left for the next.
        CacheOrderService::resetForTests();
        QUrl socketUrl = server.baseUrl();
        socketUrl.setScheme(QStringLiteral("ws"));
        // Same host and port as the fake server, with only the scheme changed. The key is read
        // through the fixture when it is asked for, so a later change to it counts.
        auto socket
            = std::make_shared<WebSocketService>(socketUrl.toString(), [this] { return apiKey; });
        orders = std::make_shared<OrderService>(sharedHttp(), socket);
        config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            R"({"apiUrl": "http://127.0.0.1/", "useWebSockets": false})");
        services.config = config;
        services.orders = orders;
        services.orderCache = std::make_shared<CacheOrderService>(orders);
        services.carts = std::make_shared<CartService>(sharedHttp());
        services.stores = std::make_shared<StoreService>(sharedHttp());
        // The reason is taken by value so that it lives in the coroutine's own frame. It is
        // recorded before the answer, so refused requests show up too, and managerAllows is read
        // at the call, so a test may change it between two.
        services.requireManagerAuth = [this](QString reason) -> QCoro::Task<bool> {
            managerReasons.append(reason);
            co_return managerAllows;
        };
    }
    ~DiscountFixture() override { CacheOrderService::resetForTests(); }

    // The method and path of every request, in order ("PUT /api/v3/orders/o-1").
    QStringList trail() const
    {
        QStringList lines;
        for (const auto &request : server.requests()) {
            lines << QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
        }
        return lines;
    }
    // An empty list means no such request was recorded, which lets a test check that nothing was
    // sent.
    QList<QByteArray> bodiesTo(const QByteArray &method, const QString &path) const
    {
        QList<QByteArray> bodies;
        for (const auto &request : server.requestsTo(method, path)) {
            bodies << request.body;
        }
        return bodies;
    }

    // Declared before the services and the config, so the directory is removed after they are
    // gone.
    QTemporaryDir dir;
    std::shared_ptr<OrderService> orders;
    std::shared_ptr<AppConfig> config;
    DiscountServices services;
    bool managerAllows = true;
    QStringList managerReasons;
};

} // namespace discount_test
