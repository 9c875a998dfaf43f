/*
 * Checks the text and states that PosOrderMapper derives from an order: the totals block, the pay
 * button, money text, status tones, labels, the hint for a disabled send and the discount label.
 * The table tests share one path: a case's Edit changes the fixture order's JSON, readOrder turns
 * it into an Order, and the mapper gets a pointer to it. Totals and pay results are then flattened
 * into one string, so a single comparison covers every field and a failure shows them side by
 * side. Null orders and single rules that need no JSON have their own plain tests.
 */
#include "manual_clock.h"
#include "panel_fixture.h"
#include "row_name.h"

#include "server/dto/customer.h"
#include "server/dto/discount.h"
#include "shared/components/order_panel/model/pos_order_mapper.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace panel_fixture;

// Turns the tone into a word so that a failed comparison can be read. The switch has no default,
// which lets the compiler warn when an enumerator is added without a name; the "?" after it
// answers for a value outside the enumeration.
QString toneName(PosStatusTone tone)
{
    switch (tone) {
    case PosStatusTone::neutral:
        return QStringLiteral("neutral");
    case PosStatusTone::positive:
        return QStringLiteral("positive");
    case PosStatusTone::attention:
        return QStringLiteral("attention");
    case PosStatusTone::negative:
        return QStringLiteral("negative");
    case PosStatusTone::info:
        return QStringLiteral("info");
    case PosStatusTone::deal:
        return QStringLiteral("deal");
    }
    return QStringLiteral("?");
}

// Built like toneName: no default in the switch, and "?" only for a value that matches no
// enumerator.
QString stateName(PosPayState state)
{
    switch (state) {
    case PosPayState::disabled:
        return QStringLiteral("disabled");
    case PosPayState::pay:
        return QStringLiteral("pay");
    case PosPayState::paid:
        return QStringLiteral("paid");
    case PosPayState::refunded:
        return QStringLiteral("refunded");
    case PosPayState::partiallyRefunded:
        return QStringLiteral("partiallyRefunded");
    }
    return QStringLiteral("?");
}

// subtotal|discount|label|delivery|service|vat|total|pill tone
QString describe(const PosOrderTotals &t)
{
    // An absent optional comes out as "-", which keeps a row that is not shown apart from one that
    // reads £0.00. The pill and its tone share the last field, so an order without a pill still
    // has its tone checked, as in "- positive".
    return QStringList { t.subtotal, t.discount, opt(t.discountLabel), opt(t.delivery), t.service,
        t.vat, t.total, opt(t.payPill) + QLatin1Char(' ') + toneName(t.payPillTone) }
        .join(QLatin1Char('|'));
}

// One row of the totals table. An empty edit leaves the fixture order as it is, and expected must
// list its fields in the order describe joins them.
struct TotalsCase
{
    const char *name;
    Edit edit;
    const char *expected;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside TotalsCase.
// Without it a failure would print the raw bytes of the struct instead of the case name.
void PrintTo(const TotalsCase &c, std::ostream *os)
{
    *os << c.name;
}

class PosOrderMapperTotals : public ::testing::TestWithParam<TotalsCase>
{
};

TEST_P(PosOrderMapperTotals, Describes)
{
    // Kept in a local because the mapper takes a pointer, which must stay valid for the whole
    // call.
    const Order order = readOrder(GetParam().edit);
    EXPECT_EQ(
        describe(PosOrderMapper::totals(&order, kPound)), QString::fromUtf8(GetParam().expected));
}

// Each amount is read by itself and the total is not summed here: an unreadable sub_total gives
// £0.00 while the total stays at £29.50, and so does removing the charges. The discount loses its
// sign before it is shown, so 3.00 and -1.25 become -£3.00 and -£1.25. The label needs exactly one
// percentage discount and a discount total other than zero.
INSTANTIATE_TEST_SUITE_P(Table, PosOrderMapperTotals,
    ::testing::Values(TotalsCase { "fixture: ten percent, delivery apart, fee and service together",
                          {}, "£30.00|-£3.00|10% off|£2.50|£1.50|£2.10|£29.50|- positive" },
        TotalsCase { "a fractional percentage keeps one decimal",
            [](Json &j) { attributes(j, "discount", "dc-1")["pricing_value"] = "12.5"; },
            "£30.00|-£3.00|12.5% off|£2.50|£1.50|£2.10|£29.50|- positive" },
        TotalsCase { "a price off discount has no label",
            [](Json &j) { attributes(j, "discount", "dc-1")["pricing_type"] = "price_off"; },
            "£30.00|-£3.00|-|£2.50|£1.50|£2.10|£29.50|- positive" },
        TotalsCase { "two discounts have no label",
            [](Json &j) {
                // A separate value, so that the new id below does not rename dc-1 itself.
                // Everything else stays equal, which leaves the number of discounts as the only
                // reason for the label to vanish.
                Json second = panel_fixture::resource(j, "discount", "dc-1");
                second["id"] = "dc-2";
                // The document keeps resources apart from the links to them, so the second
                // discount has to be added in both places: its fields here and its type and id in
                // the order's relationships below.
                j["included"].push_back(second);
                j["data"]["relationships"]["discounts"]["data"].push_back(
                    { { "type", "discount" }, { "id", "dc-2" } });
            },
            "£30.00|-£3.00|-|£2.50|£1.50|£2.10|£29.50|- positive" },
        TotalsCase { "a zero discount total shows zero and no label",
            setOrder("discount_total", "0"), "£30.00|£0.00|-|£2.50|£1.50|£2.10|£29.50|- positive" },
        TotalsCase { "a negative discount total is shown as taken off",
            setOrder("discount_total", "-1.25"),
            "£30.00|-£1.25|10% off|£2.50|£1.50|£2.10|£29.50|- positive" },
        TotalsCase { "no charges: no delivery row and a zero service",
            [](Json &j) { j["data"]["relationships"]["charges"]["data"] = Json::array(); },
            "£30.00|-£3.00|10% off|-|£0.00|£2.10|£29.50|- positive" },
        TotalsCase { "a charge of an unknown kind counts as service",
            [](Json &j) { attributes(j, "charge", "ch-fee")["charge_type"] = "tip"; },
            "£30.00|-£3.00|10% off|£2.50|£1.50|£2.10|£29.50|- positive" },
        TotalsCase { "no tax reads as zero VAT", removeOrder("order_tax"),
            "£30.00|-£3.00|10% off|£2.50|£1.50|£0.00|£29.50|- positive" },
        TotalsCase { "absent amounts count as zero",
            both(both(removeOrder("sub_total"), removeOrder("total")),
                removeOrder("discount_total")),
            "£0.00|£0.00|-|£2.50|£1.50|£2.10|£0.00|- positive" },
        TotalsCase { "an unreadable amount counts as zero", setOrder("sub_total", "n/a"),
            "£0.00|-£3.00|10% off|£2.50|£1.50|£2.10|£29.50|- positive" },
        TotalsCase { "paid", setOrder("payment_status", "paid"),
            "£30.00|-£3.00|10% off|£2.50|£1.50|£2.10|£29.50|Paid positive" },
        TotalsCase { "refunded", setOrder("payment_status", "refunded"),
            "£30.00|-£3.00|10% off|£2.50|£1.50|£2.10|£29.50|Refunded neutral" },
        TotalsCase { "partially refunded", setOrder("payment_status", "partially_refunded"),
            "£30.00|-£3.00|10% off|£2.50|£1.50|£2.10|£29.50|Partial refund attention" },
        TotalsCase { "an unknown payment status has no pill",
            setOrder("payment_status", "settled_elsewhere"),
            "£30.00|-£3.00|10% off|£2.50|£1.50|£2.10|£29.50|- positive" }),
    testing_support::rowName);

// A missing order must not be dereferenced. The amounts fall back to zero, but the discount label
// and the delivery row are absent rather than £0.00, just as for an order with no discount and no
// charges.
TEST(PosOrderMapperTotals, ANullOrderReadsAsZero)
{
    EXPECT_EQ(describe(PosOrderMapper::totals(nullptr, kPound)),
        "£0.00|£0.00|-|-|£0.00|£0.00|£0.00|- positive");
}

// One row of the pay button table. hasLines is passed beside the order and not read from it, so a
// case can claim an empty order while the fixture still has its amounts.
struct PayCase
{
    const char *name;
    Edit edit;
    bool hasLines;
    const char *expected; // "label state"
};

void PrintTo(const PayCase &c, std::ostream *os)
{
    *os << c.name;
}

class PosOrderMapperPay : public ::testing::TestWithParam<PayCase>
{
};

TEST_P(PosOrderMapperPay, LabelAndState)
{
    const Order order = readOrder(GetParam().edit);
    // Binds by position, the label first and the state second, and both are checked in one string
    // so that a right amount with a wrong state still fails.
    const auto [label, state] = PosOrderMapper::pay(&order, kPound, GetParam().hasLines);
    EXPECT_EQ(label + QLatin1Char(' ') + stateName(state), QString::fromUtf8(GetParam().expected));
}

// While the order is open the amount is the due, held between zero and the total: 12.50 stays, 40
// becomes 29.50, -3 becomes 0.00, and 12.5 against a total of 10 becomes 10.00. A missing due
// stands for the total, whereas a missing total counts as zero and so pulls the due down to
// nothing. An amount of zero disables the button. The paid and refunded states show the total and
// ignore the due.
INSTANTIATE_TEST_SUITE_P(Table, PosOrderMapperPay,
    ::testing::Values(PayCase { "due below the total", {}, true, "£12.50 pay" },
        PayCase { "due above the total is held to the total", setOrder("payment_due", 40), true,
            "£29.50 pay" },
        PayCase { "a negative due is nothing to pay", setOrder("payment_due", -3), true,
            "£0.00 disabled" },
        PayCase {
            "a zero due is nothing to pay", setOrder("payment_due", 0), true, "£0.00 disabled" },
        PayCase { "no due means the total", removeOrder("payment_due"), true, "£29.50 pay" },
        PayCase { "paid shows the total even while a due remains",
            setOrder("payment_status", "paid"), true, "£29.50 paid" },
        PayCase { "refunded", setOrder("payment_status", "refunded"), true, "£29.50 refunded" },
        PayCase { "partially refunded", setOrder("payment_status", "partially_refunded"), true,
            "£29.50 partiallyRefunded" },
        PayCase { "an unknown payment status pays the due",
            setOrder("payment_status", "settled_elsewhere"), true, "£12.50 pay" },
        PayCase { "no lines", {}, false, "£0.00 disabled" },
        PayCase { "a due without a total is nothing to pay", removeOrder("total"), true,
            "£0.00 disabled" },
        PayCase { "a due with a total of 10",
            both(setOrder("payment_due", 12.5), setOrder("total", 10)), true, "£10.00 pay" }),
    testing_support::rowName);

// hasLines is true here, so the null order alone has to disable the button.
TEST(PosOrderMapperPay, NullOrderIsDisabled)
{
    const auto [label, state] = PosOrderMapper::pay(nullptr, kPound, true);
    EXPECT_EQ(label, "£0.00");
    EXPECT_EQ(state, PosPayState::disabled);
}

// Rounding has to start from the decimal text of the number, not from its binary value. The
// doubles for 1.005 and 0.285 both lie slightly below what was written, so plain rounding would
// give 1.00 and 0.28 instead of 1.01 and 0.29. Thousands are not grouped, and a minus sign follows
// the symbol, unlike in the discount row of the totals.
TEST(PosOrderMapperMoney, SymbolThenTheDecimalAsWrittenRoundedHalfAwayFromZero)
{
    const std::vector<std::pair<double, const char *>> cases = {
        { 0, "£0.00" },
        { 2.5, "£2.50" },
        { 1.005, "£1.01" }, // stored just below itself, but the server wrote 1.005
        { 0.285, "£0.29" },
        { 1234567.891, "£1234567.89" },
        { -2.5, "£-2.50" },
    };
    for (const auto &[amount, text] : cases) {
        EXPECT_EQ(PosOrderMapper::money(kPound, amount), QString::fromUtf8(text)) << amount;
    }
    // The symbol is whatever the caller passes, and a whole number still gets two decimals.
    EXPECT_EQ(PosOrderMapper::money(QStringLiteral("€"), 3), "€3.00");
}

// The rows are written out by hand, so a status added later is covered only once it has a row
// here. An absent status is a case of its own and reads as neutral.
TEST(PosOrderMapperTone, EveryStatusHasItsTone)
{
    const std::vector<std::pair<std::optional<OrderStatus>, PosStatusTone>> cases = {
        { OrderStatus::failed, PosStatusTone::negative },
        { OrderStatus::voided, PosStatusTone::negative },
        { OrderStatus::delivered, PosStatusTone::positive },
        { OrderStatus::collected, PosStatusTone::positive },
        { OrderStatus::served, PosStatusTone::positive },
        { OrderStatus::paid, PosStatusTone::positive },
        { OrderStatus::onTheWay, PosStatusTone::info },
        { OrderStatus::assigned, PosStatusTone::info },
        { OrderStatus::arrived, PosStatusTone::info },
        { OrderStatus::readyToDispatch, PosStatusTone::info },
        { OrderStatus::refunded, PosStatusTone::neutral },
        { OrderStatus::cart, PosStatusTone::neutral },
        { std::nullopt, PosStatusTone::neutral },
        { OrderStatus::pending, PosStatusTone::attention },
        { OrderStatus::unconfirmed, PosStatusTone::attention },
        { OrderStatus::unconfirmedUnpaid, PosStatusTone::attention },
        { OrderStatus::sent, PosStatusTone::attention },
        { OrderStatus::inKitchen, PosStatusTone::attention },
        { OrderStatus::readyToCollect, PosStatusTone::attention },
        { OrderStatus::readyToServe, PosStatusTone::attention },
        { OrderStatus::toPrepare, PosStatusTone::attention },
        { OrderStatus::accepted, PosStatusTone::attention },
    };
    for (const auto &[status, tone] : cases) {
        // Only for the failure message. The check comes first because reading an empty optional is
        // undefined.
        const QString code = status ? EnumCodec<OrderStatus>::toCode(*status) : "none";
        EXPECT_EQ(toneName(PosOrderMapper::statusTone(status)), toneName(tone))
            << code.toStdString();
    }
}

// An order without a type is labelled like a takeaway.
TEST(PosOrderMapperLabels, OrderTypesAndCustomerChip)
{
    EXPECT_EQ(PosOrderMapper::orderTypeLabel(OrderType::delivery), "Delivery");
    EXPECT_EQ(PosOrderMapper::orderTypeLabel(OrderType::collection), "Collection");
    EXPECT_EQ(PosOrderMapper::orderTypeLabel(OrderType::tableOrder), "Table");
    EXPECT_EQ(PosOrderMapper::orderTypeLabel(OrderType::eatIn), "Eat in");
    EXPECT_EQ(PosOrderMapper::orderTypeLabel(OrderType::takeAway), "Takeaway");
    EXPECT_EQ(PosOrderMapper::orderTypeLabel(std::nullopt), "Takeaway");

    // The parts are trimmed before they are joined, and a part that is absent or blank takes the
    // separator with it. With neither part the chip is an empty string.
    EXPECT_EQ(PosOrderMapper::customerChipLabel(QStringLiteral("Ada"), QStringLiteral(" LS1 2AB ")),
        "Ada · LS1 2AB");
    EXPECT_EQ(
        PosOrderMapper::customerChipLabel(QStringLiteral("Ada"), QStringLiteral("  ")), "Ada");
    EXPECT_EQ(PosOrderMapper::customerChipLabel(std::nullopt, QStringLiteral("LS1")), "LS1");
    EXPECT_EQ(PosOrderMapper::customerChipLabel(std::nullopt, std::nullopt), "");
}

// One row of the send hint table. For chosenAddresses, 0 differs from -1: a customer was chosen
// but has no address to deliver to.
struct HintCase
{
    const char *name;
    Edit edit;
    bool hasLines;
    int chosenAddresses; // -1: no chosen customer
    bool hinted;
};

void PrintTo(const HintCase &c, std::ostream *os)
{
    *os << c.name;
}

class PosOrderMapperSendHint : public ::testing::TestWithParam<HintCase>
{
};

// Sets the link to JSON null but keeps its key. The lambda copies only the pointer to the name, so
// the text must outlive the Edit; the callers pass string literals, which do.
Edit noRelationship(const char *name)
{
    return [=](Json &j) { j["data"]["relationships"][name]["data"] = nullptr; };
}

TEST_P(PosOrderMapperSendHint, AskedOnlyForADeliveryWithoutCustomerOrAddress)
{
    const HintCase &c = GetParam();
    const Order order = readOrder(c.edit);
    std::optional<Customer> chosen;
    if (c.chosenAddresses >= 0) {
        chosen.emplace();
        // The addresses are default-constructed because the cases differ only in how many there
        // are.
        chosen->addresses = QList<Address>(c.chosenAddresses, Address());
    }
    const auto hint
        = PosOrderMapper::sendDisabledHint(&order, c.hasLines, chosen ? &*chosen : nullptr);
    EXPECT_EQ(hint.has_value(), c.hinted);
    // EXPECT_EQ does not stop the test, so an unexpected empty hint would otherwise be
    // dereferenced here.
    if (hint) {
        EXPECT_EQ(*hint, "A delivery order needs a customer with an address");
    }
}

// The hint is due when a delivery with lines lacks a customer or an address, unless the chosen
// customer brings an address. The rows for no lines and for a collection order also remove the
// address, so that without their own condition they would ask for the hint and fail.
INSTANTIATE_TEST_SUITE_P(Table, PosOrderMapperSendHint,
    ::testing::Values(HintCase { "customer and address on the order", {}, true, -1, false },
        HintCase { "no lines", both(noRelationship("customer"), noRelationship("address")), false,
            -1, false },
        HintCase { "not a delivery",
            both(noRelationship("address"), setOrder("order_type_code", "collection")), true, -1,
            false },
        HintCase { "no customer anywhere", noRelationship("customer"), true, -1, true },
        HintCase { "no address and no chosen customer", noRelationship("address"), true, -1, true },
        HintCase {
            "no address, the chosen customer has one", noRelationship("address"), true, 1, false },
        HintCase {
            "no address, the chosen customer has none", noRelationship("address"), true, 0, true },
        HintCase { "only a chosen customer with an address",
            both(noRelationship("customer"), noRelationship("address")), true, 1, false }),
    testing_support::rowName);

// The other arguments would call for a hint on a delivery, so the null order alone decides.
TEST(PosOrderMapperSendHint, NullOrderHasNoHint)
{
    EXPECT_FALSE(PosOrderMapper::sendDisabledHint(nullptr, true, nullptr));
}

TEST(PosOrderMapperDiscountLabel, OnlyOnePositivePercentage)
{
    // Builds a discount with just the two fields the label is tested on; the value is optional so
    // that a percentage without a number can be tried.
    const auto discount = [](const char *type, std::optional<double> value) {
        Discount d;
        d.pricingType = QString::fromUtf8(type);
        d.pricingValue = value;
        return d;
    };
    using List = std::optional<QList<Discount>>;
    // A whole percentage has no decimals and others are rounded to one, so 10 gives "10% off" and
    // 33.33 gives "33.3% off".
    EXPECT_EQ(
        opt(PosOrderMapper::discountLabel(List({ discount("percentage_off", 10) }))), "10% off");
    EXPECT_EQ(opt(PosOrderMapper::discountLabel(List({ discount("percentage_off", 33.33) }))),
        "33.3% off");
    // Zero and a missing value both give no label, since "0% off" would announce a discount that
    // takes nothing off.
    EXPECT_EQ(opt(PosOrderMapper::discountLabel(List({ discount("percentage_off", 0) }))), "-");
    EXPECT_EQ(
        opt(PosOrderMapper::discountLabel(List({ discount("percentage_off", std::nullopt) }))),
        "-");
    // An absent list and a present but empty one are different values of the optional, so both are
    // tried.
    EXPECT_EQ(opt(PosOrderMapper::discountLabel(std::nullopt)), "-");
    EXPECT_EQ(opt(PosOrderMapper::discountLabel(List(QList<Discount>()))), "-");
}

} // namespace
