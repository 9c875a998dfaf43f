/*
 * Tests the menu search field: the delayed and cancellable search behind it, the colour of a tile,
 * the text of a result row and the headline over the results. The MenuSearch tests pass in a
 * search function and a 1 ms delay, then follow the changed signal, which comes once when a search
 * starts and again when its answer is taken. HeldSearch keeps answers back until the test releases
 * them, which makes the order of answers controllable. The other tests are tables over plain
 * functions.
 */
#include "shared/header/menu_search.h"
#include "utils/completion_signal.h"

#include "await.h"
#include "row_name.h"

#include <QCoroSignal>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A search whose answers the test releases one query at a time.
struct HeldSearch
{
    // A gate is made when its query is first asked and is kept after release, so asking the same
    // text again is answered at once.
    std::map<QString, std::unique_ptr<CompletionSignal>> gates;
    QStringList asked;
    int held = 0; // searches waiting for their release

    MenuSearch::Search function()
    {
        // The coroutine reaches this through the closure, also after it resumes, so both the
        // function object and the HeldSearch must outlive a waiting call. The tests declare the
        // HeldSearch before the MenuSearch, so it is destroyed last.
        return [this](QString query) -> QCoro::Task<QList<QVariantMap>> {
            asked << query;
            auto &gate = gates[query];
            if (!gate) {
                gate = std::make_unique<CompletionSignal>();
            }
            CompletionSignal *released = gate.get();
            // A signal that has already fired would not wake a later co_await, so a finished gate
            // is passed without waiting.
            if (!released->finished()) {
                ++held;
                co_await qCoro(released, &CompletionSignal::done);
                // Drops before the answer is returned, so a test can wait on the count to learn
                // that the call has resumed.
                --held;
            }
            // The row carries the query as its id, which tells a test whose answer is being shown.
            co_return QList<QVariantMap> { QVariantMap {
                { QStringLiteral("id"), query }, { QStringLiteral("name"), query } } };
        };
    }
    // Valid only once the query has been asked: at() throws std::out_of_range for a text without a
    // gate.
    void release(const QString &query) { gates.at(query)->finish(); }
};

TEST(MenuSearch, QuickTypingMakesOneSearchWithTheLastText)
{
    HeldSearch held;
    MenuSearch search(held.function(), 1ms);
    QSignalSpy changed(&search, &MenuSearch::changed);
    // No event loop turn lies between the three calls, so the delay cannot run out for the shorter
    // texts.
    search.setQuery(QStringLiteral("p"));
    search.setQuery(QStringLiteral("pe"));
    search.setQuery(QStringLiteral("pep "));
    // The first signal announces the start of the search, the second below its answer.
    ASSERT_TRUE(testing_support::waitForSignal(changed, 2000ms));
    EXPECT_EQ(held.asked, QStringList { QStringLiteral("pep") }) << "trimmed, once";
    EXPECT_TRUE(search.searching());
    held.release(QStringLiteral("pep"));
    ASSERT_TRUE(testing_support::waitForSignal(changed, 2000ms));
    EXPECT_FALSE(search.searching());
    ASSERT_EQ(search.results().size(), 1);
}

TEST(MenuSearch, DeletedTextClearsWithoutSearching)
{
    HeldSearch held;
    MenuSearch search(held.function(), 1ms);
    QSignalSpy changed(&search, &MenuSearch::changed);
    search.setQuery(QStringLiteral("pep"));
    // Emptying the text before the delay has run out must also call off the search already
    // scheduled for "pep".
    search.setQuery(QString());
    ASSERT_TRUE(testing_support::waitForSignal(changed, 2000ms));
    EXPECT_TRUE(held.asked.isEmpty());
    EXPECT_TRUE(search.results().isEmpty());
    EXPECT_FALSE(search.searching());
}

// The fault this guards: a slow answer for an older text replacing the results of the text the
// field now holds.
TEST(MenuSearch, LateAnswerForAnOlderTextIsDropped)
{
    HeldSearch held;
    MenuSearch search(held.function(), 1ms);
    QSignalSpy changed(&search, &MenuSearch::changed);
    search.setQuery(QStringLiteral("pep"));
    ASSERT_TRUE(testing_support::waitForSignal(changed, 2000ms)); // "pep" asked
    search.setQuery(QStringLiteral("pepsi"));
    ASSERT_TRUE(testing_support::waitForSignal(changed, 2000ms)); // "pepsi" asked
    // Both searches are now in flight, which is what lets the answers arrive in the wrong order.
    ASSERT_EQ(held.asked, (QStringList { QStringLiteral("pep"), QStringLiteral("pepsi") }));

    held.release(QStringLiteral("pepsi"));
    ASSERT_TRUE(testing_support::waitForSignal(changed, 2000ms));
    ASSERT_EQ(search.results().size(), 1);
    EXPECT_EQ(search.results().front().value(QStringLiteral("id")), QStringLiteral("pepsi"));

    // Forgets the signals seen so far, so that the count below covers the late answer alone.
    changed.clear();
    held.release(QStringLiteral("pep"));
    // Its answer has reached the search, which took it in the same turn.
    ASSERT_TRUE(testing_support::waitUntil([&] { return held.held == 0; }));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(search.results().front().value(QStringLiteral("id")), QStringLiteral("pepsi"));
}

TEST(MenuSearch, FailedSearchGivesNoResults)
{
    MenuSearch search(
        [](QString) -> QCoro::Task<QList<QVariantMap>> {
            // The co_return after the throw is not reached, but it makes the lambda a coroutine:
            // the exception is then stored in the task and surfaces when awaited, not at the call.
            throw std::runtime_error("index gone");
            co_return {};
        },
        1ms);
    QSignalSpy changed(&search, &MenuSearch::changed);
    search.setQuery(QStringLiteral("pep"));
    ASSERT_TRUE(testing_support::waitForSignal(changed, 2000ms));
    // The signal just seen may be the start of the search or already its end, so a second one is
    // awaited only while the search still runs.
    if (search.searching()) {
        ASSERT_TRUE(testing_support::waitForSignal(changed, 2000ms));
    }
    EXPECT_FALSE(search.searching());
    EXPECT_TRUE(search.results().isEmpty());
}

struct ColourCase
{
    const char *name;
    std::optional<QString> text;
    std::optional<QRgb> colour;
};
// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const ColourCase &c, std::ostream *os)
{
    *os << c.name;
}

class TileColour : public ::testing::TestWithParam<ColourCase>
{
};

TEST_P(TileColour, ReadsOnlyWholeHexColours)
{
    const auto colour = menuTileColour(GetParam().text);
    // Stops on a mismatch, so the expected colour is dereferenced below only when there is one.
    ASSERT_EQ(colour.has_value(), GetParam().colour.has_value());
    if (colour) {
        EXPECT_EQ(colour->rgba(), *GetParam().colour);
    }
}

// Six digits get full alpha, so ff0000 becomes 0xFFFF0000. Eight digits are read with alpha first:
// 80102030 has alpha 80. White counts as no colour in both forms.
INSTANTIATE_TEST_SUITE_P(Table, TileColour,
    ::testing::Values(ColourCase { "hash red", QStringLiteral("#ff0000"), 0xFFFF0000u },
        ColourCase { "bare with alpha", QStringLiteral("80102030"), 0x80102030u },
        ColourCase { "white", QStringLiteral("FFFFFF"), std::nullopt },
        ColourCase { "white with alpha", QStringLiteral("#FFFFFFFF"), std::nullopt },
        ColourCase { "five digits", QStringLiteral("12345"), std::nullopt },
        ColourCase { "not hex", QStringLiteral("#GGGGGG"), std::nullopt },
        ColourCase { "absent", std::nullopt, std::nullopt }),
    testing_support::rowName);

struct RowCase
{
    const char *name;
    QVariantMap result;
    const char *title;
    std::optional<QString> subtitle;
    std::optional<QString> price;
    const char *productId;
};
void PrintTo(const RowCase &c, std::ostream *os)
{
    *os << c.name;
}

class SearchRow : public ::testing::TestWithParam<RowCase>
{
};

TEST_P(SearchRow, ReadsTheProduct)
{
    // The currency sign is passed in by the caller and ends up in front of the amount.
    const MenuSearchRow row = menuSearchRow(GetParam().result, QStringLiteral("£"));
    EXPECT_EQ(row.title, QString::fromUtf8(GetParam().title));
    EXPECT_EQ(row.subtitle, GetParam().subtitle);
    EXPECT_EQ(row.price, GetParam().price);
    EXPECT_EQ(row.productId, QString::fromUtf8(GetParam().productId));
}

// Builds the nested form of a result: the attributes sit under their own key, while id and
// category stay beside them.
QVariantMap product(QVariantMap attributes, QVariantMap outer = {})
{
    outer.insert(QStringLiteral("attributes"), attributes);
    return outer;
}

// Exactly at the length limit: 80 characters are shown whole, and with one more the first 80 are
// kept and an ellipsis is added.
const QString k80 = QString(80, QLatin1Char('d'));

// A product_w_attrs price gets "from" in front, and a zero or unreadable price gives none. The
// price 2.675 is stored as a double slightly below that value, so plain two-decimal formatting
// would give 2.67; counted as 267.5 pence it rounds to 268.
INSTANTIATE_TEST_SUITE_P(Table, SearchRow,
    ::testing::Values(RowCase { "options price",
                          product({ { "name", " Pizza " }, { "price", "7.5" },
                                      { "prod_type", "product_w_attrs" } },
                              { { "id", "p1" }, { "category", "Mains" } }),
                          "Pizza", QStringLiteral("Mains"), QStringLiteral("from £7.50"), "p1" },
        RowCase { "zero price hidden", product({ { "name", "Water" }, { "price", "0.00" } }),
            "Water", std::nullopt, std::nullopt, "" },
        RowCase { "unreadable price hidden", product({ { "name", "Tea" }, { "price", "abc" } }),
            "Tea", std::nullopt, std::nullopt, "" },
        RowCase { "description of 80 whole", product({ { "description", k80 } }), "", k80,
            std::nullopt, "" },
        RowCase { "description of 81 cut",
            product({ { "description", k80 + QStringLiteral("x") } }), "",
            k80 + QStringLiteral("…"), std::nullopt, "" },
        RowCase { "flat result with product id",
            QVariantMap { { "name", "Chips" }, { "price", "2" }, { "productId", "p9" } }, "Chips",
            std::nullopt, QStringLiteral("£2.00"), "p9" },
        // The price is counted in whole pence as everywhere else: halves away from zero.
        RowCase { "half a penny rounds as money does",
            product({ { "name", "Fudge" }, { "price", "2.675" } }), "Fudge", std::nullopt,
            QStringLiteral("£2.68"), "" }),
    testing_support::rowName);

// The query is trimmed before it is quoted, and the singular is used for exactly one result.
TEST(SearchHeadline, CountsTheResults)
{
    EXPECT_EQ(
        menuSearchHeadline(0, QStringLiteral(" pep ")), QStringLiteral("No results for \"pep\""));
    EXPECT_EQ(menuSearchHeadline(1, QStringLiteral("pep")), QStringLiteral("1 result for \"pep\""));
    EXPECT_EQ(
        menuSearchHeadline(2, QStringLiteral("pep")), QStringLiteral("2 results for \"pep\""));
}

} // namespace
