#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QtGlobal>

#include <map>

namespace demo {

// An answer to a payment call: the status and the body.
struct PaymentAnswer
{
    int status = 200;
    nlohmann::json body;
};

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

private:
    std::map<qint64, nlohmann::json> m_tenders; // payment_method resources by their number
    int m_nextPayment = 500;
};

} // namespace demo
