/*
 * Checks how a deal and its lines are read from a server answer. The tests start from deal.json,
 * either as it is or with single values replaced by JSON pointer, and parse it into a document.
 * The deal comes from the document's main resource, while its lines are found by following the
 * deal_lines references into the included resources. Much of the checking is about references:
 * repeated, missing or circular ones must neither fail the read nor change the order of what
 * remains.
 */
#include "menu_fixtures.h"

#include "server/dto/deal.h"
#include "server/dto/deal_line.h"
#include "server/json/json_errors.h"

using namespace menu_test;

namespace {

// Hands each reference to DealLine::fromJson together with the included resources, where the
// line's own data is looked up. The lines keep the order of the references.
QList<DealLine> readLines(const ServerDocument &doc)
{
    QList<DealLine> lines;
    for (const JsonValue ref : doc.data()["relationships"]["deal_lines"]["data"].elements()) {
        lines.append(DealLine::fromJson(ref, doc.included()));
    }
    return lines;
}

QStringList productIds(const DealLine &line)
{
    QStringList ids;
    for (const Product &p : line.products) {
        ids.append(p.id);
    }
    return ids;
}

} // namespace

TEST(DealReading, ReadsTheDealAnswer)
{
    const ServerDocument doc = fixtureDocument("deal.json");
    const Deal deal = Deal::fromJson(doc.resource());
    EXPECT_EQ(deal.id, "d1");
    EXPECT_EQ(deal.name, "Family deal");
    EXPECT_EQ(deal.description, "Two pizzas and a drink");
    EXPECT_FALSE(deal.image);
    EXPECT_EQ(deal.code, "half_half");
    EXPECT_EQ(deal.splitProductsCharge, 2.0);
    EXPECT_EQ(deal.categoryId, "12") << "an integer category id is kept as its text";
}

TEST(DealReading, CategoryIdTakesTheTextFormOfAnyValue)
{
    const struct
    {
        // JSON text placed at the pointer, so a string needs its own quotes: "12" is the number
        // 12, while the cat-7 row is a text. A nullptr takes the key out, which must read the same
        // as null, as no category id.
        const char *value;
        std::optional<QString> expected;
    } cases[] = {
        { "12", QStringLiteral("12") },
        { R"("cat-7")", QStringLiteral("cat-7") },
        { "7.5", QStringLiteral("7.5") },
        { "true", QStringLiteral("true") },
        { "null", std::nullopt },
        { nullptr, std::nullopt },
    };
    const Json base = fixtureJson("deal.json");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        const ServerDocument doc
            = documentOf(changed(base, { { "/data/attributes/category_id", c.value } }));
        EXPECT_EQ(Deal::fromJson(doc.resource()).categoryId, c.expected);
    }
}

TEST(DealLineReading, ReadsLinesWithDistinctProductsInFirstSeenOrder)
{
    const ServerDocument doc = fixtureDocument("deal.json");
    const QList<DealLine> lines = readLines(doc);
    // A line without usable products is still a line: dl2 is kept with an empty list.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].id, "dl1");
    EXPECT_EQ(lines[0].name, "Pizza");
    // dlp3 repeats 201 (as a text this time), dlp4 names a product that is not included and dlp5
    // has no product id: one product each, in the order first met.
    EXPECT_EQ(productIds(lines[0]), (QStringList { "201", "202" }));
    EXPECT_EQ(lines[0].products[0].name, "Pepperoni");
    EXPECT_DOUBLE_EQ(lines[0].products[1].price, 11.0);
    EXPECT_EQ(lines[1].id, "dl2");
    EXPECT_EQ(lines[1].name, "") << "a null name reads as empty";
    EXPECT_TRUE(lines[1].products.isEmpty());
}

TEST(DealLineReading, DuplicateKeepsThePlaceWhereItFirstAppeared)
{
    // 202 first, then 201, then 202 again.
    const ServerDocument doc = documentOf(changed(fixtureJson("deal.json"),
        {
            { "/included/2/attributes/product_id", R"("202")" },
            { "/included/3/attributes/product_id", "201" },
            { "/included/4/attributes/product_id", "202" },
        }));
    // With ids 202, 201, 202 the repeat is dropped and 202 stays in front; keeping the last
    // occurrence instead would give 201, 202. The first 202 is a text and the second a number, so
    // the two forms must count as the same product.
    EXPECT_EQ(productIds(readLines(doc)[0]), (QStringList { "202", "201" }));
}

TEST(DealLineReading, CyclicProductDoesNotLoop)
{
    // A product whose category points back at the deal line that is being read: the line counts
    // as not included there, so the product simply has no category.
    const ServerDocument doc = documentOf(changed(fixtureJson("deal.json"),
        {
            { "/included/7/relationships/category",
                R"({"data": {"type": "deal_line", "id": "dl1"}})" },
        }));
    const QList<DealLine> lines = readLines(doc);
    // Both products are still there: the circular reference costs the first one its category, not
    // its place in the line.
    ASSERT_EQ(lines[0].products.size(), 2);
    EXPECT_FALSE(lines[0].products[0].category);
}
