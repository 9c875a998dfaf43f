#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

// One payment over several orders (a driver's cash for the orders chosen in the order hub):
// {"orders_payment": {"order_ids": [...], "payment_type": text, "amount": decimal}}, all three
// keys always sent.
class CreateBulkPaymentRequest
{
public:
    QList<qint64> orderIds; // the orders' numeric ids
    QString paymentType; // the tender's kind code
    double amount = 0; // major currency unit

    nlohmann::ordered_json toJson() const;
};
