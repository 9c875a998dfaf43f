#pragma once

#include <QString>

#include <optional>

class Included;
class JsonValue;
class Resource;

// The tender a payment leg was taken with (the included "payment_method" resource).
class PaymentMethod
{
public:
    QString id;
    // The tender's number: what payment and refund requests send as "payment_method_id".
    qint64 methodId = 0;
    QString paymentName; // display name, as staff and the receipt see it
    QString paymentType; // kind code: "card", "stripe", "viva", "ps_connect", "ingenico", ...

    // Throws InvalidArgumentError on "json" when the type is not "payment_method".
    static PaymentMethod fromJson(const Resource &resource);
};

// One payment or refund leg of an order (a "payment" resource). Refund legs carry a negative
// amount.
class Payment
{
public:
    QString id;
    double amount = 0;
    // What a cash leg was handed and gave back; none when the server left them out.
    std::optional<double> change;
    std::optional<double> tendered;
    std::optional<PaymentMethod> paymentMethod;
    std::optional<QString> remoteChargeId; // the card provider's charge id
    bool remoteRefunded = false; // only the JSON true counts
    std::optional<QString> cardBrand;
    std::optional<QString> cardLast4;

    // Throws InvalidArgumentError on "json" when the type is not "payment". "amount" must be a
    // decimal text; "change" and "tendered" may be left out, but when sent they must be one too.
    static Payment fromJson(const Resource &resource, const Included &included);

    // The method's kind, lower-cased, is "card", "stripe", "viva", "ps_connect" or "ingenico";
    // false without a method.
    bool isCard() const;
    // The method's kind, lower-cased, is "stripe".
    bool isStripeLeg() const;
    // "Visa ****4242", "Visa", "****4242", or none when neither brand nor digits are known.
    std::optional<QString> cardDescription() const;

    // The kind codes that count as card payments, lower case (the refund logic tests the same).
    static bool isCardPaymentType(const QString &paymentType);

private:
    static QString brandName(const QString &brand);
};

// What the payment screen does with a tender, decided once when the tender is read.
enum class TenderKind {
    cash, // taken in the drawer: tendered amount and change, then the drawer
    cardReader, // taken on a card reader
    cardRecorded, // a card taken elsewhere, recorded only
    payLater, // nothing taken now
    other, // any other tender, recorded only
};

// One tender the till offers (an element of the tender list).
class PaymentMethodDto
{
public:
    qint64 id = 0; // the same number as PaymentMethod::methodId
    QString paymentName; // what staff see
    QString paymentType;
    TenderKind kind = TenderKind::other;

    // From the "attributes" map of one element of the tender list; all three keys are required.
    static PaymentMethodDto fromAttributes(JsonValue attributes);
    // A tender with its kind worked out from its name and type.
    static PaymentMethodDto of(qint64 id, QString name, QString type);
    // The back office marks pay later by its type code and the other tenders the till treats
    // apart by their exact names ("Cash", "Stripe" for the card reader, "Card"); whatever else
    // is a tender that is only recorded.
    static TenderKind kindOf(const QString &name, const QString &type);
    // A card is taken: on the reader or elsewhere.
    bool isCard() const
    {
        return kind == TenderKind::cardReader || kind == TenderKind::cardRecorded;
    }
};
