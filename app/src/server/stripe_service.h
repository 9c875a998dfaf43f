#pragma once

#include "server/dto/payment_intent.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

class CreatePaymentIntentRequest;
class HttpService;

// The store has no card-reader location: the answer's "data" was not a location object.
// what() is "StripeLocationException: " followed by the message.
class StripeLocationException : public std::runtime_error
{
public:
    explicit StripeLocationException(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The server side of the on-device card-reader route: payment intents and the store's reader
// location. Keeps no state; failures of the transport reach the caller unchanged.
class StripeService
{
public:
    explicit StripeService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~StripeService() = default;

    // The intent is read from the answer's top-level "payment_intent", not from "data".
    virtual QCoro::Task<PaymentIntent> createPaymentIntent(CreatePaymentIntentRequest request);
    // StripeLocationException when "data" is not an object.
    virtual QCoro::Task<StripeLocation> getLocation();

protected:
    std::shared_ptr<HttpService> m_http;
};
