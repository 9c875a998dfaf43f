/*
 * Talks to the server's Stripe routes and turns the answers into typed values, checking the shape
 * of each answer before reading it. The two calls read different places: createPaymentIntent()
 * takes a top-level map, getLocation() the document's "data". Both build their result only after
 * the check, so a wrong shape ends in an exception that names what was found.
 */
#include "server/stripe_service.h"

#include "server/dto/requests/create_payment_intent_request.h"
#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/server_document.h"

namespace {

QString stripeLocationKindName(JsonValue data)
{
    // An absent "data" is worded as "null" in the message; other values go by their JSON kind.
    return data.isAbsent() ? QStringLiteral("null") : QLatin1String(jsonKindName(data.kind()));
}

} // namespace

// The prefix goes into what() only; message() returns the text without it.
StripeLocationException::StripeLocationException(const QString &message)
    : std::runtime_error((QStringLiteral("StripeLocationException: ") + message).toStdString())
    , m_message(message)
{ }

QCoro::Task<PaymentIntent> StripeService::createPaymentIntent(CreatePaymentIntentRequest request)
{
    const ApiAnswer answer
        = co_await m_http->post(ApiPath("stripe/payment_intent"), request.toJson());
    // Checked before json() is used, so an answer that is not JSON gets its own error instead of a
    // complaint about the missing map.
    if (!answer.isJson()) {
        throw JsonFormatError(QStringLiteral("Payment intent answer is not JSON"));
    }
    const JsonValue intent = answer.json()["payment_intent"];
    if (!intent.isObject()) {
        throw JsonTypeError(QStringLiteral("Payment intent answer: \"payment_intent\" must be a "
                                           "map, got %1")
                                .arg(QLatin1String(jsonKindName(intent.kind()))));
    }
    co_return PaymentIntent::fromJson(intent);
}

QCoro::Task<StripeLocation> StripeService::getLocation()
{
    const ServerDocument document
        = std::move(co_await m_http->get(ApiPath("stripe/locations"))).document();
    const JsonValue data = document.data();
    if (!data.isObject()) {
        throw StripeLocationException(QStringLiteral("No Stripe location in response (data was ")
            + stripeLocationKindName(data)
            + QStringLiteral(
                "). Check that this store has a Stripe Terminal location configured."));
    }
    co_return StripeLocation::fromJson(data);
}
