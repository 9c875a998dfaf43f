/*
 * Keeps the demo shop's drivers, their shifts and their delivery groups in memory and answers the
 * calls about them. answer() splits the path and routes on its first part, giving nothing for a
 * call that is not one of these. The orders belong to the caller and come in as a map by id:
 * shifts and groups hold only order ids, while status changes are written straight into that map
 * and cash goes through DemoPayments. When a call sets a group's orders, claimOrders takes them
 * out of the other groups, so that an order sits in one group at a time. state() and restore()
 * carry the whole record across a restart.
 */
#include "demo_drivers.h"

#include "demo_payments.h"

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

// The offset shifts the time from now, so the seeded shifts can start in the past: -67 * 60 is 67
// minutes ago.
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

// Only JSON numbers count as amounts; text gives none. Rounding matters because 19.99 * 100 falls
// just short of 1999 in a double, and cutting it off would lose a penny.
std::optional<qint64> penceOf(const Json &value)
{
    if (value.is_number()) {
        return std::llround(value.get<double>() * 100.0);
    }
    return std::nullopt;
}

// The order must have data.attributes, since a const lookup cannot create a missing key. A key
// that is absent or not text reads as "".
std::string orderText(const Json &order, const char *key)
{
    const Json value = order["data"]["attributes"].value(key, Json());
    return value.is_string() ? value.get<std::string>() : std::string();
}

// The statuses of an order that left with its driver and is not yet handed over.
bool isOut(const std::string &status)
{
    return status == "assigned" || status == "ontheway" || status == "arrived";
}

// An empty body reads as an empty object. One that does not parse gives a discarded value instead
// of an exception, and that value fails the is_object() checks of the callers.
Json bodyOf(const QByteArray &body)
{
    return body.isEmpty() ? Json::object() : Json::parse(body.toStdString(), nullptr, false);
}

} // namespace

// The order ids used here (60, 111, 112, 115, 116) must match the seeded orders; an id without an
// order is left out of the shift documents and counts for nothing in the drivers' totals.
DemoDrivers::DemoDrivers()
{
    m_drivers = { { "50", "Sam Idle", std::nullopt, 0 }, { "51", "Jo Brown", "900", 3 },
        { "52", "Dev Patel", "901", 4 } };
    // Jo has the hub's #2015 (handed over) and #2016 (on its way) to pay in.
    Shift out { "900", "51", driversNow(-67 * 60), std::nullopt, 2000, { "115", "116" } };
    Shift ended { "901", "52", driversNow(-5 * 3600), driversNow(-3600), 2000, {} };
    m_shifts = { { out.id, out }, { ended.id, ended } };
    // Two groups in the restaurant (the second holding two orders ready to dispatch) and one out
    // with Jo.
    m_groups = { { "31", std::nullopt, { 60 }, "#ff8800", false },
        { "32", std::nullopt, { 111, 112 }, "#3366cc", false },
        { "33", "51", { 115, 116 }, "#2e7d32", false } };
}

// Null for an unknown id. The pointer goes into the map's own entry, so changes through it are
// kept, and adding other shifts does not invalidate it.
DemoDrivers::Shift *DemoDrivers::shift(const std::string &id)
{
    const auto found = m_shifts.find(id);
    return found == m_shifts.end() ? nullptr : &found->second;
}

// Returns the shift itself and, as a side effect, adds its unpaid orders with their customers and
// addresses to `included`. An unpaid id that has no order in the map is skipped in both places.
Json DemoDrivers::shiftResource(
    const Shift &s, Json &included, const std::map<QString, Json> &orders) const
{
    // Compares whole resources, so a customer shared by two unpaid orders is added once as long as
    // both copies are equal.
    const auto add = [&included](const Json &resource) {
        if (std::find(included.begin(), included.end(), resource) == included.end()) {
            included.push_back(resource);
        }
    };
    Json unpaid = Json::array();
    for (const std::string &id : s.unpaid) {
        const auto order = orders.find(QString::fromStdString(id));
        if (order == orders.end()) {
            continue;
        }
        // The order with whom and where it goes, as the collect dialog lists it.
        Json data = order->second["data"];
        // `data` is a copy, so the stored order keeps all its relationships; the one sent out gets
        // back only its customer and address links.
        const Json relationships = data.value("relationships", Json::object());
        data["relationships"] = Json::object();
        for (const char *name : { "customer", "address" }) {
            const Json link = relationships.value(name, Json::object()).value("data", Json());
            if (!link.is_object()) {
                continue;
            }
            data["relationships"][name] = { { "data", link } };
            // The linked record is looked up by type and id among the records the order's own
            // document carries.
            for (const Json &r : order->second.value("included", Json::array())) {
                if (r.value("type", Json()) == link.value("type", Json())
                    && r.value("id", Json()) == link.value("id", Json())) {
                    add(r);
                }
            }
        }
        unpaid.push_back({ { "type", "order" }, { "id", id } });
        add(data);
    }
    // A running shift has a null end_time. The float goes out as decimal text, 2000 pence as
    // "20.00".
    return { { "id", s.id }, { "type", "driver_shift" },
        { "attributes",
            { { "start_time", s.start }, { "end_time", s.end ? Json(*s.end) : Json(nullptr) },
                { "float", penceText(s.floatPence) } } },
        { "relationships", { { "unpaid_orders", { { "data", unpaid } } } } } };
}

Json DemoDrivers::driversDocument(const std::map<QString, Json> &orders) const
{
    Json data = Json::array();
    Json included = Json::array();
    for (const Driver &d : m_drivers) {
        Json shifts = Json::array();
        qint64 due = 0;
        if (d.shiftId) {
            // at() throws for an unknown shift. The constructor and the opening of a shift store
            // the shift along with the driver's link to it, and restore() turns down a record
            // where a driver names a missing one.
            const Shift &s = m_shifts.at(*d.shiftId);
            // The argument is worked out before the push, so the orders and their records land in
            // `included` ahead of the shift that lists them.
            included.push_back(shiftResource(s, included, orders));
            shifts.push_back({ { "type", "driver_shift" }, { "id", s.id } });
            for (const std::string &id : s.unpaid) {
                const auto order = orders.find(QString::fromStdString(id));
                if (order != orders.end()) {
                    due += DemoPayments::dueOf(order->second);
                }
            }
        }
        // What the driver's groups hold: out now, or handed over today.
        qint64 out = 0;
        qint64 delivered = 0;
        for (const Group &g : m_groups) {
            // A group without a driver differs from every driver id, so it is passed over as well.
            if (g.driverId != d.id) {
                continue;
            }
            for (const qint64 orderId : g.orderIds) {
                const auto order = orders.find(QString::number(orderId));
                // An order that is not in the map gets an empty status and counts as neither out
                // nor delivered.
                const std::string status = order == orders.end()
                    ? std::string()
                    : orderText(order->second, "order_status");
                out += isOut(status) ? 1 : 0;
                delivered += status == "delivered" ? 1 : 0;
            }
        }
        // The completed count is the driver's stored number plus the delivered orders in their
        // groups. With 115 delivered and 116 on its way, Jo's stored 3 shows as 4 completed and 1
        // pending.
        data.push_back({ { "id", d.id }, { "type", "user" },
            { "attributes",
                { { "name", d.name }, { "is_manager", false },
                    { "deliveries",
                        { { "scheduled", 0 }, { "pending", out }, { "ready", 0 },
                            { "completed", d.completed + delivered } } },
                    { "total_unpaid_deliveries_amount", penceText(due) } } },
            { "relationships", { { "open_shifts", { { "data", shifts } } } } } });
    }
    return { { "data", data }, { "included", included } };
}

// Without a driver the relationships stay an empty object; there is no "driver" key with a null in
// it.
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

// Settles several orders in one go: each leaves the shifts' unpaid lists, gets a cash payment for
// what it still owes and, if it was out, becomes delivered. The answer holds the orders as they
// stand afterwards.
DriversAnswer DemoDrivers::bulkPayment(
    const Json &body, std::map<QString, Json> &orders, DemoPayments &payments)
{
    const Json payment = body.is_object() ? body.value("orders_payment", Json()) : Json();
    if (!payment.is_object() || !payment.value("order_ids", Json()).is_array()
        || !penceOf(payment.value("amount", Json()))) {
        return driversRefusal("order_ids and amount are required", 422);
    }
    const std::optional<qint64> cash = payments.tenderOfType("cash");
    // The whole list is checked before anything changes, so a bad or unknown id late in the list
    // does not leave the earlier orders paid. The at() further down relies on this check too.
    for (const Json &id : payment["order_ids"]) {
        if (!id.is_number_integer()) {
            return driversRefusal("order_ids must be integers", 422);
        }
        if (orders.count(QString::number(id.get<qint64>())) == 0) {
            return driversRefusal("Order not found", 404);
        }
    }
    if (!cash) {
        return driversRefusal("The shop takes no cash", 422);
    }
    Json paid = Json::array();
    for (const Json &id : payment["order_ids"]) {
        const std::string key = std::to_string(id.get<qint64>());
        // The order is taken out of every shift, ended ones included, because the request does not
        // say which shift it belongs to.
        for (auto &[shiftId, s] : m_shifts) {
            s.unpaid.erase(std::remove(s.unpaid.begin(), s.unpaid.end(), key), s.unpaid.end());
        }
        Json &order = orders.at(QString::fromStdString(key));
        // The driver pays in what the doorstep paid: a cash leg for what was owed.
        if (const qint64 due = DemoPayments::dueOf(order); due > 0) {
            const Json leg = { { "order_payment",
                { { "amount", double(due) / 100.0 }, { "payment_method_id", *cash } } } };
            payments.record(order, QByteArray::fromStdString(leg.dump()));
        }
        Json &a = order["data"]["attributes"];
        // Only orders that are out change here; one already delivered keeps its completed_at.
        if (isOut(orderText(order, "order_status"))) {
            a["order_status"] = "delivered";
            a["completed_at"] = driversNow();
        }
        paid.push_back(order["data"]);
    }
    return { 200, { { "data", paid } } };
}

// Puts "assigned" orders of a group without a driver back to "readytodispatch", since nobody is
// there to take them. Orders already on their way or arrived keep their status, and a group with a
// driver is left alone.
void DemoDrivers::releaseDriverless(const Group &group, std::map<QString, Json> &orders) const
{
    if (group.driverId) {
        return;
    }
    for (const qint64 orderId : group.orderIds) {
        const auto order = orders.find(QString::number(orderId));
        if (order != orders.end() && orderText(order->second, "order_status") == "assigned") {
            order->second["data"]["attributes"]["order_status"] = "readytodispatch";
        }
    }
}

// Missing path parts read as empty text, so "drivers" gives an empty id. A result of none tells
// the caller that the request is not handled here, while a refusal is an answer with its own
// status.
std::optional<DriversAnswer> DemoDrivers::answer(const QByteArray &method, const QString &path,
    const QByteArray &body, std::map<QString, Json> &orders, DemoPayments &payments)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    const QString head = parts.value(0);
    const std::string id = parts.value(1).toStdString();
    const Json json = bodyOf(body);
    if (head == QLatin1String("drivers") && parts.size() == 1 && method == "GET") {
        return DriversAnswer { 200, driversDocument(orders) };
    }
    if (head == QLatin1String("driver_shifts")) {
        const Json fields = json.is_object() ? json.value("driver_shift", Json()) : Json();
        if (parts.size() == 1 && method == "POST") {
            // Ids arrive as integers but are stored as text. A user_id of another type leaves this
            // empty, which matches none of the seeded drivers.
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
            // An earlier shift of this driver stays in the map and can still be fetched by its id;
            // only the driver's link moves on to the new one.
            m_shifts[s.id] = s;
            driver->shiftId = s.id;
            // The new shift has no unpaid orders, so nothing is gathered in here.
            Json included = Json::array();
            return DriversAnswer { 201, { { "data", shiftResource(s, included, orders) } } };
        }
        Shift *s = parts.size() == 2 ? shift(id) : nullptr;
        if (parts.size() == 2 && !s) {
            return driversRefusal("Driver shift not found", 404);
        }
        if (s && method == "GET") {
            Json included = Json::array();
            Json data = shiftResource(*s, included, orders);
            return DriversAnswer { 200, { { "data", data }, { "included", included } } };
        }
        if (s && method == "PUT") {
            // A PUT only sets the end, to the time sent or else to now. From then on
            // unpaidShiftOrders() passes over the shift.
            s->end = fields.is_object() && fields.value("end_time", Json()).is_string()
                ? fields["end_time"].get<std::string>()
                : driversNow();
            Json included = Json::array();
            return DriversAnswer { 200, { { "data", shiftResource(*s, included, orders) } } };
        }
        return std::nullopt;
    }
    if (head == QLatin1String("delivery_groups")) {
        const Json fields = json.is_object() ? json.value("delivery_group", Json()) : Json();
        // Overwrites only what the body carries: an order_ids array replaces the whole list, with
        // entries that are not integers dropped, and an integer driver_id replaces the driver.
        // Anything absent or of another type leaves the group's value as it was.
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
                // One order that has left hides the whole group. An empty group is listed, because
                // none_of holds for an empty range, and an order missing from the map does not
                // count as having left.
                if (std::none_of(g.orderIds.begin(), g.orderIds.end(), left)) {
                    data.push_back(groupResource(g));
                }
            }
            return DriversAnswer { 200, { { "data", data } } };
        }
        if (parts.size() == 1 && method == "POST") {
            Group g = newGroup();
            readInto(g);
            // The group has to be in the list before claimOrders runs, which finds it there by its
            // id and does nothing when it is absent.
            m_groups.push_back(g);
            claimOrders(g.id);
            releaseDriverless(g, orders);
            return DriversAnswer { 201, { { "data", groupResource(g) } } };
        }
        // Looked up afresh at each use: claimOrders can erase groups from the vector, which moves
        // the later ones and would leave a kept iterator pointing at the wrong place.
        const auto byId = [&] {
            return std::find_if(
                m_groups.begin(), m_groups.end(), [&](const Group &x) { return x.id == id; });
        };
        if (byId() == m_groups.end()) {
            return driversRefusal("Delivery group not found", 404);
        }
        if (method == "PUT") {
            // The new orders and driver must be in place first, as claimOrders reads the former
            // and releaseDriverless depends on the latter.
            readInto(*byId());
            claimOrders(id);
            releaseDriverless(*byId(), orders);
        }
        return DriversAnswer { 200, { { "data", groupResource(*byId()) } } };
    }
    if (head == QLatin1String("orders") && parts.size() == 2 && method == "POST"
        && parts.value(1) == QLatin1String("bulk_payments")) {
        return bulkPayment(json, orders, payments);
    }
    return std::nullopt;
}

// Takes the next number as the id and picks the colour by its remainder: number 34 gives index 2,
// "#c0392b". The group is not in m_groups until the caller adds it.
DemoDrivers::Group DemoDrivers::newGroup()
{
    static const char *colours[] = { "#8e44ad", "#16a085", "#c0392b", "#2c3e50" };
    Group g { std::to_string(m_nextGroup), std::nullopt, {}, colours[m_nextGroup % 4], false };
    ++m_nextGroup;
    return g;
}

// Takes the orders of this group out of all the others. If a new group is made with order 111, the
// seeded group 32 is left with 112 alone. An unknown group id changes nothing.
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

// Driver ids are stored as text, so the number is compared in its decimal form.
bool DemoDrivers::knowsDriver(qint64 userId) const
{
    const std::string id = std::to_string(userId);
    return std::any_of(
        m_drivers.begin(), m_drivers.end(), [&id](const Driver &d) { return d.id == id; });
}

// Gives the driver to the whole group that holds the order, so the other orders in it get the same
// driver. An order in no group gets one of its own, marked so that claimOrders can drop it once
// the order moves elsewhere. Whether the user is a driver is not checked here; knowsDriver() tells
// that.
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

// Returns the link to the order's group and adds the group and its driver to `included`, or
// returns a JSON null and adds nothing when no group holds the order. Records already present are
// not added again, so one array can serve several orders.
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
        // A group without a driver equals no id, so only the group is added then.
        if (g->driverId == d.id) {
            add({ { "id", d.id }, { "type", "user" }, { "attributes", { { "name", d.name } } },
                { "relationships", Json::object() } });
        }
    }
    return { { "type", "delivery_group" }, { "id", g->id } };
}

// Only shifts without an end count. Right after seeding these are orders 115 and 116 of shift 900.
std::vector<QString> DemoDrivers::unpaidShiftOrders() const
{
    std::vector<QString> unpaid;
    for (const auto &[id, s] : m_shifts) {
        if (!s.end) {
            for (const std::string &order : s.unpaid) {
                unpaid.push_back(QString::fromStdString(order));
            }
        }
    }
    return unpaid;
}

// Writes the keys restore() reads, so the two must change together. Amounts stay in whole pence
// here, unlike in the documents, and a missing shift, end or driver is written as null.
Json DemoDrivers::state() const
{
    Json drivers = Json::array();
    for (const Driver &d : m_drivers) {
        drivers.push_back({ { "id", d.id }, { "name", d.name },
            { "shift", d.shiftId ? Json(*d.shiftId) : Json(nullptr) },
            { "completed", d.completed } });
    }
    Json shifts = Json::array();
    for (const auto &[id, s] : m_shifts) {
        shifts.push_back({ { "id", s.id }, { "user", s.userId }, { "start", s.start },
            { "end", s.end ? Json(*s.end) : Json(nullptr) }, { "float", s.floatPence },
            { "unpaid", s.unpaid } });
    }
    Json groups = Json::array();
    for (const Group &g : m_groups) {
        groups.push_back({ { "id", g.id },
            { "driver", g.driverId ? Json(*g.driverId) : Json(nullptr) }, { "orders", g.orderIds },
            { "color", g.color }, { "own_driver", g.ownDriverGroup } });
    }
    return { { "drivers", drivers }, { "shifts", shifts }, { "groups", groups },
        { "next_shift", m_nextShift }, { "next_group", m_nextGroup } };
}

// Replaces everything or nothing: the record is read into local lists first, and the members
// change only once all of it has been read and checked.
void DemoDrivers::restore(const Json &kept)
{
    // A list that is missing or is not an array reads as null, which ends the restore at the check
    // below; an empty array is accepted.
    const auto list = [&kept](const char *key) {
        return kept.is_object() && kept.value(key, Json()).is_array() ? kept[key] : Json();
    };
    if (list("drivers").is_null() || list("shifts").is_null() || list("groups").is_null()) {
        return;
    }
    // Gives none for a null or missing key, which suits the optional fields. For the required
    // ones, value() on the result throws and the catch below drops the whole record.
    const auto text = [](const Json &o, const char *key) {
        const Json v = o.value(key, Json());
        return v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
    };
    // A missing or non-integer number counts as 0.
    const auto number = [](const Json &o, const char *key) {
        const Json v = o.value(key, Json());
        return v.is_number_integer() ? v.get<qint64>() : 0;
    };
    try {
        std::vector<Driver> drivers;
        for (const Json &d : list("drivers")) {
            drivers.push_back({ text(d, "id").value(), text(d, "name").value(), text(d, "shift"),
                number(d, "completed") });
        }
        std::map<std::string, Shift> shifts;
        for (const Json &s : list("shifts")) {
            Shift shift { text(s, "id").value(), text(s, "user").value(), text(s, "start").value(),
                text(s, "end"), number(s, "float"),
                s.value("unpaid", Json::array()).get<std::vector<std::string>>() };
            shifts[shift.id] = shift;
        }
        std::vector<Group> groups;
        for (const Json &g : list("groups")) {
            groups.push_back({ text(g, "id").value(), text(g, "driver"),
                g.value("orders", Json::array()).get<std::vector<qint64>>(),
                text(g, "color").value_or("#8e44ad"), g.value("own_driver", false) });
        }
        // A driver linked to a shift that is not in the record would make driversDocument() throw
        // at its at() lookup, so such a record is turned down.
        for (const Driver &d : drivers) {
            if (d.shiftId && shifts.count(*d.shiftId) == 0) {
                return;
            }
        }
        m_drivers = std::move(drivers);
        m_shifts = std::move(shifts);
        m_groups = std::move(groups);
        // The counters only move up. A record without them reads as 0 and leaves the current
        // numbers, and a higher kept number carries on from there, so ids already given out are
        // not used again.
        m_nextShift = std::max<int>(m_nextShift, int(number(kept, "next_shift")));
        m_nextGroup = std::max<int>(m_nextGroup, int(number(kept, "next_group")));
    } catch (const std::exception &) {
        // Not what state() writes: the seeded drivers stay.
    }
}

} // namespace demo
