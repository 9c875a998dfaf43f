/*
 * Table-driven checks of the pure text rules behind the order panel: the source label, the clear
 * question and whether delivery is offered. Each suite pairs a case struct with one parameterised
 * test, and the name field labels the row in the test output. Nothing here needs a window, a
 * server or an event loop.
 */
#include "shared/components/order_details/model/order_details_texts.h"

#include "server/dto/store.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace {

using namespace order_details_texts;

struct SourceLabelCase
{
    const char *name;
    std::optional<QString> sourceName;
    std::optional<QString> code;
    const char *expected;
};

class SourceLabel : public ::testing::TestWithParam<SourceLabelCase>
{
};

// A name is trimmed first, so " Website " gives "Website" and a name of blanks falls through to
// the code. The code "pho" is shown as "Phone", the same text as when neither is known.
TEST_P(SourceLabel, NameThenCodeThenPhone)
{
    const SourceLabelCase &c = GetParam();
    EXPECT_EQ(orderSourceLabel(c.sourceName, c.code), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, SourceLabel,
    ::testing::Values(SourceLabelCase { "trimmed_name", QStringLiteral(" Website "),
                          QStringLiteral("web"), "Website" },
        SourceLabelCase {
            "blank_name_falls_to_code", QStringLiteral("   "), QStringLiteral("web"), "web" },
        SourceLabelCase { "phone_code", std::nullopt, QStringLiteral("pho"), "Phone" },
        SourceLabelCase { "nothing", std::nullopt, std::nullopt, "Phone" }),
    testing_support::rowName);

struct ClearCase
{
    const char *name;
    int items;
    const char *customer;
    const char *expected;
};

class ClearText : public ::testing::TestWithParam<ClearCase>
{
};

// An empty customer name drops the customer from the sentence, and the wording follows the count:
// one item "will be removed" without the plural s.
TEST_P(ClearText, NamesItemsAndTheCustomer)
{
    const ClearCase &c = GetParam();
    EXPECT_EQ(clearBody(c.items, QString::fromUtf8(c.customer)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ClearText,
    ::testing::Values(ClearCase { "three_and_customer", 3, "Ann Lee",
                          "3 items and the customer will be removed. This can't be undone." },
        ClearCase { "one_item", 1, "", "1 item will be removed. This can't be undone." },
        ClearCase { "two_items", 2, "", "2 items will be removed. This can't be undone." }),
    testing_support::rowName);

struct DeliveryCase
{
    const char *name;
    bool hasStore;
    // Unset means the store did not say, which must be treated as delivery being offered; only an
    // explicit false refuses it.
    std::optional<bool> offers;
    std::optional<bool> paused;
    bool available;
    std::optional<QString> reason;
};

class Delivery : public ::testing::TestWithParam<DeliveryCase>
{
};

TEST_P(Delivery, OfferedUnlessTheStoreSaysOtherwise)
{
    const DeliveryCase &c = GetParam();
    Store store;
    store.offersDelivery = c.offers;
    store.deliveryTempDisabled = c.paused;
    // With hasStore false the function gets a null pointer, and the values set on the local store
    // play no part.
    const DeliveryAvailability a = deliveryAvailability(c.hasStore ? &store : nullptr);
    EXPECT_EQ(a.available, c.available);
    EXPECT_EQ(a.reason, c.reason);
}

// The no_store row carries values that would refuse delivery, yet expects it to be available,
// which proves they are not consulted. When a store neither offers delivery nor has it running,
// the "does not offer" reason wins over the paused one.
INSTANTIATE_TEST_SUITE_P(Table, Delivery,
    ::testing::Values(DeliveryCase { "no_store", false, false, true, true, std::nullopt },
        DeliveryCase { "store_says_nothing", true, std::nullopt, std::nullopt, true, std::nullopt },
        DeliveryCase { "not_offered", true, false, std::nullopt, false,
            QStringLiteral("This store does not offer delivery") },
        DeliveryCase { "not_offered_and_paused", true, false, true, false,
            QStringLiteral("This store does not offer delivery") },
        DeliveryCase {
            "paused", true, true, true, false, QStringLiteral("Delivery paused — Busy") }),
    testing_support::rowName);

} // namespace
