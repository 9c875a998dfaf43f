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
    QString paymentName; // display name; the payment screen tests for "Card" and "Stripe"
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

// One tender the till offers (an element of the tender list).
class PaymentMethodDto
{
public:
    qint64 id = 0; // the same number as PaymentMethod::methodId
    QString paymentName;
    QString paymentType;

    // From the "attributes" map of one element of the tender list; all three keys are required.
    static PaymentMethodDto fromAttributes(JsonValue attributes);
};
