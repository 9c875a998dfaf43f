/*
 * Checks how order source records and status tabs are decoded from JSON, and how the order hub's
 * filter criteria are copied and turned into chips. Decoding tests start from a valid document or
 * a short literal, vary a value, and compare either the field read or the kind of failure with the
 * record and key it names. Filter tests go from the shared empty criteria through Changes and
 * copyWith, then call a chip's onRemove to get a further criteria. No test depends on another
 * having run.
 */
#include "order_fixtures.h"
#include "server/dto/order_filter_criteria.h"
#include "server/dto/order_source.h"
#include "server/dto/order_status_filter.h"
#include "server/json/parsed_json.h"

#include <gtest/gtest.h>

using namespace order_fixtures;
using Changes = OrderFilterCriteria::Changes;

namespace {

TEST(OrderSourceTest, ReadsTheChannelAndItsSetting)
{
    const OrderSource s = readData<OrderSource>(pageDocumentOf("order_source", "os-1"));
    EXPECT_EQ(s.id, QStringLiteral("os-1"));
    EXPECT_EQ(s.name, QStringLiteral("Web shop"));
    EXPECT_EQ(s.code, QStringLiteral("web"));
    EXPECT_EQ(s.color, 0xFF1E88E5u);
    ASSERT_TRUE(s.orderSourceSetting);
    // The comparison is on exact bytes, so key order and the absence of spaces count as well as
    // the values.
    EXPECT_EQ(dumpJson(s.orderSourceSetting->toJson()),
        QByteArray(R"({"id":"oss-1","type":"order_source_setting",)"
                   R"("attributes":{"default":true,"credit_payments":false}})"));

    // Each call edits a fresh copy of the document, so changes do not add up from one check to the
    // next. Edits are JSON text: "\"blue\"" is a string and "1" is a number.
    const auto read = [](std::vector<Change> changes) {
        return readData<OrderSource>(changed(pageDocumentOf("order_source", "os-1"), changes));
    };
    // Relationships are optional for a source, whereas an order without them fails to read.
    EXPECT_EQ(read({ { "/data/relationships", nullptr } }).orderSourceSetting.has_value(), false);
    // An id that matches no included record gives no setting instead of a failure.
    EXPECT_EQ(read({ { "/data/relationships/order_source_setting/data/id", "\"oss-x\"" } })
                  .orderSourceSetting.has_value(),
        false);
    EXPECT_EQ(read({ { "/data/attributes/color", nullptr } }).color, std::nullopt);

    expectFailure(
        [&] {
            read({ { "/data/attributes/code", nullptr } });
        },
        Failure::type, "order_source: \"code\"");
    // The value is a string, as expected, but not a readable colour, so the failure is format and
    // not type. A missing colour, as above, is accepted.
    expectFailure(
        [&] {
            read({ { "/data/attributes/color", "\"blue\"" } });
        },
        Failure::format, "order_source: \"color\"");
    expectFailure(
        [&] {
            read({ { "/data/attributes/icon", "1" } });
        },
        Failure::type, "order_source: \"icon\"");
    // The setting may be absent, but a broken one fails the whole source, and the message names
    // the nested record. The path goes by position, so it depends on the setting staying third in
    // "included".
    expectFailure(
        [&] {
            read({ { "/included/2/attributes/default", "\"yes\"" } });
        },
        Failure::type, "order_source_setting: \"default\"");
    expectFailure([&] { read({ { "/data/type", "\"source\"" } }); }, Failure::invalidType);
}

OrderStatusFilter readTab(const char *json)
{
    // The parsed document ends with this function, so the returned tab must not refer into it.
    const ParsedJson parsed = ParsedJson::parse(QByteArray(json));
    return OrderStatusFilter::fromJson(Resource(parsed.root()));
}

TEST(OrderStatusFilterTest, TabsReadTheirIdInAnyCase)
{
    const OrderStatusFilter tab = readTab(
        R"({"id": "Ready", "type": "order_status_filter", "attributes": {"name": "Ready", "count": 4}})");
    EXPECT_EQ(tab.id, OrderStatusFilterId::ready);
    EXPECT_EQ(tab.name, QStringLiteral("Ready"));
    EXPECT_EQ(tab.count, 4);
    // An unknown tab id is a failure, unlike an unknown order code, which is kept with its order.
    expectFailure(
        [] {
            readTab(R"({"id": "late", "type": "order_status_filter",
                        "attributes": {"name": "Late", "count": 1}})");
        },
        Failure::type, "order_status_filter: \"id\"");
    expectFailure(
        [] {
            readTab(
                R"({"id": "ready", "type": "order_status_filter", "attributes": {"name": "R"}})");
        },
        Failure::type, "order_status_filter: \"count\"");
    // Name and count are missing too, yet the failure is invalidType: the type is checked before
    // the attributes.
    expectFailure([] { readTab(R"({"id": "ready", "type": "tab", "attributes": {}})"); },
        Failure::invalidType);
}

// ---- the order hub's filter ---------------------------------------------------------------------

TEST(OrderFilterCriteriaTest, CopyWithReplacesOnlyTheGivenSets)
{
    const OrderFilterCriteria base = OrderFilterCriteria::empty().copyWith(
        Changes()
            .withOrderTypes(OrderedSet<OrderType> { OrderType::delivery })
            .withPaymentStatuses(OrderedSet<PaymentStatus> { PaymentStatus::paid }));
    EXPECT_TRUE(base.hasActiveFilters());
    EXPECT_FALSE(OrderFilterCriteria::empty().hasActiveFilters());

    // None keeps a set; an empty set clears it.
    EXPECT_EQ(base.copyWith(Changes().withOrderTypes(std::nullopt)).orderTypes, base.orderTypes);
    EXPECT_TRUE(
        base.copyWith(Changes().withOrderTypes(OrderedSet<OrderType>())).orderTypes.isEmpty());
    EXPECT_EQ(base.copyWith(Changes()).paymentStatuses, base.paymentStatuses);

    // Platform codes alone are enough to make the filter active.
    const OrderFilterCriteria platformsOnly = OrderFilterCriteria::empty().copyWith(
        Changes().withWebOrderSourceCodes(OrderedSet<QString> { QStringLiteral("ubereats") }));
    EXPECT_TRUE(platformsOnly.hasActiveFilters());
    // The shared empty criteria is never changed by copying.
    EXPECT_FALSE(OrderFilterCriteria::empty().hasActiveFilters());
}

TEST(OrderFilterCriteriaTest, ChipsInOrderAndWhatRemovingOneGives)
{
    const OrderFilterCriteria criteria = OrderFilterCriteria::empty().copyWith(
        Changes()
            .withOrderTypes(OrderedSet<OrderType> { OrderType::delivery, OrderType::eatIn })
            .withOrderSourceCodes(
                OrderedSet<QString> { QStringLiteral("phone"), QStringLiteral("web") })
            .withWebOrderSourceCodes(
                OrderedSet<QString> { QStringLiteral("ubereats"), QStringLiteral("deliveroo") })
            .withPaymentStatuses(OrderedSet<PaymentStatus> {
                PaymentStatus::paid, PaymentStatus::partiallyRefunded }));
    // "phone" has no entry here, so its chip falls back to the code itself.
    const QHash<QString, QString> names { { QStringLiteral("web"), QStringLiteral("Web shop") } };

    const QList<FilterChip> chips = criteria.getActiveFilterChips(names);
    QStringList labels;
    for (const FilterChip &chip : chips) {
        labels.append(chip.label);
    }
    // Eight chosen values give seven chips, because both platform codes share "Delivery
    // Platforms". Groups come as order types, sources, platforms, payment statuses, and values
    // keep their added order within a group. The indexes used below rely on this.
    EXPECT_EQ(labels,
        QStringList({ "Delivery", "Eat In", "phone", "Web shop", "Delivery Platforms", "Paid",
            "Partially Refunded" }));

    const OrderFilterCriteria withoutEatIn = chips[1].onRemove();
    EXPECT_EQ(withoutEatIn.orderTypes, OrderedSet<OrderType> { OrderType::delivery });
    EXPECT_EQ(withoutEatIn.orderSourceCodes, criteria.orderSourceCodes);
    // Removing the shared platform chip clears both codes at once.
    EXPECT_EQ(chips[4].onRemove().webOrderSourceCodes.size(), 0);
    EXPECT_EQ(chips[4].onRemove().paymentStatuses, criteria.paymentStatuses);
    EXPECT_EQ(
        chips[3].onRemove().orderSourceCodes, OrderedSet<QString> { QStringLiteral("phone") });
    EXPECT_EQ(
        chips[6].onRemove().paymentStatuses, OrderedSet<PaymentStatus> { PaymentStatus::paid });
    // The chips' criteria is unchanged.
    EXPECT_EQ(criteria.orderTypes.size(), 2);

    // With a single type set, the chip at index 0 must be that type's.
    const auto label = [](OrderType type) {
        return OrderFilterCriteria::empty()
            .copyWith(Changes().withOrderTypes(OrderedSet<OrderType> { type }))
            .getActiveFilterChips({})
            .at(0)
            .label;
    };
    EXPECT_EQ(label(OrderType::tableOrder), QStringLiteral("Table Order"));
    EXPECT_EQ(label(OrderType::collection), QStringLiteral("Collection"));
    EXPECT_EQ(label(OrderType::takeAway), QStringLiteral("Take Away"));
    EXPECT_TRUE(OrderFilterCriteria::empty().getActiveFilterChips({}).isEmpty());
}

TEST(OrderFilterCriteriaTest, SetsKeepFirstAddedOrderWithoutDuplicates)
{
    OrderedSet<QString> set { QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b") };
    EXPECT_EQ(set.members(), QList<QString>({ QStringLiteral("b"), QStringLiteral("a") }));
    // insert returns false for a member already present, and remove returns true when it took one
    // out.
    EXPECT_FALSE(set.insert(QStringLiteral("a")));
    EXPECT_TRUE(set.remove(QStringLiteral("b")));
    EXPECT_EQ(set.members(), QList<QString>({ QStringLiteral("a") }));
}

} // namespace
