/*
 * Pins down how enum values are translated to and from the codes in server documents. The codec
 * tests run tables of codes through EnumCodec and check names, text forms and indices, and the
 * EnumValue test covers codes that match no value. A second table builds small JSON documents and
 * requires the direct readers to agree with the route that first reads the code as a QString. The
 * last test fixes which filter tab each order status belongs to. Both parameterised suites depend
 * on type-erased or templated helpers, so one row type can serve several enums.
 */
#include "server/dto/enums/charge_type.h"
#include "server/dto/enums/discount_type.h"
#include "server/dto/enums/enum_read.h"
#include "server/dto/enums/enum_value.h"
#include "server/dto/enums/order_status.h"
#include "server/dto/enums/order_status_filter_id.h"
#include "server/dto/enums/order_type.h"
#include "server/dto/enums/payment_status.h"
#include "server/dto/enums/preparation_status.h"
#include "server/dto/enums/product_type.h"
#include "server/dto/enums/terminal_action_status.h"
#include "server/json/json_errors.h"
#include "server/json/parsed_json.h"

#include "row_name.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Every value's code and name read back as the value, and no two values share a code.
template<class E> void expectRoundTrip()
{
    using Codec = EnumCodec<E>;
    // Codes met so far in this table; a second value with the same code could not be told apart
    // when read back.
    QSet<QString> codes;
    for (const E value : Codec::values()) {
        const QString code = Codec::toCode(value);
        EXPECT_EQ(Codec::fromCode(code), value) << code.toStdString();
        EXPECT_EQ(Codec::fromName(Codec::name(value)), value) << code.toStdString();
        // The lookup has to come before the insert, or each code would be reported as its own
        // duplicate.
        EXPECT_FALSE(codes.contains(code)) << code.toStdString();
        codes.insert(code);
    }
}

// An order status code as the server writes it, decoded by its one named decoder; a code this
// version does not know is none.
TEST(EnumCodecTest, OrderStatusFromJsonDecodesTheServersCodes)
{
    using order_status::orderStatusFromJson;
    EXPECT_EQ(orderStatusFromJson(u"unconfirmed_unpaid"), OrderStatus::unconfirmedUnpaid);
    EXPECT_EQ(orderStatusFromJson(u"inkitchen"), OrderStatus::inKitchen);
    EXPECT_EQ(orderStatusFromJson(u"readytodispatch"), OrderStatus::readyToDispatch);
    // An unknown code and an empty one both give no value instead of an error or a default status.
    EXPECT_EQ(orderStatusFromJson(u"teleported"), std::nullopt);
    EXPECT_EQ(orderStatusFromJson(u""), std::nullopt);
}

TEST(EnumCodecTest, EveryTableRoundTrips)
{
    expectRoundTrip<OrderStatus>();
    expectRoundTrip<OrderType>();
    expectRoundTrip<PaymentStatus>();
    expectRoundTrip<PreparationStatus>();
    expectRoundTrip<ChargeType>();
    expectRoundTrip<OrderStatusFilterId>();
    expectRoundTrip<ProductType>();
    expectRoundTrip<TerminalActionStatus>();
    expectRoundTrip<DiscountType>();

    // Fixes the number of statuses, so adding or removing one fails here and points the maintainer
    // to the tables that depend on it, such as the tab mapping below.
    EXPECT_EQ(EnumCodec<OrderStatus>::size, 21u);
    // The overloads taking an optional pass "nothing" through in both directions, so callers need
    // not test for it first.
    EXPECT_EQ(EnumCodec<OrderStatus>::toCode(std::optional<OrderStatus>()), std::nullopt);
    EXPECT_EQ(EnumCodec<OrderType>::fromCode(std::optional<QString>()), std::nullopt);
}

// One row: a code as the server may send it and what it decodes to (-1: no value).
struct DecodeCase
{
    // The enum type is hidden behind a function returning int, which lets rows for different enums
    // share one table. In exchange, -1 is reserved for "no value" and must not be the index of a
    // real enumerator.
    const char *name;
    std::function<int(const QString &)> decode;
    const char *code;
    int expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the same namespace as the struct. Without it a failure would show the row as raw bytes.
void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

// Captures nothing, so the returned function can be stored in a static table row. The code goes in
// as a QStringView, and only the integer index comes out.
template<class E> std::function<int(const QString &)> decoderOf()
{
    return [](const QString &code) {
        const std::optional<E> value = EnumCodec<E>::fromCode(QStringView(code));
        return value ? int(*value) : -1;
    };
}

// Adds nothing to the base class; TEST_P needs a named fixture type to attach the rows to.
class EnumDecodeTest : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(EnumDecodeTest, DecodesAsTheTableSays)
{
    // For example, "inkitchen" decodes to OrderStatus::inKitchen and gives 4, while "Pending"
    // matches no status code and gives -1.
    EXPECT_EQ(GetParam().decode(QString::fromUtf8(GetParam().code)), GetParam().expected);
}

// The rows show that matching rules differ per enum. Order status, order type, payment status and
// terminal action codes must match in exact case, while the filter tabs accept "READY" and
// "Pending". Ignoring case does not mean trimming: "ready " with a trailing space is still
// unknown. Two rows cover aliases, where "partiallyrefunded" reads as refunded and "canceled" as
// cancelled.
INSTANTIATE_TEST_SUITE_P(Codes, EnumDecodeTest,
    ::testing::Values(DecodeCase { "status_unconfirmed_unpaid", decoderOf<OrderStatus>(),
                          "unconfirmed_unpaid", int(OrderStatus::unconfirmedUnpaid) },
        DecodeCase { "status_in_kitchen", decoderOf<OrderStatus>(), "inkitchen",
            int(OrderStatus::inKitchen) },
        DecodeCase { "status_alias_partially_refunded", decoderOf<OrderStatus>(),
            "partiallyrefunded", int(OrderStatus::refunded) },
        DecodeCase { "status_capitalised", decoderOf<OrderStatus>(), "Pending", -1 },
        DecodeCase { "status_trailing_space", decoderOf<OrderStatus>(), "pending ", -1 },
        DecodeCase {
            "type_take_away", decoderOf<OrderType>(), "take_away", int(OrderType::takeAway) },
        DecodeCase { "type_in_capitals", decoderOf<OrderType>(), "EAT_IN", -1 },
        DecodeCase { "payment_partially_refunded", decoderOf<PaymentStatus>(), "partially_refunded",
            int(PaymentStatus::partiallyRefunded) },
        DecodeCase { "payment_capitalised", decoderOf<PaymentStatus>(), "Paid", -1 },
        DecodeCase { "preparation_expo_bumped", decoderOf<PreparationStatus>(), "expo_bumped",
            int(PreparationStatus::expoBumped) },
        DecodeCase { "preparation_unknown", decoderOf<PreparationStatus>(), "cooking", -1 },
        DecodeCase { "charge_processing_fee", decoderOf<ChargeType>(), "processing_fee",
            int(ChargeType::processingFee) },
        DecodeCase { "charge_unknown", decoderOf<ChargeType>(), "tip", -1 },
        DecodeCase { "tab_in_capitals", decoderOf<OrderStatusFilterId>(), "READY",
            int(OrderStatusFilterId::ready) },
        DecodeCase { "tab_capitalised", decoderOf<OrderStatusFilterId>(), "Pending",
            int(OrderStatusFilterId::pending) },
        DecodeCase { "tab_trailing_space", decoderOf<OrderStatusFilterId>(), "ready ", -1 },
        DecodeCase { "product_with_attributes", decoderOf<ProductType>(), "product_w_attrs",
            int(ProductType::productWithAttributes) },
        DecodeCase { "action_canceled", decoderOf<TerminalActionStatus>(), "canceled",
            int(TerminalActionStatus::cancelled) },
        DecodeCase { "action_cancelled", decoderOf<TerminalActionStatus>(), "cancelled",
            int(TerminalActionStatus::cancelled) },
        DecodeCase { "action_in_capitals", decoderOf<TerminalActionStatus>(), "CANCELLED", -1 }),
    testing_support::rowName);

// Decoding and encoding an alias therefore changes the text: "partiallyrefunded" comes in as
// refunded and goes out as "refunded".
TEST(EnumCodecTest, AliasesAreReadButNeverWritten)
{
    EXPECT_EQ(EnumCodec<OrderStatus>::toCode(OrderStatus::refunded), QStringLiteral("refunded"));
    EXPECT_EQ(EnumCodec<TerminalActionStatus>::toCode(TerminalActionStatus::cancelled),
        QStringLiteral("cancelled"));
}

// The declaration order is part of the contract: other code compares indices and walks values.
TEST(EnumCodecTest, IndicesNamesAndTextForms)
{
    // Sampled indices catch a reordering that the round trip above cannot see, because that check
    // passes in any order. An enumerator inserted ahead of paid, for instance, would push it from
    // 20 to 21.
    EXPECT_EQ(int(OrderStatus::inKitchen), 4);
    EXPECT_EQ(int(OrderStatus::paid), 20);
    EXPECT_EQ(int(OrderType::takeAway), 4);
    EXPECT_EQ(int(PaymentStatus::partiallyRefunded), 3);
    EXPECT_EQ(int(ChargeType::service), 2);
    EXPECT_EQ(int(OrderStatusFilterId::completed), 3);

    // The text form joins the enum's name and the value's name with a dot. It is not the server
    // code, which for this value is "take_away".
    EXPECT_EQ(
        EnumCodec<OrderType>::text(OrderType::takeAway), QStringLiteral("OrderType.takeAway"));
    EXPECT_EQ(EnumCodec<OrderStatus>::text(OrderStatus::inKitchen),
        QStringLiteral("OrderStatus.inKitchen"));
    EXPECT_EQ(EnumCodec<ChargeType>::text(ChargeType::processingFee),
        QStringLiteral("ChargeType.processingFee"));
    EXPECT_EQ(EnumCodec<OrderStatusFilterId>::text(OrderStatusFilterId::ready),
        QStringLiteral("OrderStatusFilterId.ready"));
    EXPECT_EQ(EnumCodec<PaymentStatus>::text(PaymentStatus::partiallyRefunded),
        QStringLiteral("PaymentStatus.partiallyRefunded"));
    EXPECT_EQ(EnumCodec<PreparationStatus>::text(PreparationStatus::expoBumped),
        QStringLiteral("PreparationStatus.expoBumped"));
    EXPECT_EQ(EnumCodec<DiscountType>::text(DiscountType::percent),
        QStringLiteral("DiscountType.percent"));
    EXPECT_EQ(EnumCodec<TerminalActionStatus>::text(TerminalActionStatus::inProgress),
        QStringLiteral("TerminalActionStatus.inProgress"));

    // Names are compared exactly, whatever the table does with codes.
    EXPECT_EQ(EnumCodec<OrderType>::fromName(u"TakeAway"), std::nullopt);
    // The tab enum is the telling case here, since its code lookup does accept other capitals.
    EXPECT_EQ(EnumCodec<OrderStatusFilterId>::fromName(u"Ready"), std::nullopt);
    // A name has no type prefix and keeps its inner capitals, unlike the code "readytodispatch".
    EXPECT_EQ(EnumCodec<OrderStatus>::name(OrderStatus::readyToDispatch),
        QStringLiteral("readyToDispatch"));
}

// Follows one known and one unknown code through the same factory, so a value the program cannot
// interpret can still be shown or sent back unchanged.
TEST(EnumValueTest, KeepsAnUnknownCodeAsSent)
{
    const auto known = EnumValue<OrderType>::fromCode(QStringLiteral("take_away"));
    EXPECT_TRUE(known.isKnown());
    EXPECT_EQ(known, OrderType::takeAway);
    EXPECT_EQ(known.code(), QStringLiteral("take_away"));
    // unknownCode() is filled just for codes outside the table, so callers can use it to detect
    // them.
    EXPECT_EQ(known.unknownCode(), std::nullopt);

    const auto unknown = EnumValue<OrderType>::fromCode(QStringLiteral("Drive Thru "));
    EXPECT_FALSE(unknown.isKnown());
    EXPECT_EQ(unknown.known(), std::nullopt);
    EXPECT_EQ(unknown.code(), QStringLiteral("Drive Thru ")); // not trimmed, not lower-cased
    EXPECT_EQ(unknown.unknownCode(), QStringLiteral("Drive Thru "));
    // Guards against an unknown code being stored as some default enumerator, which would make it
    // equal to a real order type.
    for (const OrderType type : EnumCodec<OrderType>::values()) {
        EXPECT_FALSE(unknown == type);
    }

    // Two unknown codes are the same value only when they are the same code.
    EXPECT_EQ(unknown, EnumValue<OrderType>::fromCode(QStringLiteral("Drive Thru ")));
    // This text differs in case and in the trailing space, and equality between unknown codes
    // forgives neither.
    EXPECT_FALSE(unknown == EnumValue<OrderType>::fromCode(QStringLiteral("drive thru")));
    // An absent code gives no EnumValue at all, which is distinct from an EnumValue holding an
    // unknown code. The next check shows knownValue() folding that second case into "nothing" as
    // well.
    EXPECT_EQ(EnumValue<OrderType>::fromCode(std::optional<QString>()), std::nullopt);
    EXPECT_EQ(knownValue(EnumValue<OrderType>::fromCode(std::optional(QStringLiteral("x")))),
        std::nullopt);
}

// One row: the document {"code": <json>} ({} when json is null) whose code is read.
struct DocumentCodeCase
{
    const char *name;
    // Raw JSON text pasted into the document, so a string row must bring its own quotes. A null
    // pointer leaves the key out, whereas the text "null" writes the key with a JSON null.
    const char *json;
};

// Prints the row's name in failure messages, as for DecodeCase.
void PrintTo(const DocumentCodeCase &c, std::ostream *os)
{
    *os << c.name;
}

// What a read gave: the value's text (or "none"), else the failure's text.
template<class Read> QString outcomeOf(Read read)
{
    // Turning values and failures alike into text lets two reads be compared with one EXPECT_EQ,
    // even when both are supposed to fail. Only JsonReadError counts as an outcome; another
    // exception escapes and fails the test.
    try {
        const auto value = read();
        if (!value) {
            return QStringLiteral("none");
        }
        // Tells the two result kinds apart at compile time: an EnumValue has code(), a plain
        // enumerator does not. The branch not taken is discarded, so it need not compile for the
        // other kind.
        if constexpr (requires { value->code(); }) {
            // Includes the known flag, because two reads could keep the same code and still
            // disagree on whether the table contains it.
            return QStringLiteral("%1 known=%2").arg(value->code()).arg(value->isKnown());
        } else {
            // Dereferencing gives a const reference, so the reference and const are stripped to
            // get the enum type the codec is keyed by.
            return EnumCodec<std::remove_cvref_t<decltype(*value)>>::name(*value);
        }
    } catch (const JsonReadError &e) {
        return QStringLiteral("failed: ") + e.message();
    }
}

// A code read straight from the document's text gives exactly what reading it as a QString first
// gives: the same value, the same code kept as sent, the same failure.
template<class E> void expectSameAsThroughText(const RecordReader &in)
{
    // First pair: reads that yield a plain enumerator, where an unknown code becomes "none".
    EXPECT_EQ(outcomeOf([&] { return readKnownCode<E>(in, "code"); }), outcomeOf([&] {
        return EnumCodec<E>::fromCode(in.optionalText("code"));
    })) << EnumTable<E>::enumeration;
    // Second pair: reads that keep unknown codes, so a difference in the retained text shows up
    // here even when the first pair agrees on "none".
    EXPECT_EQ(outcomeOf([&] { return readCodeValue<E>(in, "code"); }), outcomeOf([&] {
        return EnumValue<E>::fromCode(in.optionalText("code"));
    })) << EnumTable<E>::enumeration;
}

class DocumentCodeTest : public ::testing::TestWithParam<DocumentCodeCase>
{
};

TEST_P(DocumentCodeTest, ReadsAsTheTextWouldRead)
{
    // The row "status" gives {"code": "inkitchen"} and the row "absent" gives {}.
    const QByteArray body
        = GetParam().json ? QByteArray("{\"code\": ") + GetParam().json + "}" : QByteArray("{}");
    // Held in a local declared before the reader, so the document outlives the reader built on its
    // root.
    const ParsedJson json = ParsedJson::parse(body);
    const RecordReader in = RecordReader::forMap(json.root(), "thing");
    // Each row runs against all the enums listed, not just the one its name suggests, so a code
    // written for one enum also tests how the others treat it.
    expectSameAsThroughText<OrderStatus>(in);
    expectSameAsThroughText<OrderType>(in);
    expectSameAsThroughText<PaymentStatus>(in);
    expectSameAsThroughText<PreparationStatus>(in);
    expectSameAsThroughText<ChargeType>(in);
    expectSameAsThroughText<ProductType>(in);
    expectSameAsThroughText<OrderStatusFilterId>(in);
    expectSameAsThroughText<TerminalActionStatus>(in);
}

// Beyond plain codes, the rows aim at places where a direct read could drift from a text read.
// "escaped" spells "ready" with its last letter as a JSON escape, so it matches only after
// unescaping. The number and the map are not strings, and both routes must handle them with the
// same outcome and message.
INSTANTIATE_TEST_SUITE_P(Codes, DocumentCodeTest,
    ::testing::Values(DocumentCodeCase { "status", "\"inkitchen\"" },
        DocumentCodeCase { "status_alias", "\"partiallyrefunded\"" },
        DocumentCodeCase { "preparation", "\"expo_bumped\"" },
        DocumentCodeCase { "charge", "\"processing_fee\"" },
        DocumentCodeCase { "product_type", "\"product_w_attrs\"" },
        DocumentCodeCase { "action_alias", "\"canceled\"" },
        DocumentCodeCase { "unknown", "\"cooking\"" }, DocumentCodeCase { "capitals", "\"READY\"" },
        DocumentCodeCase { "capitalised", "\"Scheduled\"" },
        DocumentCodeCase { "trailing_space", "\"ready \"" }, DocumentCodeCase { "empty", "\"\"" },
        DocumentCodeCase { "escaped", "\"read\\u0079\"" },
        // Outside ASCII: the long s folds to "s" where case does not count.
        DocumentCodeCase { "long_s", "\"\u017fcheduled\"" },
        DocumentCodeCase { "accented", "\"caf\u00e9\"" }, DocumentCodeCase { "null", "null" },
        DocumentCodeCase { "absent", nullptr }, DocumentCodeCase { "number", "7" },
        DocumentCodeCase { "map", "{}" }),
    testing_support::rowName);

// Checks the decoded value itself; the table above shows only that the two routes agree, which
// they would also do if both were wrong.
TEST(EnumCodecTest, ACodeOutsideAsciiStillFoldsWhereCaseDoesNotCount)
{
    const ParsedJson json = ParsedJson::parse(QByteArray("{\"code\": \"\u017fcheduled\"}"));
    const RecordReader in = RecordReader::forMap(json.root(), "thing");
    // U+017F folds to "s" under Unicode case folding, so a comparison that ignored case for ASCII
    // letters alone would miss this match.
    EXPECT_EQ(readKnownCode<OrderStatusFilterId>(in, "code"), OrderStatusFilterId::scheduled);
    EXPECT_EQ(readKnownCode<OrderStatus>(in, "code"), std::nullopt);
}

TEST(EnumCodecTest, EveryStatusHasItsTab)
{
    using order_filter::orderStatusFilterIdByStatus;
    using F = OrderStatusFilterId;
    // Written out by hand instead of computed, so a change to the mapping has to be made here too.
    // The order of the rows does not matter.
    const std::vector<std::pair<OrderStatus, F>> expected = {
        { OrderStatus::pending, F::scheduled },
        { OrderStatus::unconfirmed, F::scheduled },
        { OrderStatus::unconfirmedUnpaid, F::scheduled },
        { OrderStatus::sent, F::scheduled },
        { OrderStatus::inKitchen, F::pending },
        { OrderStatus::readyToCollect, F::ready },
        { OrderStatus::readyToServe, F::ready },
        { OrderStatus::onTheWay, F::ready },
        { OrderStatus::assigned, F::ready },
        { OrderStatus::arrived, F::ready },
        { OrderStatus::delivered, F::completed },
        { OrderStatus::collected, F::completed },
        { OrderStatus::toPrepare, F::scheduled },
        { OrderStatus::accepted, F::scheduled },
        { OrderStatus::cart, F::scheduled },
        { OrderStatus::readyToDispatch, F::ready },
        { OrderStatus::failed, F::completed },
        { OrderStatus::served, F::completed },
        { OrderStatus::voided, F::completed },
        { OrderStatus::refunded, F::scheduled },
        { OrderStatus::paid, F::scheduled },
    };
    // Comes before the loop so that a status added to the enum without a row here stops the test.
    ASSERT_EQ(expected.size(), EnumCodec<OrderStatus>::size);
    for (const auto &[status, tab] : expected) {
        EXPECT_EQ(orderStatusFilterIdByStatus(status), tab)
            << EnumCodec<OrderStatus>::name(status).toStdString();
    }
    // No status lands on the scheduled tab, the same one refunded and paid use.
    EXPECT_EQ(orderStatusFilterIdByStatus(std::nullopt), F::scheduled);
}

} // namespace
