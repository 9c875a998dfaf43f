/*
 * Supplies three paid sample orders and takes Viva refunds on paid orders. record() checks a
 * negative payment and opens a session holding the prepared refund leg and a pointer to the order;
 * terminal() then reports or cancels that session. No timer runs: the leg reaches the order during
 * the first status call made at least 3 seconds after the start. The order must therefore stay at
 * the same address until its session has ended.
 */
#include "demo_refunds.h"

#include "demo_menu.h"

#include <QRegularExpression>

#include <cmath>
#include <string>

namespace demo {

namespace {

using Json = nlohmann::json;

constexpr qint64 kVivaSucceedsAfterMs = 3000;

// The order's own tender of that number (a pointer into the order, which outlives the call).
const Json *tenderOf(const Json &order, const Json &methodId)
{
    const auto included = order.find("included");
    if (included == order.end() || !included->is_array()) {
        return nullptr;
    }
    for (const Json &r : *included) {
        // Compares the numeric id among the attributes, not the resource id, and JSON equality is
        // strict about type: 5 matches 5 but not "5".
        if (r.value("type", "") == "payment_method"
            && r.value("attributes", Json::object()).value("id", Json()) == methodId) {
            // Points into the included array, which may move its elements when it grows; record()
            // is done with the pointer before any leg is added.
            return &r;
        }
    }
    return nullptr;
}

Json paidDemoOrder(const std::string &id, qint64 number, const std::vector<MenuLine> &lines,
    const DemoMenu &menu, const Json &tender, const Json &extra)
{
    Json order = { { "data",
                       { { "id", id }, { "type", "order" }, { "attributes", Json::object() },
                           { "relationships", Json::object() } } },
        { "included", Json::array() } };
    // The one amount serves as payment, total and subtotal, so the order is paid exactly.
    const std::string amount = paymentText(menu.putLines(order, lines));
    // Order 1101 gives payment id 801, below the refund ids, which start at 901.
    Json payment = { { "id", 800 + number % 100 }, { "amount", amount } };
    payment.update(extra);
    order["data"]["attributes"] = { { "order_id", number }, { "order_type_code", "take_away" },
        { "order_status", "collected" }, { "payment_status", "paid" }, { "payment_due", "0.00" },
        { "total", amount }, { "sub_total", amount }, { "discount_total", "0.00" },
        { "created_at", "2026-01-05T11:30:00Z" } };
    // Set by key so that other relationships already on the order survive. The id, such as
    // "pay70", must equal that of the payment resource added below.
    order["data"]["relationships"]["order_payments"]
        = { { "data", Json::array({ { { "type", "payment" }, { "id", "pay" + id } } }) } };
    order["included"].push_back({ { "id", "pay" + id }, { "type", "payment" },
        { "attributes", payment },
        { "relationships",
            { { "payment_method",
                { { "data", { { "type", "payment_method" }, { "id", tender["id"] } } } } } } } });
    order["included"].push_back(tender);
    return order;
}

Json demoTender(const char *id, qint64 number, const char *name, const char *type)
{
    // The text id links a payment to its tender. The number is what a refund request names as
    // payment_method_id, and the type decides whether record() handles the refund.
    return { { "id", id }, { "type", "payment_method" },
        { "attributes",
            { { "id", number }, { "payment_name", name }, { "payment_type", type } } } };
}

} // namespace

std::vector<std::pair<QString, Json>> DemoRefunds::paidOrders(const DemoMenu &menu) const
{
    const Json card = { { "card_brand", "visa" }, { "card_last4", "4242" } };
    // The card details are copied so that each sale has its own charge id; the cash order passes
    // an empty object and carries none.
    Json stripe = card;
    stripe["remote_charge_id"] = "ch_demo_1102";
    Json viva = card;
    viva["remote_charge_id"] = "viva_demo_1103";
    // A Margherita and a Lemonade; two Garlic breads and four Lemonades; a Pepperoni and a
    // Lemonade.
    const std::vector<MenuLine> cashLines = { { 101, 1 }, { 121, 1 } };
    const std::vector<MenuLine> stripeLines = { { 111, 2 }, { 121, 4 } };
    const std::vector<MenuLine> vivaLines = { { 102, 1 }, { 121, 1 } };
    return {
        { QStringLiteral("70"),
            paidDemoOrder(
                "70", 1101, cashLines, menu, demoTender("1", 1, "Cash", "cash"), Json::object()) },
        { QStringLiteral("71"),
            paidDemoOrder(
                "71", 1102, stripeLines, menu, demoTender("3", 3, "Stripe", "stripe"), stripe) },
        { QStringLiteral("72"),
            paidDemoOrder("72", 1103, vivaLines, menu, demoTender("5", 5, "Viva", "viva"), viva) }
    };
}

Json DemoRefunds::addLeg(Json &order, Json leg) const
{
    Json &relationships = order["data"]["relationships"];
    relationships["order_payments"]["data"].push_back(
        { { "id", leg["id"] }, { "type", "payment" } });
    order["included"].push_back(leg);
    // Worked out after the leg is in place, so that it counts. With 12.50 paid, a leg of -5.00
    // leaves 7.50 and gives "partially_refunded"; -12.50 leaves nothing and gives "refunded".
    order["data"]["attributes"]["payment_status"]
        = paymentNetPaid(order) <= 0 ? "refunded" : "partially_refunded";
    return order;
}

std::optional<PaymentAnswer> DemoRefunds::record(
    Json &order, const QByteArray &body, const QStringList &managerPins)
{
    const Json request = Json::parse(body.toStdString(), nullptr, false);
    if (!request.is_object() || !request.contains("order_payment")
        || !request["order_payment"].is_object()) {
        return std::nullopt;
    }
    const Json &payment = request["order_payment"];
    const std::optional<qint64> amount = paymentPence(payment.value("amount", Json()));
    // Zero, positive and unreadable amounts are not refunds and are left to the caller.
    if (!amount || *amount >= 0) {
        return std::nullopt;
    }
    // The PIN is checked before the tender type, so a wrong one refuses a cash or Stripe refund
    // here too, although their refunds are otherwise left to the caller.
    const Json pin = payment.value("user_pin", Json());
    if (!pin.is_string() || !managerPins.contains(QString::fromStdString(pin.get<std::string>()))) {
        return paymentRefusal("Invalid PIN");
    }
    const Json *tender = tenderOf(order, payment.value("payment_method_id", Json()));
    if (!tender || (*tender)["attributes"].value("payment_type", "") != "viva") {
        // Any other leg is refunded as a payment is taken.
        return std::nullopt;
    }
    // The amount is negative, hence the sign change: -500 asks for 500 pence, which is allowed
    // while at least 500 is still held.
    if (-*amount > paymentNetPaid(order)) {
        return paymentRefusal("Refund is more than was paid on this order");
    }
    const int id = ++m_nextRefund;
    Json attributes = { { "id", id }, { "amount", paymentText(*amount) } };
    const Json charge = payment.value("charge_id", Json());
    // The charge id is optional; the leg is marked as refunded remotely only when the request
    // names a charge.
    if (charge.is_string()) {
        attributes["remote_charge_id"] = charge;
        attributes["remote_refunded"] = true;
    }
    Json leg = { { "id", std::to_string(id) }, { "type", "payment" }, { "attributes", attributes },
        { "relationships",
            { { "payment_method",
                { { "data", { { "id", (*tender)["id"] }, { "type", "payment_method" } } } } } } } };
    const QString session = QStringLiteral("viva-refund-%1").arg(id);
    // Keeps the address of the caller's order, which a later status call writes through.
    Session s { &order, std::move(leg), {} };
    s.started.start();
    m_sessions[session] = std::move(s);
    // Status and cancel calls carry no session id, so they act on the session named here.
    m_current = session;
    // A copy, so the meta block stays out of the stored order. The leg is not in it yet, and
    // payment_status still reads as before the refund.
    Json answer = order;
    answer["meta"] = { { "viva_refund",
        { { "session_id", session.toStdString() },
            { "terminal_id", kVivaTerminal.toStdString() } } } };
    return PaymentAnswer { 200, answer };
}

std::optional<PaymentAnswer> DemoRefunds::terminal(const QByteArray &method, const QString &path)
{
    static const QRegularExpression address(
        QStringLiteral("^viva/terminals/([^/]+)/(status|cancel)$"));
    const QRegularExpressionMatch match = address.match(path);
    if (!match.hasMatch() || match.captured(1) != kVivaTerminal) {
        return std::nullopt;
    }
    // Before the first refund this finds nothing: cancel then answers 200 with an empty object and
    // status answers "unknown".
    const auto session = m_sessions.find(m_current);
    if (match.captured(2) == QLatin1String("cancel")) {
        if (method != "POST") {
            return std::nullopt;
        }
        // A refund that has succeeded is already on the order and stays there. One past its 3
        // seconds that no status call has looked at can still be cancelled.
        if (session != m_sessions.end() && session->second.status == QLatin1String("in_progress")) {
            session->second.status = QStringLiteral("cancelled");
        }
        return PaymentAnswer { 200, Json::object() };
    }
    if (method != "GET") {
        return std::nullopt;
    }
    if (session == m_sessions.end()) {
        return PaymentAnswer { 200, { { "data", { { "action_status", "unknown" } } } } };
    }
    Session &s = session->second;
    // At 2999 ms the refund is still in progress, at 3000 ms it succeeds. Changing the status in
    // the same step makes sure that repeated polling adds the leg once.
    if (s.status == QLatin1String("in_progress") && s.started.elapsed() >= kVivaSucceedsAfterMs) {
        s.status = QStringLiteral("succeeded");
        addLeg(*s.order, s.leg);
    }
    return PaymentAnswer { 200,
        { { "data",
            { { "session_id", session->first.toStdString() },
                { "action_status", s.status.toStdString() } } } } };
}

} // namespace demo
