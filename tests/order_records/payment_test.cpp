/*
 * Reads payments, tender list entries and card-terminal answers from JSON and checks the values
 * they give and the way bad input fails. Each case starts from a known good document, a fixture or
 * a literal, and most variants alter it with `changed`, whose values are themselves JSON text. The
 * document is then written out as text and parsed again, so the readers run on parsed input as
 * they would on an answer. Failing cases go through `expectFailure` with a kind of failure and the
 * words the message is to mention.
 */
#include "order_fixtures.h"
#include "server/dto/payment.h"
#include "server/dto/payment_intent.h"
#include "server/dto/terminal_reader.h"
#include "server/json/parsed_json.h"

#include "row_name.h"

#include <gtest/gtest.h>

using namespace order_fixtures;

namespace {

// A payment document made of the page fixture's payment and its method.
Json paymentDocument()
{
    // The relationship in pay-1 names pm-1, so both records must come from the same page for the
    // method to be found.
    Json page = fixtureJson("order_page.json");
    return Json { { "data", included(page, "payment", "pay-1") },
        { "included", Json::array({ included(page, "payment_method", "pm-1") }) } };
}

// The parsed document ends with this call, while the tests go on using the returned payment, so a
// payment must own its values and not point into the document.
Payment readPayment(const Json &document)
{
    const ServerDocument doc = toDocument(document);
    return Payment::fromJson(doc.resource(), doc.included());
}

// For answers that are a bare JSON object: the root goes straight to `T::fromJson`, with no data
// or included parts around it.
template<class T> T readPlain(const Json &json)
{
    const ParsedJson parsed = ParsedJson::parse(dumpJson(json));
    return T::fromJson(parsed.root());
}

// A tender in the list has its fields at the top level, so the root itself stands in for the
// attributes that a payment's included method keeps one level down.
PaymentMethodDto readTender(const Json &json)
{
    const ParsedJson parsed = ParsedJson::parse(dumpJson(json));
    return PaymentMethodDto::fromAttributes(parsed.root());
}

TEST(PaymentTest, ReadsALegWithItsMethod)
{
    // The fixture's method carries two ids: the record id "pm-1", which relationships refer to,
    // and the number 3 from its attributes, read as `methodId`.
    const Payment p = readPayment(paymentDocument());
    EXPECT_EQ(p.id, QStringLiteral("pay-1"));
    EXPECT_DOUBLE_EQ(p.amount, 24.5);
    ASSERT_TRUE(p.paymentMethod);
    EXPECT_EQ(p.paymentMethod->id, QStringLiteral("pm-1"));
    EXPECT_EQ(p.paymentMethod->methodId, 3);
    EXPECT_EQ(p.paymentMethod->paymentName, QStringLiteral("Card"));
    EXPECT_EQ(p.remoteChargeId, QStringLiteral("ch_123"));
    // Only the JSON true counts as refunded.
    EXPECT_FALSE(p.remoteRefunded);
    // The value is JSON text, so "true" puts in a boolean; a string would need its own escaped
    // quotes, as in the amount below.
    EXPECT_TRUE(
        readPayment(changed(paymentDocument(), { { "/data/attributes/remote_refunded", "true" } }))
            .remoteRefunded);

    // Amounts arrive as text. Spaces around the number are ignored and the sign is kept, so "
    // -5.00 " gives -5.0.
    const Payment refund
        = readPayment(changed(paymentDocument(), { { "/data/attributes/amount", "\" -5.00 \"" } }));
    EXPECT_DOUBLE_EQ(refund.amount, -5.0);

    // A method that is not included, or no relationship at all: no method, and no card.
    for (const Change &change : { Change { "/included/0/id", "\"pm-other\"" },
             Change { "/data/relationships/payment_method", nullptr },
             Change { "/data/relationships/payment_method/data", "null" } }) {
        // The first change renames the included record while the relationship still asks for pm-1,
        // so the lookup finds nothing. The second removes the relationship, and the third keeps it
        // with null data. None of them may throw.
        const Payment bare = readPayment(changed(paymentDocument(), { change }));
        EXPECT_FALSE(bare.paymentMethod) << change.at;
        EXPECT_FALSE(bare.isCard());
        EXPECT_FALSE(bare.isStripeLeg());
    }
}

// "change" and "tendered" as the server may send them on a leg: left out or null is absent,
// and never a reason to drop the leg (and with it the whole order).
struct CashCase
{
    const char *name;
    const char *change; // JSON text; nullptr leaves the key out
    const char *tendered;
    // None and zero are different results here: "0.00" gives 0.0, while a key left out gives
    // `std::nullopt`.
    std::optional<double> expectedChange;
    std::optional<double> expectedTendered;
};

TEST(PaymentTest, ChangeAndTenderedMayBeLeftOut)
{
    const CashCase cases[] = {
        { "both sent", "\"0.50\"", "\"25.00\"", 0.5, 25.0 },
        { "padded text", "\" 1.5 \"", "\"20\"", 1.5, 20.0 },
        { "change left out", nullptr, "\"24.50\"", std::nullopt, 24.5 },
        { "tendered left out", "\"0.00\"", nullptr, 0.0, std::nullopt },
        { "both left out", nullptr, nullptr, std::nullopt, std::nullopt },
        { "both null", "null", "null", std::nullopt, std::nullopt },
    };
    for (const CashCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A nullptr in the row is passed on as the change's value and takes the key out, whereas
        // the text "null" leaves the key in place with a JSON null.
        const Payment p = readPayment(changed(paymentDocument(),
            { { "/data/attributes/change", c.change },
                { "/data/attributes/tendered", c.tendered } }));
        // Comparing optionals checks presence as well as value. Exact comparison is fine because
        // 0.5, 1.5, 24.5 and the whole numbers in the table have exact binary forms.
        EXPECT_EQ(p.change, c.expectedChange);
        EXPECT_EQ(p.tendered, c.expectedTendered);
        // The amount does not depend on the other two: it stays 24.5 even where tendered is 20.
        EXPECT_DOUBLE_EQ(p.amount, 24.5);
    }
}

// What a method's `payment_type` should make of the leg. In the table a Stripe leg is also a card
// leg, but not the other way round.
struct KindCase
{
    const char *paymentType;
    bool card;
    bool stripe;
};

TEST(PaymentTest, CardAndStripeLegsByKindCode)
{
    // Codes are matched without regard to letter case, as "STRIPE" and "PS_Connect" show, but
    // spaces are not trimmed: "card " with a space at the end is no card. Pay later is not a card
    // either.
    const KindCase cases[] = {
        { "Card", true, false },
        { "STRIPE", true, true },
        { "viva", true, false },
        { "PS_Connect", true, false },
        { "ingenico", true, false },
        { "pay_later", false, false },
        { "cash", false, false },
        { "card ", false, false },
    };
    for (const KindCase &c : cases) {
        // `dump` adds the quotes that make the code valid JSON text. The string it returns lives
        // until the end of this whole statement, so the pointer from `c_str` stays valid while the
        // document is changed and read.
        const Payment p = readPayment(changed(paymentDocument(),
            { { "/included/0/attributes/payment_type", (Json(c.paymentType).dump()).c_str() } }));
        EXPECT_EQ(p.isCard(), c.card) << c.paymentType;
        EXPECT_EQ(p.isStripeLeg(), c.stripe) << c.paymentType;
    }
}

struct CardCase
{
    const char *brand; // nullptr: absent
    const char *last4;
    const char *description; // nullptr: none
};

// The description joins a brand name and "****" with the last digits, with a space between when
// both are there. Either part can stand alone, and with neither there is no description at all.
TEST(PaymentTest, CardDescription)
{
    // Known codes are matched as written: "amex" and "american_express" both become "Amex", while
    // "VISA" is not turned into "Visa". Both parts are trimmed first, so " 4242 " gives "****4242"
    // and a brand of spaces counts as missing.
    const CardCase cases[] = {
        { "visa", "4242", "Visa ****4242" },
        { "amex", nullptr, "Amex" },
        { "american_express", "0005", "Amex ****0005" },
        { "diners", "1", "Diners Club ****1" },
        { "jcb", "", "JCB" },
        { "unionpay", "", "UnionPay" },
        { "eftpos_au", "", "eftpos" },
        { "mastercard", "", "Mastercard" },
        { "maestro", "", "Maestro" },
        { "discover", "", "Discover" },
        { "interac", "", "Interac" },
        // The provider's own capitalisation stays; unknown codes get a capital first letter.
        { "VISA", "4242", "VISA ****4242" },
        { "MasterCard", nullptr, "MasterCard" },
        { "cartes_bancaires", nullptr, "Cartes_bancaires" },
        { " visa ", nullptr, "Visa" },
        { nullptr, " 4242 ", "****4242" },
        { "   ", nullptr, nullptr },
        { nullptr, nullptr, nullptr },
    };
    for (const CardCase &c : cases) {
        // The payment is filled in by hand, without JSON, so a field that is not set here keeps
        // its default, which is what the nullptr rows test.
        Payment p;
        if (c.brand) {
            p.cardBrand = QString::fromUtf8(c.brand);
        }
        if (c.last4) {
            p.cardLast4 = QString::fromUtf8(c.last4);
        }
        // Wrapped in an optional so that a row without a description demands none, and an empty
        // text would not pass for it.
        const auto expected = c.description ? std::optional(QString::fromUtf8(c.description))
                                            : std::optional<QString>();
        EXPECT_EQ(p.cardDescription(), expected)
            << (c.brand ? c.brand : "-") << " / " << (c.last4 ? c.last4 : "-");
    }
}

// One broken document: the changes are applied together, and `failure` and `mentions` say how the
// reading must fail.
struct BadPaymentCase
{
    const char *name;
    std::vector<Change> changes;
    Failure failure;
    const char *mentions;
};

TEST(PaymentTest, BadLegsFailNamingWhatIsWrong)
{
    // The kind tells the causes apart: `type` for a required key that is missing or holds the
    // wrong JSON type, `format` for text that is not a number, `invalidArgument` for a record of
    // the wrong type. Removing all relationships fails, although removing only `payment_method` is
    // accepted. The method of another type is renamed in both the record and the reference, so
    // that they still match and the method's own check is reached.
    const BadPaymentCase cases[] = {
        { "wrong type", { { "/data/type", "\"payments\"" } }, Failure::invalidArgument,
            "Expected type to be \"payment\"" },
        { "tendered as a number", { { "/data/attributes/tendered", "24.5" } }, Failure::type,
            "payment: \"tendered\"" },
        { "amount not a number", { { "/data/attributes/amount", "\"abc\"" } }, Failure::format,
            "Invalid double: \"abc\" (payment: \"amount\")" },
        { "change not a number", { { "/data/attributes/change", "\"none\"" } }, Failure::format,
            "Invalid double: \"none\" (payment: \"change\")" },
        { "numeric id", { { "/data/id", "9" } }, Failure::type, "payment: \"id\"" },
        { "attribute id as text", { { "/data/attributes/id", "\"900\"" } }, Failure::type,
            "payment: \"id\"" },
        { "no relationships", { { "/data/relationships", nullptr } }, Failure::type,
            "relationships" },
        { "method data a list",
            { { "/data/relationships/payment_method/data",
                R"([{"type": "payment_method", "id": "pm-1"}])" } },
            Failure::type, "payment_method" },
        { "method of another type",
            { { "/included/0/type", "\"tender\"" },
                { "/data/relationships/payment_method/data/type", "\"tender\"" } },
            Failure::invalidArgument, "Expected type to be \"payment_method\"" },
        { "method number as text", { { "/included/0/attributes/id", "\"3\"" } }, Failure::type,
            "payment_method: \"id\"" },
        { "method without a kind", { { "/included/0/attributes/payment_type", nullptr } },
            Failure::type, "payment_method: \"payment_type\"" },
    };
    for (const BadPaymentCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Made outside the lambda, so that only the reading runs under `expectFailure` and trouble
        // while changing the document cannot pass for the expected failure.
        const Json document = changed(paymentDocument(), c.changes);
        expectFailure([&] { readPayment(document); }, c.failure, QString::fromUtf8(c.mentions));
    }
}

TEST(PaymentTest, TenderListEntry)
{
    const PaymentMethodDto d
        = readTender(Json::parse(R"({"id": 3, "payment_name": "Card", "payment_type": "card"})"));
    EXPECT_EQ(d.id, 3);
    EXPECT_EQ(d.paymentName, QStringLiteral("Card"));
    EXPECT_EQ(d.paymentType, QStringLiteral("card"));
    // The kind has no default: without `payment_type` the entry is refused.
    expectFailure([] { readTender(Json::parse(R"({"id": 3, "payment_name": "Card"})")); },
        Failure::type, "\"payment_type\"");
}

// The kind a tender is read with: pay later by its type code, the others by their exact names;
// the name staff see is kept as sent.
struct TenderKindRow
{
    const char *name;
    const char *paymentName;
    const char *paymentType;
    TenderKind kind;
};

// GoogleTest finds this by argument type and uses it to print a row, which it would otherwise show
// as raw bytes. It must stay in the same namespace as the row type.
void PrintTo(const TenderKindRow &row, std::ostream *out)
{
    *out << row.name;
}

class TenderKindTest : public testing::TestWithParam<TenderKindRow>
{
};

TEST_P(TenderKindTest, IsReadWithTheTender)
{
    const TenderKindRow &row = GetParam();
    // The id is the same for all rows, as only the name and the type code decide the kind.
    const PaymentMethodDto d = readTender(Json {
        { "id", 5 }, { "payment_name", row.paymentName }, { "payment_type", row.paymentType } });
    EXPECT_EQ(d.kind, row.kind);
    EXPECT_EQ(d.paymentName, QString::fromUtf8(row.paymentName));
}

// The type code is looked at before the name: "Cash" with `pay_later` is pay later, while "Cash"
// with "other" is still cash. Names are case-sensitive, so "cash" falls through to `other` even
// though its type is also "cash".
INSTANTIATE_TEST_SUITE_P(Tenders, TenderKindTest,
    testing::Values(TenderKindRow { "cash", "Cash", "cash", TenderKind::cash },
        TenderKindRow { "cash named so whatever its type", "Cash", "other", TenderKind::cash },
        TenderKindRow { "reader", "Stripe", "stripe", TenderKind::cardReader },
        TenderKindRow { "card taken elsewhere", "Card", "card", TenderKind::cardRecorded },
        TenderKindRow { "pay later by its type", "Pay later", "pay_later", TenderKind::payLater },
        TenderKindRow { "pay later named cash", "Cash", "pay_later", TenderKind::payLater },
        TenderKindRow { "names compared exactly", "cash", "cash", TenderKind::other },
        TenderKindRow { "voucher", "Voucher", "voucher", TenderKind::other }),
    testing_support::rowName);

// ---- card-terminal answers ---------------------------------------------------------------------

Json readerResource()
{
    // The label is left out on purpose, so that the unchanged resource covers the missing case and
    // a change can add one.
    return Json::parse(R"({"id": 17, "type": "terminal_reader",
        "attributes": {"stripe_reader_id": "tmr_1", "device_type": "bbpos_wisepos_e",
                       "serial_number": "WSC-1", "status": "online"}})");
}

// The resource has no data part around it, so the root is wrapped in a `Resource` directly.
TerminalReader readReader(const Json &resource)
{
    const ParsedJson parsed = ParsedJson::parse(dumpJson(resource));
    return TerminalReader::fromJson(Resource(parsed.root()));
}

TEST(CardTerminalTest, Readers)
{
    const TerminalReader r = readReader(readerResource());
    // A reader's id may be a number and is kept as text, 17 becoming "17"; a payment with a
    // numeric id is refused.
    EXPECT_EQ(r.id, QStringLiteral("17"));
    EXPECT_EQ(r.label, QString());
    EXPECT_EQ(r.deviceType, QStringLiteral("bbpos_wisepos_e"));
    EXPECT_EQ(r.serialNumber, QStringLiteral("WSC-1"));
    EXPECT_EQ(r.status, QStringLiteral("online"));
    EXPECT_EQ(
        readReader(changed(readerResource(), { { "/attributes/label", "\"Counter\"" } })).label,
        QStringLiteral("Counter"));
    expectFailure(
        [] {
            readReader(changed(readerResource(), { { "/attributes/stripe_reader_id", nullptr } }));
        },
        Failure::type, "\"stripe_reader_id\"");
    // Leaving the label out is allowed, but a label of the wrong type is an error and is not
    // treated as missing.
    expectFailure(
        [] {
            readReader(changed(readerResource(), { { "/attributes/label", "5" } }));
        },
        Failure::type, "\"label\"");
}

TEST(CardTerminalTest, ReaderStatus)
{
    // The server's "canceled" maps to `cancelled`, and the numeric order id 1234 is read as the
    // text "1234".
    const auto status = readPlain<TerminalReaderStatus>(Json::parse(R"({
        "reader_status": "online",
        "action": {"status": "canceled", "failure_message": "Customer cancelled", "type": "process_payment_intent"},
        "payment_intent": {"id": "pi_1", "status": "requires_payment_method"},
        "order": {"id": 1234, "payment_status": "paid", "payment_due": "0.00"}})"));
    ASSERT_TRUE(status.action);
    EXPECT_EQ(status.action->status, TerminalActionStatus::cancelled);
    EXPECT_EQ(status.action->failureMessage, QStringLiteral("Customer cancelled"));
    EXPECT_EQ(status.paymentIntentId, QStringLiteral("pi_1"));
    EXPECT_EQ(status.paymentIntentStatus, QStringLiteral("requires_payment_method"));
    EXPECT_EQ(status.orderId, QStringLiteral("1234"));
    EXPECT_TRUE(status.orderIsPaid());

    // An action status that is not recognised, here "CANCELLED" in capitals, leaves the action
    // present with no status. Without an order the answer still reads, and the order does not
    // count as paid.
    const auto bare = readPlain<TerminalReaderStatus>(
        Json::parse(R"({"action": {"status": "CANCELLED"}, "payment_intent": {"id": "pi_2"}})"));
    EXPECT_EQ(bare.orderId, std::nullopt);
    EXPECT_EQ(bare.orderPaymentStatus, std::nullopt);
    EXPECT_FALSE(bare.orderIsPaid());
    ASSERT_TRUE(bare.action);
    EXPECT_EQ(bare.action->status, std::nullopt);

    expectFailure([] { readPlain<TerminalReaderStatus>(Json::parse(R"({"order": "1234"})")); },
        Failure::type, "\"order\"");
}

TEST(CardTerminalTest, CollectResult)
{
    // Neither an unknown action status nor a null reader status stops the reading; only the
    // intent's id is required here.
    const auto result = readPlain<TerminalCollectResult>(Json::parse(
        R"({"payment_intent_id": "pi_9", "action_status": "odd", "reader_status": null})"));
    EXPECT_EQ(result.paymentIntentId, QStringLiteral("pi_9"));
    expectFailure(
        [] { readPlain<TerminalCollectResult>(Json::parse(R"({"action_status": "succeeded"})")); },
        Failure::type, "\"payment_intent_id\"");
}

TEST(CardTerminalTest, PaymentIntentReadsBackItsOwnForm)
{
    const auto intent = readPlain<PaymentIntent>(Json::parse(
        R"({"object": "payment_intent", "id": "pi_1", "client_secret": "pi_1_secret"})"));
    EXPECT_EQ(intent.id, QStringLiteral("pi_1"));
    EXPECT_EQ(intent.clientSecret, QStringLiteral("pi_1_secret"));
    // The bytes are compared, so the order of the keys matters as well as their values.
    EXPECT_EQ(dumpJson(intent.toJson()),
        QByteArray(R"({"object":"payment_intent","id":"pi_1","client_secret":"pi_1_secret"})"));
    const auto again = readPlain<PaymentIntent>(intent.toJson());
    EXPECT_EQ(again.id, intent.id);
    EXPECT_EQ(again.clientSecret, intent.clientSecret);

    const QString message = expectFailure(
        [] { readPlain<PaymentIntent>(Json::parse(R"({"object": "charge", "id": "pi_1"})")); },
        Failure::invalidArgument, "Expected object to be \"payment_intent\"");
    EXPECT_TRUE(message.contains(QStringLiteral("(json)"))) << message.toStdString();
    expectFailure(
        [] {
            readPlain<PaymentIntent>(Json::parse(R"({"object": "payment_intent", "id": "pi_1"})"));
        },
        Failure::type, "\"client_secret\"");
}

TEST(CardTerminalTest, StripeLocation)
{
    EXPECT_EQ(
        readPlain<StripeLocation>(Json::parse(R"({"type": "stripe_location", "id": "tml_1"})")).id,
        QStringLiteral("tml_1"));
    expectFailure(
        [] { readPlain<StripeLocation>(Json::parse(R"({"type": "location", "id": "tml_1"})")); },
        Failure::invalidArgument, "Expected object to be \"stripe_location\"");
    // A number and null fail with the same kind and message as the other bad id, not with
    // `Failure::type` as wrong types do in the other readers.
    for (const char *id : { R"("")", "7", "null" }) {
        const Json json = { { "type", "stripe_location" }, { "id", Json::parse(id) } };
        const QString message = expectFailure([&] { readPlain<StripeLocation>(json); },
            Failure::invalidArgument, "Stripe location id was missing or not a String");
        EXPECT_TRUE(message.contains(QStringLiteral("json['id']"))) << message.toStdString();
    }
}

} // namespace
