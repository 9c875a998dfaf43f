#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// The body of creating a card payment intent: {"payment_intent": map}. Each builder sets one key
// and returns the same request; keys nothing set are not sent.
class CreatePaymentIntentRequest
{
public:
    // "terminal_payment": true
    CreatePaymentIntentRequest &withTerminalPayment();
    CreatePaymentIntentRequest &withOrderId(const QString &orderId);
    // The store the registered terminal belongs to.
    CreatePaymentIntentRequest &withStoreId(const QString &storeId);
    // In the currency's major unit, as a JSON number.
    CreatePaymentIntentRequest &withAmount(double amount);
    CreatePaymentIntentRequest &withCustomerId(const QString &customerId);

    const nlohmann::ordered_json &paymentIntent() const { return m_paymentIntent; }
    nlohmann::ordered_json toJson() const;

private:
    nlohmann::ordered_json m_paymentIntent = nlohmann::ordered_json::object();
};
