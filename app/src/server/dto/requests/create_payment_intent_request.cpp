/*
 * Collects the keys of a card payment intent one call at a time and wraps them for sending. The
 * with methods write straight into one shared JSON object, so they can be chained in any order,
 * and that order is the order of the keys. Setting a key again replaces its value.
 */
#include "server/dto/requests/create_payment_intent_request.h"

#include "server/json/json_write.h"

CreatePaymentIntentRequest &CreatePaymentIntentRequest::withTerminalPayment()
{
    m_paymentIntent["terminal_payment"] = true;
    return *this;
}

CreatePaymentIntentRequest &CreatePaymentIntentRequest::withOrderId(const QString &orderId)
{
    m_paymentIntent["order_id"] = jsonText(orderId);
    return *this;
}

CreatePaymentIntentRequest &CreatePaymentIntentRequest::withStoreId(const QString &storeId)
{
    m_paymentIntent["store_id"] = jsonText(storeId);
    return *this;
}

CreatePaymentIntentRequest &CreatePaymentIntentRequest::withAmount(double amount)
{
    m_paymentIntent["amount"] = amount;
    return *this;
}

CreatePaymentIntentRequest &CreatePaymentIntentRequest::withCustomerId(const QString &customerId)
{
    m_paymentIntent["customer_id"] = jsonText(customerId);
    return *this;
}

Json CreatePaymentIntentRequest::toJson() const
{
    Json body = Json::object();
    // The map is copied, so the request can be extended and toJson called again.
    body["payment_intent"] = m_paymentIntent;
    return body;
}
