/*
 * Reads two small card-payment records from JSON and writes one of them back. Each reader first
 * has expectText check the record's kind marker, so JSON of another kind is refused before a field
 * is read. toJson writes the same marker, which is what lets its output pass fromJson again.
 */
#include "server/dto/payment_intent.h"

#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

void expectText(JsonValue json, const char *key, const char *expected)
{
    const JsonValue found = json[key];
    // The kind is tested before the text is viewed, so a number or a missing key ends in the same
    // error as a wrong text.
    if (!found.isText() || found.textView() != std::string_view(expected)) {
        throw InvalidArgumentError(QStringLiteral("json"), jsonTextForm(found),
            QStringLiteral("Expected object to be \"%1\"").arg(QLatin1StringView(expected)));
    }
}

} // namespace

PaymentIntent PaymentIntent::fromJson(JsonValue json)
{
    expectText(json, "object", "payment_intent");
    const RecordReader in = RecordReader::forMap(json, "payment_intent");
    PaymentIntent p;
    p.id = in.text("id");
    p.clientSecret = in.text("client_secret");
    return p;
}

Json PaymentIntent::toJson() const
{
    Json out = Json::object();
    out["object"] = "payment_intent";
    out["id"] = jsonText(id);
    out["client_secret"] = jsonText(clientSecret);
    return out;
}

StripeLocation StripeLocation::fromJson(JsonValue json)
{
    expectText(json, "type", "stripe_location");
    const JsonValue id = json["id"];
    // Refusing "" here as well as a missing id is what keeps the field never empty.
    if (!id.isText() || id.textView().empty()) {
        throw InvalidArgumentError(QStringLiteral("json['id']"), jsonTextForm(id),
            QStringLiteral("Stripe location id was missing or not a String"));
    }
    StripeLocation s;
    s.id = id.text();
    return s;
}
