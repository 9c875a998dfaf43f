#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QtGlobal>

#include <map>
#include <optional>
#include <string>

namespace demo {

// An answer to a payment call: the status and the body.
struct PaymentAnswer
{
    int status = 200;
    nlohmann::json body;
};

// A refusal as the back office words it (422).
PaymentAnswer paymentRefusal(const char *message);
// A decimal as the records carry it (a number or a decimal text) in whole pence; none otherwise.
std::optional<qint64> paymentPence(const nlohmann::json &value);
// Pence as the records' decimal text: "-12.50".
std::string paymentText(qint64 minor);

// What the order's payment legs add up to: payments less refunds, in pence.
qint64 paymentNetPaid(const nlohmann::json &order);

// Payments taken against the shop's orders: each one lowers the order's "payment_due" (counted in
// whole pence), sets "payment_status" to "paid" once nothing is owed, and is listed under the
// order's "order_payments" with its tender, as the real back office answers. A negative amount is
// a refund: refused beyond what the legs hold, it sets "refunded" or "partially_refunded".
class DemoPayments
{
public:
    // The tenders are read from the seed's tender list (a "payment_method" document).
    explicit DemoPayments(const nlohmann::json &tenderList = nlohmann::json());

    // Records the {"order_payment": {...}} body on the order's document, changing it in place;
    // answers the changed order, or a refusal (422) that changes nothing.
    PaymentAnswer record(nlohmann::json &order, const QByteArray &body);
    // The number of the first tender of that "payment_type", or none.
    std::optional<qint64> tenderOfType(const std::string &type) const;

    // What is owed on an order's document: its "payment_due", or its total without one.
    static qint64 dueOf(const nlohmann::json &order);

private:
    std::map<qint64, nlohmann::json> m_tenders; // payment_method resources by their number
    int m_nextPayment = 500;
};

} // namespace demo
