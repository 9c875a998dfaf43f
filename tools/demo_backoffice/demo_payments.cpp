/*
 * Records payments and refunds on an order's JSON document and converts between the document's
 * decimals and whole pence. A request is parsed and checked against the known tenders and against
 * what is owed or was paid; then the order's status is updated and a payment leg is added as a
 * link plus a record. Refund limits are worked out from those legs and not from a stored sum, so
 * link and record must be written together. The tenders are read at construction, and one counter
 * numbers the legs of all orders.
 */
#include "demo_payments.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace demo {

using Json = nlohmann::json;

PaymentAnswer paymentRefusal(const char *message)
{
    return { 422, { { "success", false }, { "messages", message } } };
}

// A decimal as the records carry it: a number or a decimal text; none otherwise.
std::optional<qint64> paymentPence(const Json &value)
{
    double amount = 0;
    if (value.is_number()) {
        amount = value.get<double>();
    } else if (value.is_string()) {
        bool ok = false;
        amount = QString::fromStdString(value.get<std::string>()).toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    // Text such as "inf" or "nan" can parse as a double, so it is caught here. The bound keeps the
    // multiplied value at no more than 1e11, well inside a qint64.
    if (!std::isfinite(amount) || std::abs(amount) > 1e9) {
        return std::nullopt;
    }
    // Rounding matters because decimals are inexact in binary: 4.35 * 100 comes to just under 435,
    // and cutting it off would lose a penny.
    return std::llround(amount * 100);
}

std::string paymentText(qint64 minor)
{
    // The sign is written separately, since -50 / 100 is 0 and would lose it: -50 gives "-0.50".
    // The remainder is padded to two digits, so 1205 gives "12.05".
    const qint64 whole = std::abs(minor);
    return QStringLiteral("%1%2.%3")
        .arg(minor < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 100)
        .arg(whole % 100, 2, 10, QLatin1Char('0'))
        .toStdString();
}

// Refund legs have negative amounts, so a plain sum nets them off: 20.00 and -5.00 give 1500. A
// linked leg with no record or no readable amount adds nothing. The order must have "data".
qint64 paymentNetPaid(const Json &order)
{
    const Json legs = order["data"]
                          .value("relationships", Json::object())
                          .value("order_payments", Json::object())
                          .value("data", Json::array());
    const Json included = order.value("included", Json::array());
    qint64 sum = 0;
    for (const Json &ref : legs) {
        for (const Json &resource : included) {
            if (resource.value("type", "") == "payment"
                && resource.value("id", Json()) == ref.value("id", Json())) {
                sum += paymentPence(
                    resource.value("attributes", Json::object()).value("amount", Json()))
                           .value_or(0);
            }
        }
    }
    return sum;
}

// Tenders are keyed by the integer "id" inside their attributes, which is what a request's
// "payment_method_id" is matched with. A list of the wrong shape leaves no tenders, and record()
// then refuses every payment.
DemoPayments::DemoPayments(const Json &tenderList)
{
    if (!tenderList.is_object() || !tenderList.contains("data") || !tenderList["data"].is_array()) {
        return;
    }
    for (const Json &tender : tenderList["data"]) {
        const Json number = tender.value("attributes", Json::object()).value("id", Json());
        if (number.is_number_integer()) {
            m_tenders[number.get<qint64>()] = tender;
        }
    }
}

qint64 DemoPayments::dueOf(const Json &order)
{
    const Json attributes = order.value("data", Json::object()).value("attributes", Json::object());
    const qint64 total = paymentPence(attributes.value("total", Json())).value_or(0);
    const Json due = attributes.value("payment_due", Json());
    // A "payment_due" of "0.00" counts as nothing owed. Only a missing, null or unreadable one
    // falls back to the total, and an unreadable total counts as 0.
    return due.is_null() ? total : paymentPence(due).value_or(total);
}

std::optional<qint64> DemoPayments::tenderOfType(const std::string &type) const
{
    // The map is ordered by number, so when several tenders share a type the lowest number is
    // returned.
    for (const auto &[number, tender] : m_tenders) {
        if (tender.value("attributes", Json::object()).value("payment_type", Json()) == type) {
            return number;
        }
    }
    return std::nullopt;
}

PaymentAnswer DemoPayments::record(Json &order, const QByteArray &body)
{
    const Json request = Json::parse(body.toStdString(), nullptr, false);
    if (!request.is_object() || !request.contains("order_payment")
        || !request["order_payment"].is_object()) {
        return paymentRefusal("order_payment is missing");
    }
    const Json &payment = request["order_payment"];
    const std::optional<qint64> amount = paymentPence(payment.value("amount", Json()));
    const Json method = payment.value("payment_method_id", Json());
    // An amount that is missing or unreadable gets the same refusal as 0.
    if (!amount || *amount == 0) {
        return paymentRefusal("Amount must not be 0");
    }
    if (!method.is_number_integer() || m_tenders.count(method.get<qint64>()) == 0) {
        return paymentRefusal("Payment method is not known");
    }
    Json &attributes = order["data"]["attributes"];
    if (*amount < 0) {
        // A refund: never more than the order's legs still hold.
        const qint64 held = paymentNetPaid(order);
        // With 1500 held, a refund of 2000 is refused, 1500 leaves "refunded" and 500 leaves
        // "partially_refunded". A refund does not raise "payment_due".
        if (-*amount > held) {
            return paymentRefusal("Refund is more than was paid on this order");
        }
        attributes["payment_status"] = held + *amount == 0 ? "refunded" : "partially_refunded";
    } else {
        const qint64 due = dueOf(order);
        const qint64 total = paymentPence(attributes.value("total", Json())).value_or(0);
        if (*amount > due) {
            return paymentRefusal("Amount is more than is owed");
        }
        // On a total of 2000 with no "payment_due", paying 500 leaves "15.00" and "unpaid"; paying
        // 1500 more leaves "0.00" and "paid". The check above already keeps the rest from going
        // below 0, so the clamp acts only when the document's due exceeds its total.
        const qint64 left = std::clamp<qint64>(due - *amount, 0, total);
        attributes["payment_due"] = paymentText(left);
        attributes["payment_status"] = left == 0 ? "paid" : "unpaid";
    }

    // operator[] would add an empty tender for an unknown number; the count() check above rules
    // that out.
    const Json &tender = m_tenders[method.get<qint64>()];
    // The numbering starts afresh with each start of the back office: a leg never takes the id of
    // one its order already holds.
    const auto onOrder = [&order](int candidate) {
        for (const Json &resource : order.value("included", Json::array())) {
            if (resource.value("type", "") == "payment"
                && resource.value("id", Json()) == Json(std::to_string(candidate))) {
                return true;
            }
        }
        return false;
    };
    // The first number given is 501. If the order already holds 501 and 502, the loop moves on to
    // 503, and the skipped numbers are not used later.
    int id = ++m_nextPayment;
    while (onOrder(id)) {
        id = ++m_nextPayment;
    }
    // The leg's own id is text while the one in its attributes is a number. The link to the tender
    // uses the tender's resource id, not the number it is keyed by.
    Json leg = { { "id", std::to_string(id) }, { "type", "payment" },
        { "attributes", { { "id", id }, { "amount", paymentText(*amount) } } },
        { "relationships",
            { { "payment_method",
                { { "data", { { "id", tender["id"] }, { "type", "payment_method" } } } } } } } };
    for (const char *key : { "tendered", "change" }) {
        // Copied only when present and readable, and brought to two decimals: 20 becomes "20.00".
        if (const std::optional<qint64> value = paymentPence(payment.value(key, Json()))) {
            leg["attributes"][key] = paymentText(*value);
        }
    }
    // A card payment taken on a reader carries its card and charge.
    for (const char *key : { "remote_charge_id", "card_brand", "card_last4" }) {
        if (payment.contains(key) && payment[key].is_string()) {
            leg["attributes"][key] = payment[key];
        }
    }
    Json &relationships = order["data"]["relationships"];
    if (!relationships.is_object()) {
        relationships = Json::object();
    }
    Json &legs = relationships["order_payments"]["data"];
    if (!legs.is_array()) {
        legs = Json::array();
    }
    // The link and the record pushed below belong together: paymentNetPaid starts from the links
    // and finds each amount in "included".
    legs.push_back({ { "id", leg["id"] }, { "type", "payment" } });
    Json &included = order["included"];
    if (!included.is_array()) {
        included = Json::array();
    }
    included.push_back(leg);
    // The comparison is of the whole record, so a second payment by the same tender does not list
    // it twice.
    if (std::find(included.begin(), included.end(), tender) == included.end()) {
        included.push_back(tender);
    }
    return { 200, order };
}

} // namespace demo
