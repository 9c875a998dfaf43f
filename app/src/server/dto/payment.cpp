/*
 * Reads payment legs and tenders and works out how they are shown and handled. A Payment takes its
 * method from the included resources, and its card tests look at that method's type code, ignoring
 * case. PaymentMethodDto sorts the tenders the till offers by another rule, mostly by exact name,
 * so the two can disagree about the same tender.
 */
#include "server/dto/payment.h"

#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/record_reader.h"

#include <array>

namespace {

// An InvalidArgumentError on "json" unless `key` holds the text `expected`.
void expectKind(const Resource &resource, const char *key, const char *expected, const char *what)
{
    // A resource that is not a map has no key to look up, so the error shows the whole of it; for
    // a map it shows just the value found under the key.
    if (!resource.json().isObject()) {
        throw InvalidArgumentError(QStringLiteral("json"), jsonTextForm(resource.json()),
            QStringLiteral("Expected %1 to be \"%2\"")
                .arg(QLatin1StringView(what), QLatin1StringView(expected)));
    }
    const JsonValue found = resource.json()[key];
    if (!found.isText() || found.textView() != std::string_view(expected)) {
        throw InvalidArgumentError(QStringLiteral("json"), jsonTextForm(found),
            QStringLiteral("Expected %1 to be \"%2\"")
                .arg(QLatin1StringView(what), QLatin1StringView(expected)));
    }
}

struct BrandName
{
    const char *code;
    const char *name;
};

// Codes are lower case because brandName compares exactly and sends anything with a capital away
// earlier. Two codes may share one name, as the first two do.
constexpr std::array<BrandName, 11> kBrandNames = { {
    { "amex", "Amex" },
    { "american_express", "Amex" },
    { "mastercard", "Mastercard" },
    { "visa", "Visa" },
    { "maestro", "Maestro" },
    { "discover", "Discover" },
    { "diners", "Diners Club" },
    { "jcb", "JCB" },
    { "unionpay", "UnionPay" },
    { "interac", "Interac" },
    { "eftpos_au", "eftpos" },
} };

} // namespace

PaymentMethod PaymentMethod::fromJson(const Resource &resource)
{
    // Runs before the reader, whose own type check is switched off, so a wrong type surfaces as
    // InvalidArgumentError on "json".
    expectKind(resource, "type", "payment_method", "type");
    const RecordReader in(resource, "payment_method", TypeCheck::none);
    PaymentMethod m;
    m.id = in.id();
    in.requireAttributes();
    m.methodId = in.integer("id");
    m.paymentName = in.text("payment_name");
    m.paymentType = in.text("payment_type");
    return m;
}

Payment Payment::fromJson(const Resource &resource, const Included &included)
{
    expectKind(resource, "type", "payment", "type");
    const RecordReader in(resource, "payment", TypeCheck::none);
    Payment p;
    p.id = in.id();
    in.requireAttributes();
    in.requireRelationships();
    // Checked but not kept; `id` above comes from the resource itself.
    in.expectInteger("id");
    p.amount = in.decimalText("amount");
    p.change = in.optionalDecimalText("change");
    p.tendered = in.optionalDecimalText("tendered");

    const JsonValue data = in.linkage("payment_method");
    // Separates three cases: absent data leaves the method none, data that is not a map fails, and
    // a map is followed into the included resources.
    if (!data.isAbsent()) {
        if (!data.isObject()) {
            in.fail("payment_method",
                QStringLiteral("relationship data must be a map, got %1")
                    .arg(QLatin1StringView(jsonKindName(data.kind()))));
        }
        p.paymentMethod = in.toOne<PaymentMethod>("payment_method", included);
    }

    p.remoteChargeId = in.optionalText("remote_charge_id");
    p.remoteRefunded = in.lenientBoolean("remote_refunded").value_or(false);
    p.cardBrand = in.optionalText("card_brand");
    p.cardLast4 = in.optionalText("card_last4");
    return p;
}

// Compares whole codes after lower-casing: "Card" matches, "card_present" does not.
bool Payment::isCardPaymentType(const QString &paymentType)
{
    const QString kind = paymentType.toLower();
    for (const char *code : { "card", "stripe", "viva", "ps_connect", "ingenico" }) {
        if (kind == QLatin1StringView(code)) {
            return true;
        }
    }
    return false;
}

bool Payment::isCard() const
{
    return paymentMethod && isCardPaymentType(paymentMethod->paymentType);
}

bool Payment::isStripeLeg() const
{
    return paymentMethod && paymentMethod->paymentType.toLower() == QLatin1StringView("stripe");
}

// Gives a brand its display name. "mybrand" is not in the table and becomes "Mybrand"; "MyBrand"
// has capitals and is returned unchanged.
QString Payment::brandName(const QString &brand)
{
    if (brand.isEmpty() || brand != brand.toLower()) {
        return brand; // the provider's own capitalisation stays
    }
    for (const BrandName &entry : kBrandNames) {
        if (brand == QLatin1StringView(entry.code)) {
            return QLatin1StringView(entry.name);
        }
    }
    return brand.left(1).toUpper() + brand.mid(1);
}

std::optional<QString> Payment::cardDescription() const
{
    // Trimmed first, so a value of blanks counts as unknown and does not give a bare "****".
    const QString last4 = cardLast4.value_or(QString()).trimmed();
    const QString name = brandName(cardBrand.value_or(QString()).trimmed());
    const QString digits = last4.isEmpty() ? QString() : QStringLiteral("****") + last4;
    if (name.isEmpty() && digits.isEmpty()) {
        return std::nullopt;
    }
    if (name.isEmpty() || digits.isEmpty()) {
        // One of the two is empty here, so joining them gives the other without a stray space.
        return name + digits;
    }
    return name + QLatin1Char(' ') + digits;
}

PaymentMethodDto PaymentMethodDto::fromAttributes(JsonValue attributes)
{
    const RecordReader in = RecordReader::forMap(attributes, "payment_method");
    // Separate statements fix the order of the reads; inside the call's argument list that order
    // would be unspecified, and so would the error reported first.
    const qint64 id = in.integer("id");
    QString name = in.text("payment_name");
    QString type = in.text("payment_type");
    return of(id, std::move(name), std::move(type));
}

PaymentMethodDto PaymentMethodDto::of(qint64 id, QString name, QString type)
{
    PaymentMethodDto d;
    d.id = id;
    // Must come before the two moves below, which leave `name` and `type` with unspecified
    // contents.
    d.kind = kindOf(name, type);
    d.paymentName = std::move(name);
    d.paymentType = std::move(type);
    return d;
}

// The type is tested first, so a tender named "Cash" with type "pay_later" is payLater. The match
// is exact: "cash" gives other, and so does a tender named "Terminal" with type "card", though
// isCardPaymentType accepts that type.
TenderKind PaymentMethodDto::kindOf(const QString &name, const QString &type)
{
    if (type == QLatin1String("pay_later")) {
        return TenderKind::payLater;
    }
    if (name == QLatin1String("Cash")) {
        return TenderKind::cash;
    }
    if (name == QLatin1String("Stripe")) {
        return TenderKind::cardReader;
    }
    if (name == QLatin1String("Card")) {
        return TenderKind::cardRecorded;
    }
    return TenderKind::other;
}
