/*
 * Answers the calls about a till shift and keeps the one shift that may be open. Requests enter at
 * answer(), which lists the open shift or hands the parsed body to start() or patch(); replies
 * that show a shift get it from flat(), which counts the totals afresh from the recorded takings
 * and expenses. Money arrives through took(), which needs the set demoPaymentLegs() gave before
 * the orders were changed. state() and restore() carry the open shift and the id counter over to a
 * later run. Sums are made in whole pence and turned into decimals as they are written out.
 */
#include "demo_shifts.h"

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

using Json = nlohmann::json;

ShiftAnswer refused(const char *message, int status)
{
    return { status, { { "success", false }, { "messages", message } } };
}

// A decimal of the body, whether sent as a number or as text; none otherwise.
std::optional<double> decimalOf(const Json &value)
{
    // A JSON true or false is not a number here and falls through to none, as null does.
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        // Text such as "12.50" gives 12.5. Text with no number at its front, or one out of range,
        // makes stod throw; the exception is swallowed and the result is none, so callers have a
        // single failure case to handle.
        try {
            return std::stod(value.get<std::string>());
        } catch (...) { }
    }
    return std::nullopt;
}

std::string nowText()
{
    // Local time to the second; Qt adds no zone offset to a local time in this format.
    return QDateTime::currentDateTime().toString(Qt::ISODate).toStdString();
}

// Amounts in whole pence, so sums are exact, written back as decimals.
double pounds(qint64 pence)
{
    return double(pence) / 100.0;
}

qint64 pence(double amount)
{
    // Rounding matters because most decimals have no exact binary form: 0.29 * 100 comes out just
    // under 29, and cutting it off would give 28 pence. Negative refund amounts round in the same
    // way.
    return std::llround(amount * 100.0);
}

// The payment legs (refunds among them) an order's document carries.
std::vector<Json> paymentLegsOf(const Json &order)
{
    std::vector<Json> legs;
    for (const Json &resource : order.value("included", Json::array())) {
        // A leg without a text id is left out, since callers use the id as part of the key that
        // tells legs apart and read it as a string, which would throw on another type. The order
        // itself must be a JSON object, because value() throws on anything else.
        if (resource.is_object() && resource.value("type", std::string()) == "payment"
            && resource.value("id", Json()).is_string()) {
            legs.push_back(resource);
        }
    }
    return legs;
}

} // namespace

DemoShifts::DemoShifts(qint64 terminalId)
    : m_terminalId(terminalId)
{ }

void DemoShifts::orderConfirmed(const QString &orderId)
{
    // With no shift open the order is not remembered, so money taken on it during a later shift
    // counts as adopted there.
    if (m_open) {
        m_open->orderIds.push_back(orderId);
    }
}

void DemoShifts::took(const std::map<QString, Json> &orders, const std::set<std::string> &before)
{
    if (!m_open) {
        return;
    }
    for (const auto &[key, order] : orders) {
        const std::string orderId = key.toStdString();
        const Json included = order.value("included", Json::array());
        for (const Json &leg : paymentLegsOf(order)) {
            const std::string legId = leg.value("id", std::string());
            const bool held = std::any_of(m_open->takings.begin(), m_open->takings.end(),
                [&](const Taking &t) { return t.orderId == orderId && t.legId == legId; });
            // A leg is skipped if this shift already recorded it or if it was there before the
            // change. With "75/p1" in `before`, a new leg p2 on order 75 is added and p1 is not; a
            // second call with the same `before` then finds p2 held and adds nothing.
            if (held || before.count(orderId + "/" + legId) > 0) {
                continue;
            }
            const Json method = leg.value("relationships", Json::object())
                                    .value("payment_method", Json::object())
                                    .value("data", Json::object());
            // The leg names its payment method by id, and the method's own resource in the same
            // document holds the type. The type stays "other" when the link is missing or leads to
            // no resource in the document.
            std::string type = "other";
            for (const Json &tender : included) {
                if (tender.is_object() && tender.value("type", std::string()) == "payment_method"
                    && tender.value("id", Json()) == method.value("id", Json())) {
                    type = tender.value("attributes", Json::object())
                               .value("payment_type", std::string("other"));
                }
            }
            // An amount that can't be read is recorded as 0 pence, so the leg still counts as a
            // transaction.
            const Json attributes = leg.value("attributes", Json::object());
            m_open->takings.push_back({ orderId, legId,
                pence(decimalOf(attributes.value("amount", Json())).value_or(0)), type });
        }
    }
}

std::set<std::string> demoPaymentLegs(const std::map<QString, Json> &orders)
{
    std::set<std::string> legs;
    for (const auto &[id, order] : orders) {
        for (const Json &leg : paymentLegsOf(order)) {
            // The key must be built just as took() builds it, or old legs would be taken for new
            // ones.
            legs.insert(id.toStdString() + "/" + leg.value("id", std::string()));
        }
    }
    return legs;
}

std::optional<ShiftAnswer> DemoShifts::answer(
    const QByteArray &method, const QString &path, const QByteArray &body)
{
    // "shifts" gives one part and "shifts/3" gives two. A longer path, or a method that doesn't
    // fit the number of parts, gets none, which leaves the request to the caller.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.value(0) != QLatin1String("shifts") || parts.size() > 2) {
        return std::nullopt;
    }
    // Parsing runs with exceptions off, so malformed text yields a discarded value; that is not an
    // object, and start() and patch() refuse it with 422. An empty body becomes an empty object: a
    // start is refused for its missing shift, while a patch changes nothing and answers the shift
    // as it is.
    const Json json
        = body.isEmpty() ? Json::object() : Json::parse(body.toStdString(), nullptr, false);
    if (parts.size() == 1 && method == "GET") {
        Json list = Json::array();
        if (m_open) {
            list.push_back(flat(*m_open));
        }
        return ShiftAnswer { 200, { { "success", true }, { "shifts", list } } };
    }
    if (parts.size() == 1 && method == "POST") {
        return start(json);
    }
    if (parts.size() == 2 && method == "PATCH") {
        // An ended shift is no longer held, so a patch naming its id gets 404 too. This check also
        // gives patch() and its uses of m_open their guarantee that a shift is open.
        if (!m_open || parts.value(1) != m_open->id) {
            return refused("Shift not found", 404);
        }
        return patch(json);
    }
    return std::nullopt;
}

ShiftAnswer DemoShifts::start(const Json &body)
{
    // contains() comes before each [] because reading a missing key of a const JSON object is
    // undefined.
    if (!body.is_object() || !body.contains("shift") || !body["shift"].is_object()) {
        return refused("shift is missing", 422);
    }
    const Json &shift = body["shift"];
    if (!shift.contains("terminal_id") || !shift["terminal_id"].is_number_integer()
        || shift["terminal_id"].get<qint64>() != m_terminalId) {
        return refused("terminal_id is not this shop's terminal", 422);
    }
    const std::optional<double> opening = decimalOf(shift.value("opening_amount", Json()));
    // A float of 0 is accepted; a missing one reads as null, gives no decimal and is refused.
    if (!opening || *opening < 0) {
        return refused("opening_amount is invalid", 422);
    }
    if (m_open) {
        return refused("A shift is already open on this terminal", 422);
    }
    Shift open;
    // The counter moves after the last check, so a refused start uses up no id. The first shift of
    // a fresh counter is "1".
    open.id = QString::number(++m_nextId);
    open.openingAmount = *opening;
    open.startTime = shift.contains("start_time") && shift["start_time"].is_string()
        ? shift["start_time"].get<std::string>()
        : nowText();
    m_open = open;
    return { 200, { { "success", true }, { "shift", flat(*m_open) } } };
}

ShiftAnswer DemoShifts::patch(const Json &body)
{
    if (!body.is_object()) {
        return refused("body is invalid", 422);
    }
    // Expenses are handled before the closing amount, so a request that carries both ends the
    // shift with its new expenses counted in the drawer.
    if (body.contains("expenses_attributes")) {
        const Json &list = body["expenses_attributes"];
        if (!list.is_array()) {
            return refused("expenses_attributes is not a list", 422);
        }
        for (const Json &expense : list) {
            const std::optional<double> amount
                = expense.is_object() ? decimalOf(expense.value("amount", Json())) : std::nullopt;
            if (!amount || *amount <= 0 || !expense.contains("description")
                || !expense["description"].is_string()) {
                return refused("expense is invalid", 422);
            }
            // The parsed number is stored, not the value as sent: flat() reads it back with
            // get<double>(), which throws on text such as "4.20".
            m_open->expenses.push_back({ { "amount", *amount },
                { "description", expense["description"] }, { "created_at", nowText() } });
        }
    }
    if (body.contains("closing_amount")) {
        const std::optional<double> closing = decimalOf(body["closing_amount"]);
        if (!closing) {
            return refused("closing_amount is invalid", 422);
        }
        // The shift is copied out before m_open is cleared, so the reply can still be built from
        // it. The last value of the answer sets `ended`, which tells the caller that this request
        // closed the shift.
        Shift ended = *m_open;
        ended.closingAmount = closing;
        ended.endTime = body.contains("end_time") && body["end_time"].is_string()
            ? body["end_time"].get<std::string>()
            : nowText();
        m_open.reset();
        return { 200, { { "success", true }, { "shift", flat(ended) } }, true };
    }
    return { 200, { { "success", true }, { "shift", flat(*m_open) } } };
}

// Takings are saved in whole pence, so nothing is rounded on the way back in. End time and closing
// amount are left out because an open shift has neither. Keys written here must match those
// restore() reads.
Json DemoShifts::state() const
{
    Json out = { { "next_id", m_nextId } };
    if (m_open) {
        Json ids = Json::array();
        for (const QString &id : m_open->orderIds) {
            ids.push_back(id.toStdString());
        }
        Json takings = Json::array();
        for (const Taking &taking : m_open->takings) {
            takings.push_back({ { "order_id", taking.orderId }, { "leg_id", taking.legId },
                { "pence", taking.pence }, { "payment_type", taking.type } });
        }
        out["open"] = { { "id", m_open->id.toStdString() },
            { "opening_amount", m_open->openingAmount }, { "start_time", m_open->startTime },
            { "expenses", m_open->expenses }, { "order_ids", ids }, { "takings", takings } };
    }
    return out;
}

void DemoShifts::restore(const Json &state)
{
    if (!state.is_object()) {
        return;
    }
    // The numbering comes back even when no shift was open, and it can't go down: with a saved 3
    // and a fresh counter at 0, the next shift is "4".
    if (state.value("next_id", Json()).is_number_integer()) {
        m_nextId = std::max(m_nextId, state["next_id"].get<int>());
    }
    const Json open = state.value("open", Json());
    // The three fields a shift can't do without are checked for type first, since get() would
    // throw on a wrong one. If one fails, m_open stays as it was.
    if (!open.is_object() || !open.value("id", Json()).is_string()
        || !open.value("opening_amount", Json()).is_number()
        || !open.value("start_time", Json()).is_string()) {
        return;
    }
    Shift shift;
    shift.id = QString::fromStdString(open["id"].get<std::string>());
    shift.openingAmount = open["opening_amount"].get<double>();
    shift.startTime = open["start_time"].get<std::string>();
    if (open.value("expenses", Json()).is_array()) {
        shift.expenses = open["expenses"];
    }
    for (const Json &id : open.value("order_ids", Json::array())) {
        if (id.is_string()) {
            shift.orderIds.push_back(QString::fromStdString(id.get<std::string>()));
        }
    }
    for (const Json &taking : open.value("takings", Json::array())) {
        // A taking without a whole number of pence is dropped and the rest are kept.
        if (taking.is_object() && taking.value("pence", Json()).is_number_integer()) {
            shift.takings.push_back({ taking.value("order_id", std::string()),
                taking.value("leg_id", std::string()), taking["pence"].get<qint64>(),
                taking.value("payment_type", std::string("other")) });
        }
    }
    m_open = shift;
}

// Float 50.00, cash payments of 20.00 on an own order and 10.00 on an earlier one, a cash refund
// of 5.00 on the own order and an expense of 3.00: total_sales is 30.00, as refunds are not taken
// off it, and refund_amount is 5.00. Cash nets 2500 pence, so the drawer should hold 5000 + 2500 -
// 300 = 7200, or 72.00. The adopted cash is 10.00.
Json DemoShifts::flat(const Shift &shift) const
{
    const std::set<QString> own(shift.orderIds.begin(), shift.orderIds.end());
    qint64 sales = 0;
    qint64 refunds = 0;
    qint64 refundCount = 0;
    std::set<std::string> paidOrders;
    std::set<std::string> adoptedOrders;
    qint64 adopted = 0;
    qint64 adoptedCash = 0;
    // Takings by tender type.
    std::map<std::string, std::pair<qint64, qint64>> tenders;
    for (const Taking &taking : shift.takings) {
        const bool earlier = own.count(QString::fromStdString(taking.orderId)) == 0;
        // A refund is a negative leg: it comes off its tender's takings (and so off the drawer's
        // expected cash) and is counted among the shift's refunds.
        if (taking.pence < 0) {
            refunds -= taking.pence;
            ++refundCount;
        } else {
            sales += taking.pence;
            // A set, so an order paid in several legs counts once in order_count.
            paidOrders.insert(taking.orderId);
            if (earlier) {
                adoptedOrders.insert(taking.orderId);
            }
        }
        // This covers refunds as well: one on an earlier order lowers the adopted amount, though
        // it adds nothing to the adopted order count.
        if (earlier) {
            adopted += taking.pence;
            adoptedCash += taking.type == "cash" ? taking.pence : 0;
        }
        tenders[taking.type].first += taking.pence;
        tenders[taking.type].second += 1;
    }
    qint64 expenses = 0;
    for (const Json &expense : shift.expenses) {
        expenses += pence(expense["amount"].get<double>());
    }
    const qint64 opening = pence(shift.openingAmount);
    // Looked up with find() because [] would add an empty "cash" entry, which would then show up
    // in payment_totals.
    const auto cash = tenders.find("cash");
    const qint64 cashSales = cash == tenders.end() ? 0 : cash->second.first;
    const qint64 cashCount = cash == tenders.end() ? 0 : cash->second.second;
    Json totals = Json::array();
    for (const auto &[type, figures] : tenders) {
        totals.push_back({ { "payment_type", type }, { "expected_amount", pounds(figures.first) },
            { "transaction_count", figures.second } });
    }
    Json out = { { "id", shift.id.toStdString() }, { "terminal_id", m_terminalId },
        { "opening_amount", shift.openingAmount }, { "start_time", shift.startTime },
        { "end_time", shift.endTime ? Json(*shift.endTime) : Json(nullptr) },
        { "closing_amount", shift.closingAmount ? Json(*shift.closingAmount) : Json(nullptr) },
        { "sales_summary",
            { { "total_sales", pounds(sales) }, { "order_count", paidOrders.size() },
                { "refund_amount", pounds(refunds) }, { "refund_count", refundCount },
                { "voided_amount", 0.0 }, { "voided_count", 0 },
                { "adopted_order_count", adoptedOrders.size() },
                { "adopted_amount", pounds(adopted) } } },
        { "cash_drawer",
            { { "opening_float", shift.openingAmount }, { "cash_sales", pounds(cashSales) },
                { "cash_transaction_count", cashCount }, { "cash_expenses", pounds(expenses) },
                { "expected_cash_total", pounds(opening + cashSales - expenses) },
                { "adopted_cash_amount", pounds(adoptedCash) } } },
        { "payment_totals", totals }, { "expenses", shift.expenses } };
    return out;
}

} // namespace demo
