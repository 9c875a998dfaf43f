// The sentences staff read after a replaced cart, the status labels inside them, and the address
// a delivery goes to.
#include "pages/create_order/state/model/cart_context_patches.h"
#include "pages/create_order/state/model/cart_replaced_exception.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace {

struct LabelCase
{
    const char *name;
    EnumValue<OrderStatus> status;
    const char *label;
};

void PrintTo(const LabelCase &row, std::ostream *out)
{
    *out << row.name;
}

class StatusLabel : public ::testing::TestWithParam<LabelCase>
{
};

TEST_P(StatusLabel, ReadsAsStaffSayIt)
{
    EXPECT_EQ(cart_replaced::orderStatusLabel(GetParam().status), GetParam().label);
}

// Some labels differ from the enum name, such as toPrepare, which reads "being prepared". The last
// three are simply the name in lower case. The labels have to fit after "is already", because the
// closed message puts them there.
INSTANTIATE_TEST_SUITE_P(Table, StatusLabel,
    ::testing::Values(LabelCase { "unconfirmed_unpaid", EnumValue(OrderStatus::unconfirmedUnpaid),
                          "awaiting payment" },
        LabelCase { "in_kitchen", EnumValue(OrderStatus::inKitchen), "in the kitchen" },
        LabelCase {
            "ready_to_collect", EnumValue(OrderStatus::readyToCollect), "ready to collect" },
        LabelCase { "ready_to_serve", EnumValue(OrderStatus::readyToServe), "ready to serve" },
        LabelCase { "on_the_way", EnumValue(OrderStatus::onTheWay), "on the way" },
        LabelCase { "to_prepare", EnumValue(OrderStatus::toPrepare), "being prepared" },
        LabelCase { "cart", EnumValue(OrderStatus::cart), "a cart" },
        LabelCase {
            "ready_to_dispatch", EnumValue(OrderStatus::readyToDispatch), "ready to dispatch" },
        LabelCase {
            "others_by_name_in_lower_case", EnumValue(OrderStatus::unconfirmed), "unconfirmed" },
        LabelCase { "paid", EnumValue(OrderStatus::paid), "paid" },
        LabelCase { "refunded", EnumValue(OrderStatus::refunded), "refunded" }),
    testing_support::rowName);

// A number of 0 stands for an order without a number. With no status given, the order keeps its
// default orderStatus, which the message must treat as unknown.
Order orderNumbered(qint64 number, std::optional<OrderStatus> status)
{
    Order order;
    order.id = QStringLiteral("c1");
    order.orderId = number;
    if (status) {
        order.orderStatus = EnumValue(*status);
    }
    return order;
}

struct MessageCase
{
    const char *name;
    CartReplacedOutcome outcome;
    std::optional<QString> errorText;
    // Without a value the message function gets a null pointer, the case of an order that could
    // not be read.
    std::optional<Order> order;
    const char *message;
};

void PrintTo(const MessageCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReplacedMessage : public ::testing::TestWithParam<MessageCase>
{
};

// The pointer refers to the order inside the test parameter, which outlives the call, so nothing
// is copied.
TEST_P(ReplacedMessage, IsAFullSentence)
{
    const MessageCase &row = GetParam();
    EXPECT_EQ(cart_replaced::message(row.outcome, row.errorText, row.order ? &*row.order : nullptr),
        QString::fromUtf8(row.message));
}

// The closed rows take the sentence apart. Number 41 with onTheWay gives "Order #41 is already on
// the way"; number 0 drops "#41"; no status changes the wording to "has already been completed";
// no order at all does both. For a failed refetch the error text is added as a last sentence, and
// without one the message must end cleanly, with no trailing space.
INSTANTIATE_TEST_SUITE_P(Table, ReplacedMessage,
    ::testing::Values(
        MessageCase { "reloaded", CartReplacedOutcome::reloaded, std::nullopt, std::nullopt,
            "This order was changed on another till, so your last change was not saved. It has "
            "been reloaded, please try again." },
        MessageCase { "closed_with_number_and_label", CartReplacedOutcome::closed, std::nullopt,
            orderNumbered(41, OrderStatus::onTheWay),
            "Order #41 is already on the way on another till and can no longer be edited here. "
            "It has been closed on this screen." },
        MessageCase { "closed_without_a_number", CartReplacedOutcome::closed, std::nullopt,
            orderNumbered(0, OrderStatus::paid),
            "Order is already paid on another till and can no longer be edited here. It has "
            "been closed on this screen." },
        MessageCase { "closed_without_a_status", CartReplacedOutcome::closed, std::nullopt,
            orderNumbered(41, std::nullopt),
            "Order #41 has already been completed on another till and can no longer be edited "
            "here. It has been closed on this screen." },
        MessageCase { "closed_unread", CartReplacedOutcome::closed, std::nullopt, std::nullopt,
            "Order has already been completed on another till and can no longer be edited here. "
            "It has been closed on this screen." },
        MessageCase { "refetch_failed_with_text", CartReplacedOutcome::refetchFailed,
            QStringLiteral("No connection."), std::nullopt,
            "This order was changed on another till, so your last change was not saved. "
            "Reloading it failed, please try again. No connection." },
        MessageCase { "refetch_failed_without_text", CartReplacedOutcome::refetchFailed,
            std::nullopt, std::nullopt,
            "This order was changed on another till, so your last change was not saved. "
            "Reloading it failed, please try again." },
        MessageCase { "stale", CartReplacedOutcome::ignoredStale, std::nullopt, std::nullopt,
            "This order was changed on another till, so your last change was not saved." }),
    testing_support::rowName);

// The type stays optional so that a row can hold an address with no type, which must count as
// usable but not as home.
Address addressOf(
    const char *id, std::optional<QString> type, const char *line1, const char *postCode)
{
    Address a;
    a.id = QString::fromUtf8(id);
    a.addrType = std::move(type);
    a.line1 = QString::fromUtf8(line1);
    a.postCode = QString::fromUtf8(postCode);
    return a;
}

struct DeliveryCase
{
    const char *name;
    QList<Address> addresses;
    const char *chosen; // the id of the address taken; "" when none is
};

void PrintTo(const DeliveryCase &row, std::ostream *out)
{
    *out << row.name;
}

class DeliveryAddress : public ::testing::TestWithParam<DeliveryCase>
{
};

TEST_P(DeliveryAddress, IsTheFirstUsableHomeElseTheFirstUsable)
{
    Customer customer;
    customer.addresses = GetParam().addresses;
    const std::optional<Address> chosen = cart_context::deliveryAddress(customer);
    // No choice is turned into an empty string, so one comparison covers both outcomes. It works
    // because each address in the table has an id that is not empty.
    EXPECT_EQ(chosen ? chosen->id.value_or(QString()) : QString(), GetParam().chosen);
}

// Built once with the optional type that addressOf takes, so the rows can pass either these or
// std::nullopt.
const std::optional<QString> kHome = QStringLiteral("home");
const std::optional<QString> kWork = QStringLiteral("work");

// The home address "b" wins although "a" is usable and comes first. Without a home, "a" fails on
// its empty line, so "b" is taken before the equally usable "c". A home whose postcode is only
// spaces loses to a complete work address. In the last row "a" lacks a first line and "b" a
// postcode, so nothing is chosen.
INSTANTIATE_TEST_SUITE_P(Table, DeliveryAddress,
    ::testing::Values(DeliveryCase { "none", {}, "" },
        DeliveryCase { "home_after_another",
            { addressOf("a", kWork, "1 Mill Lane", "LS1"), addressOf("b", kHome, "2 Park", "LS2") },
            "b" },
        DeliveryCase { "first_usable_without_home",
            { addressOf("a", kWork, "", "LS1"), addressOf("b", std::nullopt, "2 Park", "LS2"),
                addressOf("c", kWork, "3 Lane", "LS3") },
            "b" },
        DeliveryCase { "home_without_postcode_is_skipped",
            { addressOf("a", kHome, "1 Mill Lane", "  "), addressOf("b", kWork, "2 Park", "LS2") },
            "b" },
        DeliveryCase { "blank_lines_only",
            { addressOf("a", kHome, " ", "LS1"), addressOf("b", kWork, "2 Park", "") }, "" }),
    testing_support::rowName);

} // namespace
