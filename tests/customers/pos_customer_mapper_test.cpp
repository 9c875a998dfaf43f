/*
 * Checks, mostly through tables of rows, the functions that turn customer, order, address and
 * delivery zone records into the short texts of the customer panel. Each table row holds a name,
 * the input and the expected text, and one parameterised test body runs the function under test
 * for every row. Small helpers build the records, keeping an absent value apart from a blank one,
 * since the rows test both. The currency sign is passed in by the tests, and no state carries over
 * from one row to the next.
 */
#include "shared/components/customer/model/pos_customer_mapper.h"

#include "server/dto/address.h"
#include "server/dto/customer.h"
#include "server/dto/order.h"

#include "customer_test_text.h"
#include "row_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using customer_tests::tx;

// A null pointer gives an absent value, while an empty string gives a value that is present but
// blank. The tables use both, because the mapper has to treat them alike in the text it writes.
std::optional<QString> opt(const char *s)
{
    return s ? std::optional<QString>(tx(s)) : std::nullopt;
}

const QString kPound = tx("£");

struct TermRow
{
    const char *name;
    const char *term;
    bool tooShort;
};

// GoogleTest finds this overload through the row's namespace and uses it in failure messages.
// Without it a row would be printed as raw bytes.
void PrintTo(const TermRow &row, std::ostream *os)
{
    *os << row.name;
}

class SearchTermTest : public ::testing::TestWithParam<TermRow>
{
};

TEST_P(SearchTermTest, DecidesWhetherASearchMayBeSent)
{
    EXPECT_EQ(posCustomerSearchTermTooShort(tx(GetParam().term)), GetParam().tooShort);
}

// The rows fit one rule: a term may be sent if it has at least one unaccented letter or at least
// six digits. "+44 7700" has the digits 4, 4, 7, 7, 0, 0, so six, and passes; "07-70-0" has five
// once the dashes are ignored and does not. Accented letters count as neither, so "éè 12345" still
// has only five digits to show and is too short.
INSTANTIATE_TEST_SUITE_P(Table, SearchTermTest,
    ::testing::Values(TermRow { "empty", "", true }, TermRow { "spaces only", "  \t ", true },
        TermRow { "two letters", "ab", false }, TermRow { "one letter", " a ", false },
        TermRow { "five digits", "12345", true }, TermRow { "six digits", "123456", false },
        TermRow { "international prefix with six digits", "+44 7700", false },
        TermRow { "five digits with dashes", "07-70-0", true },
        TermRow { "one accented letter", "é", true },
        TermRow { "accented letters and five digits", "éè 12345", true },
        TermRow { "ampersand and hash", "&#", true },
        TermRow { "postcode with space", "ls1 4", false }),
    testing_support::rowName);

// The change of wording sits between 49 and 50. Above that the number given is still printed, as
// 73 shows, with a plus sign because there may be more.
TEST(PosCustomerMapperTest, ResultsTitleSaysWhenToKeepTyping)
{
    EXPECT_EQ(posCustomerResultsTitle(0), tx("0 matches"));
    EXPECT_EQ(posCustomerResultsTitle(1), tx("1 match"));
    EXPECT_EQ(posCustomerResultsTitle(49), tx("49 matches"));
    EXPECT_EQ(posCustomerResultsTitle(50), tx("50+ matches · keep typing to narrow"));
    EXPECT_EQ(posCustomerResultsTitle(73), tx("73+ matches · keep typing to narrow"));
}

// Pass nullptr for a part the record lacks and a blank string for one that is present but empty.
Address address(const char *line1, const char *line2, const char *city, const char *postCode)
{
    Address a;
    a.line1 = opt(line1);
    a.line2 = opt(line2);
    a.city = opt(city);
    a.postCode = opt(postCode);
    return a;
}

// The customer is given as a function, so each record is built inside the test that uses it.
struct MatchRow
{
    const char *name;
    std::function<Customer()> customer;
    const char *title;
    const char *subtitle;
};

void PrintTo(const MatchRow &row, std::ostream *os)
{
    *os << row.name;
}

class CustomerMatchTest : public ::testing::TestWithParam<MatchRow>
{
};

TEST_P(CustomerMatchTest, NamesTheCustomerAndOneWayToReachThem)
{
    const PosCustomerMatch m = posCustomerMatch(GetParam().customer());
    EXPECT_EQ(m.title, tx(GetParam().title));
    EXPECT_EQ(m.subtitle, tx(GetParam().subtitle));
}

// The first row shows the order of choice: the mobile is taken although a home number exists, only
// the first of two addresses is used, and its city is left out, which gives "07700 90 · 1 High
// Street, AB1 2CD".
INSTANTIATE_TEST_SUITE_P(Table, CustomerMatchTest,
    ::testing::Values(MatchRow { "mobile and first address",
                          [] {
                              Customer c;
                              c.firstName = tx("Ann");
                              c.lastName = tx("Smith");
                              c.mobile = tx("07700 90");
                              c.home = tx("0113 496");
                              c.addresses = QList<Address> { address("1 High Street", nullptr,
                                                                 "Leeds", "AB1 2CD"),
                                  address("2 Low Rd", nullptr, nullptr, "M1 1AE") };
                              return c;
                          },
                          "Ann Smith", "07700 90 · 1 High Street, AB1 2CD" },
        MatchRow { "blank mobile falls back to home",
            [] {
                Customer c;
                c.firstName = tx("Zoë");
                // A mobile of spaces only counts as no number, so the home number is used.
                c.mobile = tx("  ");
                c.home = tx("0113 496");
                return c;
            },
            "Zoë", "0113 496" },
        MatchRow { "other number last",
            [] {
                Customer c;
                c.companyName = tx("Mill & Co");
                // Home is present but empty here, and the choice must still move on to the other
                // number. With no personal name the company name becomes the title.
                c.home = tx("");
                c.other = tx("020 7946");
                return c;
            },
            "Mill & Co", "020 7946" },
        MatchRow { "no numbers and no addresses",
            [] {
                Customer c;
                c.firstName = tx("Ann");
                c.addresses = QList<Address> {};
                return c;
            },
            "Ann", "" },
        MatchRow { "address with only a postcode",
            [] {
                Customer c;
                // The blank first line is dropped together with its comma. A customer without any
                // name is titled "Unknown".
                c.addresses = QList<Address> { address(" ", nullptr, nullptr, "LS1 4AP") };
                return c;
            },
            "Unknown", "LS1 4AP" },
        MatchRow { "blank first address gives nothing",
            [] {
                Customer c;
                c.mobile = tx("07700 90");
                // Only the first address is looked at. Its parts are all blank or absent, so the
                // subtitle is the number alone, with no separator, even though the second address
                // could be shown.
                c.addresses = QList<Address> { address(nullptr, nullptr, nullptr, " "),
                    address("2 Low Rd", nullptr, nullptr, "M1 1AE") };
                return c;
            },
            "Unknown", "07700 90" }),
    testing_support::rowName);

// The two counts are separate inputs: lifetimeCount is used when present, orders stands in for it,
// and with neither the figure is 0. The money and loyalty inputs are texts, and nullptr means
// absent.
struct StatsRow
{
    const char *name;
    std::optional<qint64> lifetimeCount;
    std::optional<qint64> orders;
    const char *lifetime;
    const char *average;
    const char *loyalty;
    PosCustomerStats expected;
};

void PrintTo(const StatsRow &row, std::ostream *os)
{
    *os << row.name;
}

class CustomerStatsTest : public ::testing::TestWithParam<StatsRow>
{
};

TEST_P(CustomerStatsTest, WritesTheFigures)
{
    const StatsRow &r = GetParam();
    Customer c;
    c.lifetimeOrdersCount = r.lifetimeCount;
    c.orders = r.orders;
    c.lifetimeOrdersValue = opt(r.lifetime);
    c.lifetimeOrdersAverage = opt(r.average);
    c.loyaltyPoints = opt(r.loyalty);
    EXPECT_EQ(posCustomerStats(c, kPound), r.expected);
}

// Money text is trimmed and written with two decimals, so "12.5" gives £12.50 and " 7.5 " gives
// £7.50. Text that is absent or can't be read as an amount gives £0.00; that includes "nan" and
// "1,234.50", whose comma is not stripped. A negative amount keeps its sign after the currency
// sign, as in £-3.00. Loyalty points are passed on trimmed, and a blank value becomes absent
// rather than 0.
INSTANTIATE_TEST_SUITE_P(Table, CustomerStatsTest,
    ::testing::Values(StatsRow { "lifetime count wins", 12, 3, "12.5", "1.04", " 120 ",
                          { tx("12"), tx("£12.50"), tx("£1.04"), tx("120") } },
        StatsRow { "count from orders", std::nullopt, 3, "1234", "-3", nullptr,
            { tx("3"), tx("£1234.00"), tx("£-3.00"), std::nullopt } },
        StatsRow { "nothing known", std::nullopt, std::nullopt, nullptr, nullptr, "  ",
            { tx("0"), tx("£0.00"), tx("£0.00"), std::nullopt } },
        StatsRow { "unreadable money", 1, std::nullopt, "twelve", "nan", "",
            { tx("1"), tx("£0.00"), tx("£0.00"), std::nullopt } },
        StatsRow { "money with a comma is unreadable", 1, std::nullopt, "1,234.50", " 7.5 ",
            nullptr, { tx("1"), tx("£0.00"), tx("£7.50"), std::nullopt } }),
    testing_support::rowName);

Order orderAt(QDateTime createdAt)
{
    Order o;
    o.createdAt = std::move(createdAt);
    return o;
}

TEST(PosCustomerMapperTest, LastOrderTagIsTheLocalDay)
{
    Customer c;
    EXPECT_FALSE(posCustomerLastOrderTag(c).has_value());
    // A QDateTime built from a date and time alone is in local time. At 23:30 a shift of half an
    // hour forward would already give 8 Mar, so the tag has to use the local day without
    // conversion.
    c.lastOrder = std::make_shared<Order>(orderAt(QDateTime(QDate(2025, 3, 7), QTime(23, 30))));
    EXPECT_EQ(posCustomerLastOrderTag(c), tx("7 Mar"));
    // The customer has an order but no name, so the summary falls back to the same "Unknown" as
    // the match title.
    EXPECT_EQ(posCustomerSearchSummary(c), tx("Showing Unknown"));
}

struct HistoryRowCase
{
    const char *name;
    std::function<Order()> order;
    PosCustomerHistoryRow expected;
};

void PrintTo(const HistoryRowCase &row, std::ostream *os)
{
    *os << row.name;
}

class HistoryRowTest : public ::testing::TestWithParam<HistoryRowCase>
{
};

TEST_P(HistoryRowTest, FillsEachColumn)
{
    EXPECT_EQ(posCustomerHistoryRow(GetParam().order(), kPound), GetParam().expected);
}

// The area is set only when one is given, so a null area leaves the table without one instead of
// with a blank name.
Table table(const char *name, const char *area)
{
    Table tb;
    tb.name = tx(name);
    if (area) {
        TableArea a;
        a.name = tx(area);
        tb.tableArea = a;
    }
    return tb;
}

// All history rows share this moment, so their date column is the same and the differences lie in
// the other three columns.
const QDateTime kMarch7 = QDateTime(QDate(2025, 3, 7), QTime(9, 5));

INSTANTIATE_TEST_SUITE_P(Table, HistoryRowTest,
    ::testing::Values(
        HistoryRowCase { "delivery with status name",
            [] {
                Order o = orderAt(kMarch7);
                o.orderType = EnumValue<OrderType>(OrderType::delivery);
                // The status carries its own name, and that text wins over the enum value, which
                // is pending here.
                o.currentStatus = OrderStatusButton { OrderStatus::pending, tx("On its way"), {} };
                o.total = 23.4;
                return o;
            },
            { tx("7 Mar 2025"), tx("Delivery"), tx("On its way"), tx("£23.40") } },
        HistoryRowCase { "table order with area",
            [] {
                Order o = orderAt(kMarch7);
                o.orderType = EnumValue<OrderType>(OrderType::tableOrder);
                o.table = table("12", "Patio");
                // Without a name the status column falls back to the enum value's own word. No
                // total is set either, which is written as £0.00.
                o.currentStatus = OrderStatusButton { OrderStatus::pending, std::nullopt, {} };
                return o;
            },
            { tx("7 Mar 2025"), tx("Table Patio12"), tx("pending"), tx("£0.00") } },
        HistoryRowCase { "table order without area",
            [] {
                Order o = orderAt(kMarch7);
                o.orderType = EnumValue<OrderType>(OrderType::tableOrder);
                // No area and no current status: the type is "Table 12" and the status column is
                // empty.
                o.table = table("12", nullptr);
                return o;
            },
            { tx("7 Mar 2025"), tx("Table 12"), tx(""), tx("£0.00") } },
        HistoryRowCase { "eat in with a table gives the table alone",
            [] {
                Order o = orderAt(kMarch7);
                o.orderType = EnumValue<OrderType>(OrderType::eatIn);
                // For an eat-in order the table stands alone as "Bar4", without the word "Table"
                // that a table order puts in front.
                o.table = table("4", "Bar");
                return o;
            },
            { tx("7 Mar 2025"), tx("Bar4"), tx(""), tx("£0.00") } },
        HistoryRowCase { "eat in without a table",
            [] {
                Order o = orderAt(kMarch7);
                // With no table to name, an eat-in order leaves the type column empty; the words
                // "eat in" are not written.
                o.orderType = EnumValue<OrderType>(OrderType::eatIn);
                o.total = -2.5;
                return o;
            },
            { tx("7 Mar 2025"), tx(""), tx(""), tx("£-2.50") } },
        HistoryRowCase { "take away",
            [] {
                Order o = orderAt(kMarch7);
                o.orderType = EnumValue<OrderType>(OrderType::takeAway);
                return o;
            },
            { tx("7 Mar 2025"), tx("Take away"), tx(""), tx("£0.00") } }),
    testing_support::rowName);

TEST(PosCustomerMapperTest, AddressLineLeavesOutBlankParts)
{
    EXPECT_EQ(posCustomerAddressLine(address("Flat 2", "1 High Street", "Leeds", "LS1 1AA")),
        tx("Flat 2, 1 High Street, Leeds, LS1 1AA"));
    // A part of spaces only must vanish with its comma, and an address with no parts at all must
    // give an empty text.
    EXPECT_EQ(posCustomerAddressLine(address("1 High Street", " ", "Leeds", "LS1 1AA")),
        tx("1 High Street, Leeds, LS1 1AA"));
    EXPECT_EQ(posCustomerAddressLine(address(nullptr, nullptr, nullptr, nullptr)), tx(""));
}

// A charge of 0.0 is a known charge and is written out, while an absent one leaves that half of
// the text off.
struct ZoneRow
{
    const char *name;
    const char *zoneName;
    std::optional<double> charge;
    const char *text;
};

void PrintTo(const ZoneRow &row, std::ostream *os)
{
    *os << row.name;
}

class ZoneTextTest : public ::testing::TestWithParam<ZoneRow>
{
};

TEST_P(ZoneTextTest, NamesTheZoneAndItsCharge)
{
    ZipDeliveryCharge zone;
    zone.name = opt(GetParam().zoneName);
    zone.charge = GetParam().charge;
    EXPECT_EQ(posCustomerZoneText(zone, kPound), tx(GetParam().text));
}

// The word "zone" is added only when the trimmed name does not already start with it in any letter
// case: "B" gives "Delivery zone B" and "ZONE 4" stays "Delivery ZONE 4". The test is on the first
// letters, not on a whole word, so "Zoned area" gets nothing added. A blank or absent name gives
// "Delivery available", followed by the charge if there is one.
INSTANTIATE_TEST_SUITE_P(Table, ZoneTextTest,
    ::testing::Values(
        ZoneRow { "letter name", "B", 2.5, "Delivery zone B · £2.50 delivery charge" },
        ZoneRow { "named zone", "Zone B", std::nullopt, "Delivery Zone B" },
        ZoneRow { "lower case with spaces", "  zone 4 ", std::nullopt, "Delivery zone 4" },
        ZoneRow { "upper case", "ZONE 4", std::nullopt, "Delivery ZONE 4" },
        ZoneRow { "word starting with zone", "Zoned area", std::nullopt, "Delivery Zoned area" },
        ZoneRow { "plain name", "North", std::nullopt, "Delivery zone North" },
        ZoneRow {
            "no name free delivery", nullptr, 0.0, "Delivery available · £0.00 delivery charge" },
        ZoneRow { "blank name without charge", "  ", std::nullopt, "Delivery available" }),
    testing_support::rowName);

} // namespace
