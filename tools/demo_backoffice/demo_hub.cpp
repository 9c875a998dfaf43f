/*
 * Plays the back office's order hub for a demo: it fills the shop's order map with seed orders,
 * lists them by status tab, counts each tab and changes an order on request. The orders live in
 * the caller's map, and seed() must have run for the sample ones to be there. A request enters at
 * answer(), which counts the tabs itself or hands over to list() or update(), and gives none for
 * anything else. Orders go out through served(), which adds the status wording and the delivery
 * group to a copy. Drivers and groups stay in DemoDrivers, so a driver given to an order is passed
 * on there.
 */
#include "demo_hub.h"

#include "demo_drivers.h"
#include "demo_menu.h"

#include "server/dto/enums/order_status.h"
#include "server/dto/enums/order_status_filter_id.h"

#include "hub_documents.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace demo {

namespace {

using Json = nlohmann::json;
using hub_documents::HubOrder;
using hub_documents::HubPayment;

// One row of wording for a status code. wordsOf() finds the row; statusEntry() puts it into the
// order's document and update() uses the name in its refusals.
struct StatusWords
{
    // Compared exactly with the order's stored order_status, so case matters.
    const char *code;
    const char *name; // as the status entry names it
    const char *button; // the caption of the step that leads to it
};

// A status without a row here, such as "cart", still works: its entry carries null for the name
// and the button, and a refusal shows the bare code instead.
constexpr std::array kStatusWords = {
    StatusWords { "unconfirmed", "Unconfirmed", "Confirm" },
    StatusWords { "unconfirmed_unpaid", "Unconfirmed", "Confirm" },
    StatusWords { "pending", "Pending", "Accept" },
    StatusWords { "accepted", "Accepted", "Accept" },
    StatusWords { "toprepare", "To prepare", "Prepare" },
    StatusWords { "sent", "Sent", "Send" },
    StatusWords { "inkitchen", "In kitchen", "Send to kitchen" },
    StatusWords { "readytodispatch", "Ready to dispatch", "Ready to dispatch" },
    StatusWords { "assigned", "Assigned", "Assign driver" },
    StatusWords { "ontheway", "On the way", "Out for delivery" },
    StatusWords { "arrived", "Arrived", "Arrived" },
    StatusWords { "delivered", "Delivered", "Delivered" },
    StatusWords { "readytocollect", "Ready to collect", "Ready to collect" },
    StatusWords { "collected", "Collected", "Collected" },
    StatusWords { "readytoserve", "Ready to serve", "Ready to serve" },
    StatusWords { "served", "Served", "Served" },
    StatusWords { "failed", "Failed", "Fail" },
    StatusWords { "voided", "Voided", "Void" },
};

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// code has no row.
const StatusWords *wordsOf(const std::string &code)
{
    for (const StatusWords &w : kStatusWords) {
        if (code == w.code) {
            return &w;
        }
    }
    return nullptr;
}

// A missing key, a null and a value that is not a string all come back as an empty text, so
// callers need no check of their own. A numeric value is not converted: an id of 101 stored as a
// number reads as empty.
std::string textOf(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// An order has left the ladder for good: completed, failed or voided.
bool isFinal(const std::string &status)
{
    // The shared status-to-tab mapping decides, so there is no second list of final statuses here
    // that could drift from what the completed tab shows.
    const auto tab = order_filter::orderStatusFilterIdByStatus(
        EnumCodec<OrderStatus>::fromCode(QString::fromStdString(status)));
    return tab == OrderStatusFilterId::completed;
}

// Both the tab counts in answer() and the choice of orders in list() rest on this, so an order is
// counted under the same tab that lists it. The counts take no notice of the list's other filters.
OrderStatusFilterId tabOf(const Json &order)
{
    return order_filter::orderStatusFilterIdByStatus(EnumCodec<OrderStatus>::fromCode(
        QString::fromStdString(textOf(order["data"]["attributes"], "order_status"))));
}

// The nulls are made as Json values because both sides of each choice must have one type.
Json statusEntry(const std::string &status)
{
    const StatusWords *words = wordsOf(status);
    return { { "status", status }, { "status_name", words ? Json(words->name) : Json(nullptr) },
        { "button_name", words ? Json(words->button) : Json(nullptr) } };
}

// The last field stays empty because a refusal leaves no changed order to report.
HubAnswer hubRefusal(const std::string &message, int status = 422)
{
    return { status, { { "success", false }, { "messages", message } }, std::nullopt };
}

// The times written straight into an order below all take this one form; listedBefore() compares
// created_at as text and so needs equal forms.
std::string wireTime(const QDateTime &t)
{
    return hub_documents::hubWire(t);
}

// Whether the order passes the list's filters: its type, its source (or, for the platforms,
// any order a delivery platform sent) and its payment status.
bool passesFilters(const Json &order, const QUrlQuery &query)
{
    const Json &a = order["data"]["attributes"];
    // Compared decoded: a list key may travel as "order_type[]" or "order_type%5B%5D".
    const auto values = [&](const char *key) {
        // A key may come several times, and each value is kept:
        // order_type[]=delivery&order_type[]=eat_in lets both types through.
        QStringList found;
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (name == QLatin1String(key)) {
                found.append(value);
            }
        }
        return found;
    };
    // A filter that was not sent gives an empty list and holds nothing back; the filters that were
    // sent must all be met.
    const QStringList types = values("order_type[]");
    if (!types.isEmpty() && !types.contains(QString::fromStdString(textOf(a, "order_type_code")))) {
        return false;
    }
    const QStringList sources = values("order_source[]");
    const QStringList platforms = values("web_order_source[]");
    // Source and platform are alternatives: with both sent, an order passes when it meets either
    // one.
    if (!sources.isEmpty() || !platforms.isEmpty()) {
        std::string source;
        // value() returns copies, and the const reference keeps the last of them alive. A missing
        // step falls back to an empty object and the last to null, which the is_object() test in
        // the loop turns away.
        const Json &link = order["data"]
                               .value("relationships", Json::object())
                               .value("order_source", Json::object())
                               .value("data", Json());
        // The relationship holds only the type and id of the source; its code has to be looked up
        // among the included resources.
        for (const Json &r : order.value("included", Json::array())) {
            if (link.is_object() && r.value("type", "") == "order_source"
                && r.value("id", Json()) == link.value("id", Json())) {
                source = textOf(r.value("attributes", Json::object()), "code");
            }
        }
        const bool bySource = sources.contains(QString::fromStdString(source));
        // Only the presence of web_order_source[] counts, its value is not compared: a platform
        // order is known by a remote_system_id that is a text.
        const bool byPlatform = !platforms.isEmpty() && a.contains("remote_system_id")
            && a["remote_system_id"].is_string();
        if (!bySource && !byPlatform) {
            return false;
        }
    }
    const QStringList payments = values("payment_status[]");
    return payments.isEmpty()
        || payments.contains(QString::fromStdString(textOf(a, "payment_status")));
}

// Due time first (none last), then creation, then id: the list's order.
bool listedBefore(const Json &x, const Json &y)
{
    // std::sort needs a strict order, so each step decides only when the two sides differ and
    // otherwise leaves it to the next.
    const Json &a = x["data"]["attributes"];
    const Json &b = y["data"]["attributes"];
    // An absent or unreadable due time becomes an invalid QDateTime, which the caller sorts last.
    const auto due = [](const Json &attributes) {
        const std::string text = textOf(attributes, "due_time");
        return text.empty() ? QDateTime()
                            : QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    };
    const QDateTime dx = due(a);
    const QDateTime dy = due(b);
    // Exactly one of the two has a due time here, and that one goes first.
    if (dx.isValid() != dy.isValid()) {
        return dx.isValid();
    }
    if (dx != dy) {
        return dx < dy;
    }
    const std::string cx = textOf(a, "created_at");
    const std::string cy = textOf(b, "created_at");
    // The id settles what is left, so equal times cannot swap places between two requests and move
    // an order to another page. Ids compare as text: "1000" comes before "101".
    return cx != cy ? cx < cy : textOf(x["data"], "id") < textOf(y["data"], "id");
}

// --- The seed ----------------------------------------------------------------------------------

HubPayment cashLeg(const char *id, double amount)
{
    // A negative amount makes the leg a refund, as the seed does with 3115 for -13.50.
    return { id, amount, 1, "Cash", "cash", std::nullopt };
}

// The reference is built from the leg's id, so leg 3101 carries ch_demo_3101; distinct ids keep
// the references distinct.
HubPayment cardLeg(const char *id, double amount)
{
    return { id, amount, 3, "Stripe", "stripe", std::string("ch_demo_") + id };
}

// The seeded menu's products, as the seeded orders' lines name them by a letter.
struct MenuLetter
{
    char letter;
    qint64 productId;
};

// The product ids must be ones DemoMenu has a price for, since linesTotal() counts an unpriced
// product as nothing.
constexpr std::array kMenu = {
    MenuLetter { 'M', 101 }, // Margherita
    MenuLetter { 'P', 102 }, // Pepperoni
    MenuLetter { 'G', 111 }, // Garlic bread
    MenuLetter { 'L', 121 }, // Lemonade
};

// "P2 G1 L2": two Pepperoni, one Garlic bread and two Lemonades.
std::vector<MenuLine> seedLines(const char *text)
{
    std::vector<MenuLine> lines;
    for (const QString &word :
        QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Skipping empty parts above means each word has at least one character, so at(0) is
        // within range even after a double space.
        const auto item = std::find_if(kMenu.begin(), kMenu.end(),
            [&](const MenuLetter &m) { return QLatin1Char(m.letter) == word.at(0); });
        // A letter that kMenu does not have drops its line without notice, and the order's total
        // shrinks with it.
        if (item != kMenu.end()) {
            // The rest of the word is the quantity: "P2" gives product 102 twice. A letter with no
            // number after it would give a quantity of 0.
            lines.push_back({ item->productId, word.mid(1).toLongLong() });
        }
    }
    return lines;
}

// What the lines cost at the menu's prices.
qint64 linesTotal(const std::vector<MenuLine> &lines, const DemoMenu &menu)
{
    // Summed in whole pence; only hubSeedOrder() turns the result into a decimal amount, so no
    // rounding builds up over the lines.
    qint64 total = 0;
    for (const MenuLine &line : lines) {
        total += menu.pricePence(line.productId).value_or(0) * line.quantity;
    }
    return total;
}

// Times are kept as minutes around the start rather than as dates, so the demo shows the same
// spread of late, due and later orders whenever it is started.
struct SeedOrder
{
    // The key in the order map as well. It has to read as a whole number, because delivery groups
    // hold their orders by number.
    const char *id;
    qint64 number;
    const char *type;
    const char *status;
    const char *payment;
    const char *lines; // what was ordered; the totals are theirs
    int createdMinutes; // before the start
    std::optional<int> dueMinutes; // after the start (negative: before)
    // Empty means the order has no customer name, and then the last name is not used either.
    const char *first;
    const char *last;
};

HubOrder hubSeedOrder(const SeedOrder &s, const QDateTime &start, const DemoMenu &menu)
{
    HubOrder o;
    o.id = s.id;
    o.number = s.number;
    o.type = s.type;
    o.status = s.status;
    o.payment = std::string(s.payment);
    // Pence to the decimal amount that HubOrder carries: 2200 becomes 22.00.
    o.total = double(linesTotal(seedLines(s.lines), menu)) / 100.0;
    o.createdAt = start.addSecs(-60LL * s.createdMinutes);
    if (s.dueMinutes) {
        o.dueTime = start.addSecs(60LL * *s.dueMinutes);
        // Due within 45 minutes of being made counts as wanted at once. Order 101 was made 20
        // minutes before the start and is due 15 after, 35 in all, so it does; order 106 comes to
        // 150 and does not.
        o.dueAsap = (*s.dueMinutes + s.createdMinutes) <= 45;
    }
    if (*s.first) {
        o.firstName = std::string(s.first);
        o.lastName = std::string(s.last);
    }
    if (o.type == "delivery") {
        o.postCode = "SW1A 2AA";
    }
    o.sourceName = "Phone";
    o.sourceCode = "pho";
    // A finished order is taken as finished when it was due, so a finished row needs a negative
    // dueMinutes or it would be completed in the future.
    if (isFinal(o.status) && o.dueTime) {
        o.completedAt = *o.dueTime;
    }
    const std::string status = o.status;
    // These statuses come before the kitchen. Every other seed order gets a send time two minutes
    // after it was made, so order 101, made 20 minutes before the start, went in 18 minutes before
    // it.
    if (status != "pending" && status != "toprepare" && status != "accepted") {
        o.kitchenSentAt = o.createdAt.addSecs(120);
    }
    return o;
}

// clang-format off
const SeedOrder kSeedOrders[] = {
    // The kitchen.
    { "101", 2001, "delivery", "inkitchen", "paid", "P2", 20, 15, "Priya", "Shah" },
    { "102", 2002, "collection", "inkitchen", "unpaid", "M1 G1 L2", 15, 10, "Tom", "Reed" },
    { "103", 2003, "take_away", "inkitchen", "paid", "P2 G1 L2", 12, 8, "Mia", "Cole" },
    { "104", 2004, "eat_in", "inkitchen", "unpaid", "M2 P2 L1", 25, 5, "", "" },
    { "105", 2005, "delivery", "inkitchen", "paid", "M1 P1 G1 L1", 10, 30, "Leo", "Hart" },
    // Scheduled for later.
    { "106", 2006, "delivery", "toprepare", "unpaid", "M1 P1", 30, 120, "Ava", "Brook" },
    { "107", 2007, "collection", "accepted", "paid", "M1 G1 L1", 40, 60 * 26, "Noah", "Lane" },
    { "108", 2008, "take_away", "pending", "unpaid", "M1", 5, 15, "Ella", "Moss" },
    { "109", 2009, "table_order", "toprepare", "unpaid", "M2 P1 G1 L1", 20, 70, "", "" },
    { "110", 2010, "delivery", "toprepare", "partially_refunded", "M2 G1 L2", 35, 50, "Omar", "Khan" },
    // Ready.
    { "111", 2011, "delivery", "readytodispatch", "paid", "P2", 35, -2, "Sara", "Lund" },
    { "112", 2012, "delivery", "readytodispatch", "unpaid", "M1 G1 L2", 30, 4, "Ben", "Ford" },
    { "113", 2013, "collection", "readytocollect", "unpaid", "M1 L1", 25, -5, "Zoe", "Ray" },
    { "114", 2014, "eat_in", "readytoserve", "paid", "M2 P2 L4", 40, 0, "", "" },
    // Jo's, paid on the doorstep: one handed over (her cash to collect), one still on its way.
    { "115", 2015, "delivery", "delivered", "unpaid", "P2 G1", 50, -10, "Ivy", "Webb" },
    { "116", 2016, "delivery", "ontheway", "unpaid", "M1 G1 L1", 45, -6, "Max", "Dunn" },
    // Done.
    { "117", 2017, "delivery", "delivered", "paid", "M1 P2 L1", 95, -40, "Lily", "Fox" },
    { "118", 2018, "collection", "collected", "refunded", "P1 L1", 80, -45, "Jack", "Vale" },
    { "119", 2019, "take_away", "failed", "unpaid", "P1", 70, -35, "Ruby", "Park" },
    { "120", 2020, "eat_in", "served", "partially_refunded", "M2 P2 G2 L2", 120, -60, "", "" },
};
// clang-format on

std::vector<HubOrder> hubSeedOrders(const QDateTime &start, const DemoMenu &menu)
{
    std::vector<HubOrder> orders;
    for (const SeedOrder &s : kSeedOrders) {
        orders.push_back(hubSeedOrder(s, start, menu));
    }
    // Gives a reference into the vector, so nothing may be added to `orders` while one is held.
    // The id must be one of kSeedOrders, as the result is used without a check.
    const auto find = [&](const char *id) -> HubOrder & {
        return *std::find_if(
            orders.begin(), orders.end(), [&](const HubOrder &o) { return o.id == id; });
    };
    // Paid orders with a cash and a card leg, whole or partly refunded; each paid order's legs
    // come to its total.
    find("101").payments = { cardLeg("3101", 22.00) };
    // These amounts are fixed while the totals come from the menu, so a change to a price or to an
    // order's lines needs the legs changed too. Here 11.00 and 20.00 make up the 31.00 of two
    // Pepperoni, one Garlic bread and two Lemonades.
    find("103").payments = { cashLeg("3102", 11.00), cardLeg("3103", 20.00) };
    find("105").payments = { cardLeg("3104", 27.00) };
    find("107").payments = { cardLeg("3105", 16.00) };
    find("110").payments = { cardLeg("3106", 28.00), cardLeg("3107", -4.00) };
    find("111").payments = { cashLeg("3108", 22.00) };
    find("114").payments = { cashLeg("3109", 20.00), cardLeg("3110", 31.00) };
    find("117").payments = { cashLeg("3112", 14.00), cardLeg("3113", 20.00) };
    find("118").payments = { cashLeg("3114", 13.50), cashLeg("3115", -13.50) };
    find("120").payments
        = { cashLeg("3116", 14.00), cardLeg("3117", 40.00), cashLeg("3118", -4.00) };
    for (HubOrder &o : orders) {
        // What is still to pay: nothing once paid (a refund gives back, it owes nothing).
        qint64 paid = 0;
        for (const HubPayment &leg : o.payments) {
            // Refund legs are left out: order 110 paid 28.00 and got 4.00 back, and counting the
            // -4.00 would show 4.00 as still owed.
            if (leg.amount > 0) {
                paid += std::llround(leg.amount * 100);
            }
        }
        // Worked out in whole pence so that a stray fraction of a double cannot leave a tiny debt,
        // and held at 0 should the legs exceed the total. An order without legs owes its whole
        // total.
        o.paymentDue = double(std::max<qint64>(0, std::llround(o.total * 100) - paid)) / 100.0;
    }
    // Tables for the eat-in orders.
    find("104").tableName = "4";
    find("104").areaName = "Window";
    find("109").tableName = "7";
    find("109").areaName = "Garden";
    find("114").tableName = "2";
    find("114").areaName = "Window";
    find("120").tableName = "9";
    find("120").areaName = "Garden";
    // A platform's order, a prioritised one and amended ones.
    HubOrder &platform = find("105");
    platform.sourceName = "HubRise";
    platform.sourceCode = "hubrise";
    platform.remoteDisplayId = "HR-4821";
    platform.remoteSystemId = "hubrise-4821";
    find("101").boostedAt = start.addSecs(-5 * 60);
    find("102").amendments = 2;
    find("112").amendments = 1;
    // Counted from the start like the due times: 100 minutes is 20 before order 106 is due, and
    // the 20 below is 30 before order 110 is due.
    find("106").kitchenSendTime = start.addSecs(100 * 60);
    find("110").kitchenSendTime = start.addSecs(20 * 60);
    return orders;
}

// A seed order dated on another day is moved to the start's: made `index` × 6 minutes apart,
// due half an hour after it was made, done then when it is done.
void bringToStart(Json &order, int index, const QDateTime &start)
{
    Json &a = order["data"]["attributes"];
    const QDateTime created
        = QDateTime::fromString(QString::fromStdString(textOf(a, "created_at")), Qt::ISODate);
    // An order made less than 12 hours before the start, or after it, keeps its times. One with an
    // unreadable created_at is moved like an old one.
    if (created.isValid() && created.secsTo(start) < 12 * 3600) {
        return;
    }
    // Index 0 is made 20 minutes before the start and due 10 after it; index 2 is made 32 minutes
    // before and was due 2 minutes before.
    const QDateTime made = start.addSecs(-60LL * (20 + 6 * index));
    a["created_at"] = wireTime(made);
    a["due_time"] = wireTime(made.addSecs(30 * 60));
    if (isFinal(textOf(a, "order_status"))) {
        a["completed_at"] = wireTime(made.addSecs(30 * 60));
    }
}

} // namespace

DemoHub::DemoHub(QUrl apiRoot, QDateTime start)
    : m_apiRoot(std::move(apiRoot))
    , m_start(std::move(start))
{ }

void DemoHub::seed(std::map<QString, Json> &orders, const DemoMenu &menu) const
{
    int index = 0;
    for (auto &[id, order] : orders) {
        // The index goes up for orders that keep their times too, so the spacing follows the place
        // in the map, by id.
        bringToStart(order, index++, m_start);
    }
    for (const HubOrder &o : hubSeedOrders(m_start, menu)) {
        // Built in the terminal's own document form, kept in the demo's.
        ::Json included = ::Json::array();
        // The call also fills `included`, so it has to come before the document is put together
        // from both.
        const ::Json data = hub_documents::hubOrderResource(o, included);
        // Text is the bridge between the two JSON types: dumped from one and parsed into the
        // other.
        Json order = Json::parse(::Json { { "data", data }, { "included", included } }.dump());
        // The built order does not carry its lines, so its row is looked up again by id. The
        // search always finds one, as each of these orders was made from such a row.
        const auto seed = std::find_if(std::begin(kSeedOrders), std::end(kSeedOrders),
            [&](const SeedOrder &s) { return o.id == s.id; });
        menu.putLines(order, seedLines(seed->lines));
        order["data"]["attributes"]["discount_total"] = "0.00";
        // Replaces an order already in the map under the same id, so the hub's own seed wins.
        orders[QString::fromStdString(o.id)] = order;
    }
}

bool DemoHub::isDone(const Json &order)
{
    return tabOf(order) == OrderStatusFilterId::completed;
}

// The single step forward on the ladder, or none at its end. A delivery goes inkitchen,
// readytodispatch, assigned, ontheway, delivered. update() checks requests against it and served()
// takes the button from it, so the button offers a step that update() accepts.
std::optional<std::string> DemoHub::nextStatus(const std::string &type, const std::string &status)
{
    static const std::map<std::string, std::string> common
        = { { "unconfirmed", "inkitchen" }, { "unconfirmed_unpaid", "inkitchen" },
              { "pending", "inkitchen" }, { "accepted", "inkitchen" }, { "toprepare", "inkitchen" },
              { "sent", "inkitchen" }, { "readytodispatch", "assigned" },
              { "assigned", "ontheway" }, { "ontheway", "delivered" }, { "arrived", "delivered" },
              { "readytocollect", "collected" }, { "readytoserve", "served" } };
    // The only status whose next step depends on the order type. Types not named here, collection
    // and take_away among them, go to readytocollect.
    if (status == "inkitchen") {
        if (type == "delivery") {
            return "readytodispatch";
        }
        if (type == "eat_in" || type == "table_order") {
            return "readytoserve";
        }
        return "readytocollect";
    }
    const auto next = common.find(status);
    return next == common.end() ? std::nullopt : std::optional(next->second);
}

// Only an order that has just been placed is changed; since it leaves here as toprepare, a second
// call does nothing.
void DemoHub::takeIn(Json &order, const QDateTime &now, int prepMinutes)
{
    Json &a = order["data"]["attributes"];
    const std::string status = textOf(a, "order_status");
    if (status != "cart" && status != "pending" && status != "unconfirmed"
        && status != "unconfirmed_unpaid") {
        return;
    }
    a["order_status"] = "toprepare";
    // A send time that is already set stands, and only the status changes.
    if (a.contains("kitchen_send_time") && a["kitchen_send_time"].is_string()) {
        return;
    }
    QDateTime send = now;
    const QDateTime due
        = QDateTime::fromString(QString::fromStdString(textOf(a, "due_time")), Qt::ISODate);
    const bool asap
        = a.contains("due_asap") && a["due_asap"].is_boolean() && a["due_asap"].get<bool>();
    if (due.isValid() && !asap) {
        // Sent early enough to be ready when due, but not in the past. Due at 19:00 with 20
        // minutes of preparation gives 18:40; if it is already 18:50, it is sent now. Orders
        // wanted at once or without a due time also take the present time.
        send = std::max(now, due.addSecs(-60LL * prepMinutes));
    }
    a["kitchen_send_time"] = wireTime(send);
}

Json DemoHub::served(const Json &order, const DemoDrivers &drivers)
{
    // Worked on as a copy, so the status details and the group link are made afresh for each
    // answer and the stored order stays as it was.
    Json out = order;
    Json &data = out["data"];
    Json &a = data["attributes"];
    const std::string status = textOf(a, "order_status");
    Json details = { { "current_status", statusEntry(status) } };
    // The current entry's button names what a tap does now: the step to the next status.
    details["current_status"]["button_name"] = nullptr;
    // An assigned delivery gets the button "Out for delivery", the caption of ontheway. With no
    // next step the button stays null and next_status is left out.
    if (const auto next = nextStatus(textOf(a, "order_type_code"), status)) {
        details["next_status"] = statusEntry(*next);
        details["current_status"]["button_name"] = details["next_status"]["button_name"];
    }
    a["order_status_details"] = details;
    Json &included = out["included"];
    // groupLink() adds the group and its driver to this list, so it must be an array before that
    // call.
    if (!included.is_array()) {
        included = Json::array();
    }
    bool numeric = false;
    const qint64 number = QString::fromStdString(textOf(data, "id")).toLongLong(&numeric);
    // Groups know orders by number, so an order whose id is not a number cannot be in one and is
    // not asked about.
    const Json group = numeric ? drivers.groupLink(number, included) : Json();
    if (!data["relationships"].is_object()) {
        data["relationships"] = Json::object();
    }
    if (group.is_object()) {
        data["relationships"]["delivery_group"] = { { "data", group } };
        a["delivery_group_id"] = std::stoll(group["id"].get<std::string>());
    } else {
        // A link that came with the stored document would outlive the group it names, so it is
        // removed when no group holds the order now.
        data["relationships"].erase("delivery_group");
        a.erase("delivery_group_id");
    }
    return out;
}

// None means the request is not one the hub answers, which includes a PUT for an order id that is
// not in the map. Faults in a request that it does take come back as refusals instead.
std::optional<HubAnswer> DemoHub::answer(const QByteArray &method, const QString &path,
    const QUrlQuery &query, const QByteArray &body, std::map<QString, Json> &orders,
    DemoDrivers &drivers) const
{
    if (method == "GET" && path == QLatin1String("order_statuses_filters")) {
        std::map<OrderStatusFilterId, qint64> counts;
        for (const auto &[id, order] : orders) {
            ++counts[tabOf(order)];
        }
        Json data = Json::array();
        for (const auto &[tab, name] : { std::pair(OrderStatusFilterId::scheduled, "Scheduled"),
                 std::pair(OrderStatusFilterId::pending, "Pending"),
                 std::pair(OrderStatusFilterId::ready, "Ready"),
                 std::pair(OrderStatusFilterId::completed, "Completed") }) {
            // All four tabs are sent in this fixed order; counts[tab] gives 0 for a tab that has
            // no orders.
            data.push_back({ { "id", EnumCodec<OrderStatusFilterId>::toCode(tab).toStdString() },
                { "type", "order_status_filter" },
                { "attributes", { { "name", name }, { "count", counts[tab] } } } });
        }
        return HubAnswer { 200, { { "data", data } }, std::nullopt };
    }
    if (method == "GET" && path == QLatin1String("orders")) {
        return list(query, orders, drivers);
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    if (method != "PUT" || parts.size() != 2 || parts[0] != QLatin1String("orders")) {
        return std::nullopt;
    }
    const auto order = orders.find(QUrl::fromPercentEncoding(parts[1].toUtf8()));
    if (order == orders.end()) {
        return std::nullopt;
    }
    // Parsing is told not to throw: a malformed body becomes a value that is not an object, and
    // update() refuses it.
    return update(order->second, Json::parse(body.toStdString(), nullptr, false), drivers);
}

HubAnswer DemoHub::list(
    const QUrlQuery &query, const std::map<QString, Json> &orders, const DemoDrivers &drivers) const
{
    const std::optional<OrderStatusFilterId> tab
        = EnumCodec<OrderStatusFilterId>::fromCode(query.queryItemValue(QStringLiteral("status")));
    if (!tab) {
        return hubRefusal("status must be one of scheduled, pending, ready, completed");
    }
    bool numbered = false;
    // Without a page the comma expression sets `numbered` and gives page 1. With one, toInt() sets
    // the flag, so "abc" is refused below.
    const int page = query.hasQueryItem(QStringLiteral("page"))
        ? query.queryItemValue(QStringLiteral("page")).toInt(&numbered)
        : (numbered = true, 1);
    if (!numbered || page < 1) {
        return hubRefusal("page must be a whole number from 1");
    }
    // Pointers into the caller's map, which does not change during the call; only the orders of
    // the page asked for are copied, by served().
    std::vector<const Json *> matching;
    for (const auto &[id, order] : orders) {
        if (tabOf(order) == *tab && passesFilters(order, query)) {
            matching.push_back(&order);
        }
    }
    std::sort(matching.begin(), matching.end(),
        [](const Json *x, const Json *y) { return listedBefore(*x, *y); });
    Json data = Json::array();
    Json included = Json::array();
    // Page 3 starts after 2 × kPageSize orders. A page past the end is no error: it has empty data
    // and no next link.
    const std::size_t first = std::size_t(page - 1) * kPageSize;
    for (std::size_t i = first; i < matching.size() && i < first + kPageSize; ++i) {
        const Json one = served(*matching[i], drivers);
        data.push_back(one["data"]);
        for (const Json &resource : one["included"]) {
            // Orders on a page can share a resource, such as their source, and each type and id
            // may stand in `included` only once.
            const bool known = std::any_of(included.begin(), included.end(), [&](const Json &r) {
                return r["type"] == resource["type"] && r["id"] == resource["id"];
            });
            if (!known) {
                included.push_back(resource);
            }
        }
    }
    Json document = { { "data", data }, { "included", included } };
    // Only when orders remain after this page: exactly kPageSize matches give a single page with
    // no link.
    if (first + kPageSize < matching.size()) {
        // The next page is asked for with every item of this one but the page.
        QUrlQuery next;
        for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
            if (key != QLatin1String("page")) {
                next.addQueryItem(key, value);
            }
        }
        next.addQueryItem(QStringLiteral("page"), QString::number(page + 1));
        // resolved() replaces whatever follows the last slash of the root's path, so the API root
        // has to end in a slash to keep its last part.
        QUrl link = m_apiRoot.resolved(QUrl(QStringLiteral("orders")));
        link.setQuery(next);
        document["links"] = { { "next", link.toString(QUrl::FullyEncoded).toStdString() } };
    }
    return { 200, document, std::nullopt };
}

// Applies the fields found under "order" to the stored order; a field that is absent leaves its
// value alone. Several may come in one request, and they are taken together or not at all.
HubAnswer DemoHub::update(Json &order, const Json &body, DemoDrivers &drivers) const
{
    const Json fields = body.is_object() ? body.value("order", Json()) : Json();
    if (!fields.is_object()) {
        return hubRefusal("order is missing");
    }
    Json &a = order["data"]["attributes"];
    const std::string current = textOf(a, "order_status");
    std::optional<std::string> wanted;
    if (fields.contains("order_status")) {
        if (!fields["order_status"].is_string()) {
            return hubRefusal("order_status must be a status code");
        }
        wanted = fields["order_status"].get<std::string>();
        const std::optional<std::string> next = nextStatus(textOf(a, "order_type_code"), current);
        // Besides the ladder's next step: an order still under way may be failed, or go back to
        // the till as a cart (to be changed or discounted), which the till then sends on again.
        const bool underWay = !isFinal(current);
        const bool failing = *wanted == "failed" && underWay && current != "cart";
        const bool toTill = *wanted == "cart" && underWay;
        const bool fromTill = current == "cart" && !isFinal(*wanted);
        // Asking for the status the order already has passes too. An empty `next` equals no text,
        // so at the ladder's end it lets nothing through. A toprepare order may go to inkitchen,
        // failed or cart, but not straight to delivered.
        if (*wanted != current && *wanted != next && !failing && !toTill && !fromTill) {
            const StatusWords *from = wordsOf(current);
            const StatusWords *to = wordsOf(*wanted);
            return hubRefusal("Order #" + std::to_string(a.value("order_id", Json(0)).get<qint64>())
                + " cannot go from " + (from ? from->name : current) + " to "
                + (to ? to->name : *wanted));
        }
    }
    // Null is accepted and stored as the order's driver_id, but only a whole number goes on to
    // assignDriver().
    if (fields.contains("driver_id") && !fields["driver_id"].is_number_integer()
        && !fields["driver_id"].is_null()) {
        return hubRefusal("driver_id must be a user id");
    }
    const bool driverGiven
        = fields.contains("driver_id") && fields["driver_id"].is_number_integer();
    // assignDriver() needs a known driver, so this is settled before anything is changed.
    if (driverGiven && !drivers.knowsDriver(fields["driver_id"].get<qint64>())) {
        return hubRefusal("Driver not found");
    }
    if (fields.contains("boosted") && !fields["boosted"].is_boolean()) {
        return hubRefusal("boosted must be true or false");
    }
    // Checked first, changed after: a refused request changes nothing.
    if (wanted) {
        a["order_status"] = *wanted;
        // The time of the step is stamped along with the status, from the clock and not from the
        // demo's start.
        if (isFinal(*wanted)) {
            a["completed_at"] = wireTime(QDateTime::currentDateTimeUtc());
        } else if (*wanted == "inkitchen") {
            a["kitchen_sent_at"] = wireTime(QDateTime::currentDateTimeUtc());
        }
    }
    if (fields.contains("driver_id")) {
        a["driver_id"] = fields["driver_id"];
    }
    bool numeric = false;
    const qint64 orderId = QString::fromStdString(textOf(order["data"], "id")).toLongLong(&numeric);
    // Has to come before served() below, which reads the group back so that the answer already
    // shows the new driver.
    if (driverGiven && numeric) {
        // The hub shows an order's driver through its delivery group.
        drivers.assignDriver(orderId, fields["driver_id"].get<qint64>());
    }
    if (fields.contains("boosted")) {
        // True stamps the present moment, even over an earlier one; false clears it to null.
        a["boosted_at"] = fields["boosted"].get<bool>()
            ? Json(wireTime(QDateTime::currentDateTimeUtc()))
            : Json(nullptr);
    }
    // The same document serves as the reply and as the changed order in the last field, which
    // list() and the tab counts leave empty.
    const Json answer = served(order, drivers);
    return { 200, answer, answer };
}

} // namespace demo
