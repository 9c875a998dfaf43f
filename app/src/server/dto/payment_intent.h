#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

using Json = nlohmann::ordered_json;

class JsonValue;

// A card payment intent the server created for the on-device reader route (a plain object).
class PaymentIntent
{
public:
    QString id;
    // What the card-terminal client needs to fetch the intent; never logged.
    QString clientSecret;

    // Throws InvalidArgumentError on "json" unless "object" is "payment_intent".
    static PaymentIntent fromJson(JsonValue json);
    // {"object": "payment_intent", "id", "client_secret"}; reads back unchanged.
    Json toJson() const;
};

// The card-terminal location configured for the store (a plain object).
class StripeLocation
{
public:
    QString id; // never empty

    // Throws InvalidArgumentError on "json" unless "type" is "stripe_location", and on
    // "json['id']" unless "id" is a non-empty text.
    static StripeLocation fromJson(JsonValue json);
};
