#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace demo {

class DemoDrivers;
class DemoMenu;

struct HubAnswer
{
    int status = 200;
    nlohmann::json body;
    // The order as it now stands, to push on the orders channel, when the request changed one.
    std::optional<nlohmann::json> changed;
};

// What the order hub reads and writes: the orders of each status tab with their counts, 20 a
// page with a link to the next, and status changes that follow each order type's ladder (a step
// off the ladder is refused as the back office refuses it; failing an order under way, and taking
// it back to the till as a cart and on again, are allowed). Every order it serves carries its
// current and next status and, when it is in a delivery group, the group with its driver.
class DemoHub
{
public:
    static constexpr int kPageSize = 20;

    // `apiRoot` is the back office's API address ("http://127.0.0.1:<port>/api/v3/"), the base
    // of the next-page links; `start` the moment the seeded orders are dated around.
    DemoHub(QUrl apiRoot, QDateTime start);

    // Adds the hub's seeded orders, made of the menu's products, to `orders` and brings the dates
    // of the orders already there (the seed's fixed ones) to the start's day.
    void seed(std::map<QString, nlohmann::json> &orders, const DemoMenu &menu) const;

    // The answer to a request under the API root (relative path), or none when it is not one of
    // the hub's: GET "orders" (the list), GET "order_statuses_filters", PUT "orders/<id>". A
    // driver given to an order goes to `drivers`, where the order's group carries it.
    std::optional<HubAnswer> answer(const QByteArray &method, const QString &path,
        const QUrlQuery &query, const QByteArray &body, std::map<QString, nlohmann::json> &orders,
        DemoDrivers &drivers) const;

    // The order's document as the hub serves it: with its status entries and delivery group.
    static nlohmann::json served(const nlohmann::json &order, const DemoDrivers &drivers);
    // A confirmed order is the kitchen's to prepare: a cart or an order still waiting for its
    // confirmation becomes "toprepare", its kitchen send time now when it is wanted as soon as
    // possible, else `prepMinutes` before it is due (never before `now`). An order already under
    // way keeps its status and its send time.
    static void takeIn(nlohmann::json &order, const QDateTime &now, int prepMinutes);
    // Whether the order has left the ladder for good: completed, failed or voided.
    static bool isDone(const nlohmann::json &order);
    // The status that follows `status` on the ladder of `type` ("delivery", "collection", ...);
    // none at the ladder's end or for a cart.
    static std::optional<std::string> nextStatus(
        const std::string &type, const std::string &status);

private:
    HubAnswer list(const QUrlQuery &query, const std::map<QString, nlohmann::json> &orders,
        const DemoDrivers &drivers) const;
    HubAnswer update(nlohmann::json &order, const nlohmann::json &body, DemoDrivers &drivers) const;

    QUrl m_apiRoot;
    QDateTime m_start;
};

} // namespace demo
