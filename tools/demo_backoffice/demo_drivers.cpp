#include "demo_drivers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

using Json = nlohmann::json;

DriversAnswer driversRefusal(const char *message, int status)
{
    return { status, { { "success", false }, { "messages", message } } };
}

std::string driversNow(qint64 offsetSeconds = 0)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(offsetSeconds)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

// Amounts are kept in pence and written back as decimal texts.
std::string penceText(qint64 pence)
{
    return QString::number(double(pence) / 100.0, 'f', 2).toStdString();
}

std::optional<qint64> penceOf(const Json &value)
{
    if (value.is_number()) {
        return std::llround(value.get<double>() * 100.0);
    }
    return std::nullopt;
}

Json deliveredOrder(qint64 id, qint64 number, double total, qint64 dueIn)
{
    return { { "id", std::to_string(id) }, { "type", "order" },
        { "attributes",
            { { "order_id", number }, { "order_type_code", "delivery" },
                { "order_status", "delivered" }, { "payment_status", "unpaid" }, { "total", total },
                { "sub_total", total }, { "payment_due", total },
                { "created_at", driversNow(-3600) }, { "due_time", driversNow(dueIn) } } },
        { "relationships", Json::object() } };
}

Json bodyOf(const QByteArray &body)
{
    return body.isEmpty() ? Json::object() : Json::parse(body.toStdString(), nullptr, false);
}

} // namespace

DemoDrivers::DemoDrivers()
{
    m_drivers = { { "50", "Sam Idle", std::nullopt, 0 }, { "51", "Jo Brown", "900", 3 },
        { "52", "Dev Patel", "901", 4 } };
    Shift out { "900", "51", driversNow(-67 * 60), std::nullopt, 2000,
        { deliveredOrder(6001, 1234, 12.34, -1200), deliveredOrder(6002, 1235, 5.00, -600) } };
    Shift ended { "901", "52", driversNow(-5 * 3600), driversNow(-3600), 2000, {} };
    m_shifts = { { out.id, out }, { ended.id, ended } };
    // Two groups in the restaurant (the second holding two orders ready to dispatch) and one out
    // with Jo.
    m_groups = { { "31", std::nullopt, { 60 }, "#ff8800", false },
        { "32", std::nullopt, { 111, 112 }, "#3366cc", false },
        { "33", "51", { 115, 116 }, "#2e7d32", false } };
}

DemoDrivers::Shift *DemoDrivers::shift(const std::string &id)
{
    const auto found = m_shifts.find(id);
    return found == m_shifts.end() ? nullptr : &found->second;
}

Json DemoDrivers::shiftResource(const Shift &s, Json &included) const
{
    Json unpaid = Json::array();
    for (const Json &order : s.unpaid) {
        unpaid.push_back({ { "type", "order" }, { "id", order["id"] } });
        if (std::find(included.begin(), included.end(), order) == included.end()) {
            included.push_back(order);
        }
    }
    return { { "id", s.id }, { "type", "driver_shift" },
        { "attributes",
            { { "start_time", s.start }, { "end_time", s.end ? Json(*s.end) : Json(nullptr) },
                { "float", penceText(s.floatPence) } } },
        { "relationships", { { "unpaid_orders", { { "data", unpaid } } } } } };
}

Json DemoDrivers::driversDocument() const
{
    Json data = Json::array();
    Json included = Json::array();
    for (const Driver &d : m_drivers) {
        Json shifts = Json::array();
        qint64 due = 0;
        qint64 out = 0;
        if (d.shiftId) {
            const Shift &s = m_shifts.at(*d.shiftId);
            included.push_back(shiftResource(s, included));
            shifts.push_back({ { "type", "driver_shift" }, { "id", s.id } });
            for (const Json &order : s.unpaid) {
                due += std::llround(order["attributes"]["total"].get<double>() * 100.0);
            }
            out = s.end ? 0 : qint64(s.unpaid.size());
        }
        data.push_back({ { "id", d.id }, { "type", "user" },
            { "attributes",
                { { "name", d.name }, { "is_manager", false },
                    { "deliveries",
                        { { "scheduled", 0 }, { "pending", out }, { "ready", 0 },
                            { "completed", d.completed } } },
                    { "total_unpaid_deliveries_amount", penceText(due) } } },
            { "relationships", { { "open_shifts", { { "data", shifts } } } } } });
    }
    return { { "data", data }, { "included", included } };
}

Json DemoDrivers::groupResource(const Group &g) const
{
    Json relationships = Json::object();
    if (g.driverId) {
        relationships["driver"] = { { "data", { { "type", "user" }, { "id", *g.driverId } } } };
    }
    return { { "id", g.id }, { "type", "delivery_group" },
        { "attributes",
            { { "order_ids", g.orderIds }, { "color", g.color }, { "pay_per_delivery", "2.50" } } },
        { "relationships", relationships } };
}

DriversAnswer DemoDrivers::bulkPayment(const Json &body, std::map<QString, Json> &orders)
{
    const Json payment = body.is_object() ? body.value("orders_payment", Json()) : Json();
    if (!payment.is_object() || !payment.value("order_ids", Json()).is_array()
        || !penceOf(payment.value("amount", Json()))) {
        return driversRefusal("order_ids and amount are required", 422);
    }
    Json paid = Json::array();
    for (const Json &id : payment["order_ids"]) {
        if (!id.is_number_integer()) {
            return driversRefusal("order_ids must be integers", 422);
        }
        const std::string key = std::to_string(id.get<qint64>());
        for (auto &[shiftId, s] : m_shifts) {
            const auto at = std::find_if(s.unpaid.begin(), s.unpaid.end(),
                [&](const Json &order) { return order["id"] == key; });
            const bool listed = orders.count(QString::fromStdString(key)) > 0;
            if (at != s.unpaid.end()) {
                Json order = *at;
                order["attributes"]["payment_status"] = "paid";
                order["attributes"]["payment_due"] = 0.0;
                if (!listed) {
                    paid.push_back(order);
                }
                s.unpaid.erase(at);
            }
        }
        const auto known = orders.find(QString::fromStdString(key));
        if (known != orders.end()) {
            known->second["data"]["attributes"]["payment_status"] = "paid";
            known->second["data"]["attributes"]["payment_due"] = 0.0;
            paid.push_back(known->second["data"]);
        }
    }
    return { 200, { { "data", paid } } };
}

std::optional<DriversAnswer> DemoDrivers::answer(const QByteArray &method, const QString &path,
    const QByteArray &body, std::map<QString, Json> &orders)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    const QString head = parts.value(0);
    const std::string id = parts.value(1).toStdString();
    const Json json = bodyOf(body);
    if (head == QLatin1String("drivers") && parts.size() == 1 && method == "GET") {
        return DriversAnswer { 200, driversDocument() };
    }
    if (head == QLatin1String("driver_shifts")) {
        const Json fields = json.is_object() ? json.value("driver_shift", Json()) : Json();
        if (parts.size() == 1 && method == "POST") {
            const std::string user
                = fields.is_object() && fields.value("user_id", Json()).is_number_integer()
                ? std::to_string(fields["user_id"].get<qint64>())
                : std::string();
            const auto driver = std::find_if(
                m_drivers.begin(), m_drivers.end(), [&](const Driver &d) { return d.id == user; });
            const std::optional<qint64> amount = penceOf(fields.value("float", Json()));
            if (driver == m_drivers.end() || !amount) {
                return driversRefusal("user_id and float are required", 422);
            }
            Shift s { std::to_string(m_nextShift++), user,
                fields.value("start_time", Json(driversNow())).get<std::string>(), std::nullopt,
                *amount, {} };
            m_shifts[s.id] = s;
            driver->shiftId = s.id;
            Json included = Json::array();
            return DriversAnswer { 201, { { "data", shiftResource(s, included) } } };
        }
        Shift *s = parts.size() == 2 ? shift(id) : nullptr;
        if (parts.size() == 2 && !s) {
            return driversRefusal("Driver shift not found", 404);
        }
        if (s && method == "GET") {
            Json included = Json::array();
            Json data = shiftResource(*s, included);
            return DriversAnswer { 200, { { "data", data }, { "included", included } } };
        }
        if (s && method == "PUT") {
            s->end = fields.is_object() && fields.value("end_time", Json()).is_string()
                ? fields["end_time"].get<std::string>()
                : driversNow();
            Json included = Json::array();
            return DriversAnswer { 200, { { "data", shiftResource(*s, included) } } };
        }
        return std::nullopt;
    }
    if (head == QLatin1String("delivery_groups")) {
        const Json fields = json.is_object() ? json.value("delivery_group", Json()) : Json();
        const auto readInto = [&](Group &g) {
            if (fields.is_object() && fields.value("order_ids", Json()).is_array()) {
                g.orderIds.clear();
                for (const Json &n : fields["order_ids"]) {
                    if (n.is_number_integer()) {
                        g.orderIds.push_back(n.get<qint64>());
                    }
                }
            }
            if (fields.is_object() && fields.value("driver_id", Json()).is_number_integer()) {
                g.driverId = std::to_string(fields["driver_id"].get<qint64>());
            }
        };
        if (parts.size() == 1 && method == "GET") {
            // The groups still in the restaurant: none of whose orders has left with a driver.
            static const QStringList out { QStringLiteral("assigned"), QStringLiteral("ontheway"),
                QStringLiteral("arrived"), QStringLiteral("delivered") };
            const auto left = [&](qint64 orderId) {
                const auto order = orders.find(QString::number(orderId));
                return order != orders.end()
                    && out.contains(QString::fromStdString(
                        order->second["data"]["attributes"].value("order_status", "")));
            };
            Json data = Json::array();
            for (const Group &g : m_groups) {
                if (std::none_of(g.orderIds.begin(), g.orderIds.end(), left)) {
                    data.push_back(groupResource(g));
                }
            }
            return DriversAnswer { 200, { { "data", data } } };
        }
        if (parts.size() == 1 && method == "POST") {
            Group g = newGroup();
            readInto(g);
            m_groups.push_back(g);
            claimOrders(g.id);
            return DriversAnswer { 201, { { "data", groupResource(g) } } };
        }
        const auto byId = [&] {
            return std::find_if(
                m_groups.begin(), m_groups.end(), [&](const Group &x) { return x.id == id; });
        };
        if (byId() == m_groups.end()) {
            return driversRefusal("Delivery group not found", 404);
        }
        if (method == "PUT") {
            readInto(*byId());
            claimOrders(id);
        }
        return DriversAnswer { 200, { { "data", groupResource(*byId()) } } };
    }
    if (head == QLatin1String("orders") && parts.size() == 2 && method == "POST"
        && parts.value(1) == QLatin1String("bulk_payments")) {
        return bulkPayment(json, orders);
    }
    return std::nullopt;
}

DemoDrivers::Group DemoDrivers::newGroup()
{
    static const char *colours[] = { "#8e44ad", "#16a085", "#c0392b", "#2c3e50" };
    Group g { std::to_string(m_nextGroup), std::nullopt, {}, colours[m_nextGroup % 4], false };
    ++m_nextGroup;
    return g;
}

void DemoDrivers::claimOrders(const std::string &groupId)
{
    const auto owner = std::find_if(
        m_groups.begin(), m_groups.end(), [&](const Group &g) { return g.id == groupId; });
    if (owner == m_groups.end()) {
        return;
    }
    const std::vector<qint64> claimed = owner->orderIds;
    const auto isClaimed = [&claimed](qint64 orderId) {
        return std::find(claimed.begin(), claimed.end(), orderId) != claimed.end();
    };
    for (Group &g : m_groups) {
        if (g.id != groupId) {
            g.orderIds.erase(
                std::remove_if(g.orderIds.begin(), g.orderIds.end(), isClaimed), g.orderIds.end());
        }
    }
    // A group that only carried one order's driver has no use once that order moved on; groups
    // staff made stay, empty or not, as they do when their orders are taken out by hand.
    m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(),
                       [&](const Group &g) {
                           return g.id != groupId && g.ownDriverGroup && g.orderIds.empty();
                       }),
        m_groups.end());
}

bool DemoDrivers::knowsDriver(qint64 userId) const
{
    const std::string id = std::to_string(userId);
    return std::any_of(
        m_drivers.begin(), m_drivers.end(), [&id](const Driver &d) { return d.id == id; });
}

void DemoDrivers::assignDriver(qint64 orderId, qint64 userId)
{
    const auto holding = std::find_if(m_groups.begin(), m_groups.end(), [orderId](const Group &g) {
        return std::find(g.orderIds.begin(), g.orderIds.end(), orderId) != g.orderIds.end();
    });
    if (holding != m_groups.end()) {
        holding->driverId = std::to_string(userId);
        return;
    }
    Group g = newGroup();
    g.driverId = std::to_string(userId);
    g.orderIds = { orderId };
    g.ownDriverGroup = true;
    m_groups.push_back(g);
}

Json DemoDrivers::groupLink(qint64 orderId, Json &included) const
{
    const auto holds = [orderId](const Group &g) {
        return std::find(g.orderIds.begin(), g.orderIds.end(), orderId) != g.orderIds.end();
    };
    const auto g = std::find_if(m_groups.begin(), m_groups.end(), holds);
    if (g == m_groups.end()) {
        return nullptr;
    }
    const auto add = [&included](const Json &resource) {
        if (std::find(included.begin(), included.end(), resource) == included.end()) {
            included.push_back(resource);
        }
    };
    add(groupResource(*g));
    for (const Driver &d : m_drivers) {
        if (g->driverId == d.id) {
            add({ { "id", d.id }, { "type", "user" }, { "attributes", { { "name", d.name } } },
                { "relationships", Json::object() } });
        }
    }
    return { { "type", "delivery_group" }, { "id", g->id } };
}

std::vector<Json> DemoDrivers::unpaidShiftOrders() const
{
    std::vector<Json> unpaid;
    for (const auto &[id, s] : m_shifts) {
        unpaid.insert(unpaid.end(), s.unpaid.begin(), s.unpaid.end());
    }
    return unpaid;
}

} // namespace demo
