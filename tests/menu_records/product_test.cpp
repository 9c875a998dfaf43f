/*
 * Checks how products and categories are read from server answers. Two tests read whole fixtures
 * and compare the fields, including those built from included resources such as category,
 * attributes and tags. The others are tables for the values that may arrive in several forms:
 * price, the new flag and the new-until date. Throughout, the tests tell apart a value that is
 * missing, one that is empty and one that makes the read fail.
 */
#include "menu_fixtures.h"

#include "server/dto/category.h"
#include "server/dto/product.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace menu_test;

namespace {

// Reads the main resources in document order. The included ones are passed along because a product
// holds only references to its category, attributes and tags.
QList<Product> readProducts(const ServerDocument &doc)
{
    QList<Product> out;
    for (const Resource &r : doc.resources()) {
        out.append(Product::fromJson(r, doc.included()));
    }
    return out;
}

// Expected instants are given in UTC so that they do not depend on the time zone of the machine
// running the tests.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

} // namespace

TEST(ProductReading, ReadsTheCategoryAnswer)
{
    const ServerDocument doc = fixtureDocument("category_products.json");
    const QList<Product> products = readProducts(doc);
    ASSERT_EQ(products.size(), 3);

    const Product &p = products[0];
    EXPECT_EQ(p.id, "p1");
    EXPECT_EQ(p.productId, 101);
    EXPECT_EQ(p.name, "Margherita");
    // Colours are held with the alpha byte on top, and it is FF here although the text gives only
    // the six colour digits.
    EXPECT_EQ(p.bgBtnColour, 0xFFFF5722u);
    EXPECT_EQ(p.frBtnColour, 0xFFFFFFFFu) << "only the six digits after # count";
    EXPECT_EQ(p.description, "Tomato and mozzarella");
    EXPECT_DOUBLE_EQ(p.price, 9.5);
    EXPECT_EQ(p.prodType, ProductType::productWithAttributes);
    EXPECT_TRUE(p.optionValues);
    ASSERT_TRUE(p.image);
    EXPECT_EQ(p.image->url, "https://img.example/m.png");
    ASSERT_TRUE(p.image->thumb);
    EXPECT_EQ(p.image->thumb->url, "https://img.example/m_t.png");
    EXPECT_FALSE(p.image->large);
    EXPECT_EQ(p.featureRank, 3);
    EXPECT_EQ(p.featureReason, "Best seller");
    EXPECT_EQ(p.isNew, true);
    EXPECT_EQ(p.newUntil, QDate(2025, 3, 9));
    EXPECT_TRUE(p.snoozed);
    ASSERT_TRUE(p.snoozedUntil);
    // Checked apart from the value, because QDateTime compares instants: the line below would also
    // pass for a time left in UTC.
    EXPECT_EQ(p.snoozedUntil->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(*p.snoozedUntil, utc(2025, 3, 10, 14, 0));

    ASSERT_TRUE(p.category);
    EXPECT_EQ(p.category->id, "c1");
    EXPECT_EQ(p.category->name, "Pizzas");
    EXPECT_EQ(p.category->friendlyId, "pizzas");
    EXPECT_TRUE(p.category->splitProduct);
    EXPECT_EQ(p.category->splitProductsCharge, 1.5);
    EXPECT_EQ(p.category->displayType, "grid");

    // The reference missing from the index is skipped; the others keep their order.
    ASSERT_TRUE(p.productAttributes);
    ASSERT_EQ(p.productAttributes->size(), 2);
    const ProductAttribute &small = p.productAttributes->at(0);
    const ProductAttribute &large = p.productAttributes->at(1);
    EXPECT_EQ(small.id, "pa1");
    EXPECT_EQ(small.name, "Small");
    EXPECT_DOUBLE_EQ(small.price, 9.5);
    EXPECT_EQ(small.productId, 101);
    EXPECT_FALSE(small.ignoreSplit);
    EXPECT_TRUE(small.optionValues);
    EXPECT_FALSE(small.snoozed);
    EXPECT_FALSE(small.snoozedUntil);
    EXPECT_EQ(large.name, "Large");
    EXPECT_DOUBLE_EQ(large.price, 13.0);
    EXPECT_EQ(large.productId, 101) << "a product id text with spaces still reads";
    EXPECT_TRUE(large.ignoreSplit);
    EXPECT_TRUE(large.snoozed);
    ASSERT_TRUE(large.snoozedUntil);
    EXPECT_EQ(large.snoozedUntil->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(*large.snoozedUntil, utc(2025, 3, 10, 13, 0));

    ASSERT_TRUE(p.tags);
    ASSERT_EQ(p.tags->size(), 2);
    EXPECT_EQ(p.tags->at(0).name, "Vegetarian");
    EXPECT_EQ(p.tags->at(0).code, "V");
    EXPECT_FALSE(p.tags->at(0).allergen);
    // Keeps only the tags marked as allergens, so of the two tags just t2 is left.
    const QList<Tag> allergens = p.allergens();
    ASSERT_EQ(allergens.size(), 1);
    EXPECT_EQ(allergens[0].id, "t2");
    EXPECT_EQ(allergens[0].code, std::nullopt);

    // Bare product: an integer price, default colours, nothing related, lenient flags.
    const Product &cola = products[1];
    EXPECT_DOUBLE_EQ(cola.price, 12.0);
    EXPECT_EQ(cola.bgBtnColour, 0xFF2196F3u);
    EXPECT_EQ(cola.frBtnColour, 0xFF000000u);
    EXPECT_EQ(cola.prodType, ProductType::other);
    EXPECT_FALSE(cola.description);
    EXPECT_FALSE(cola.image);
    EXPECT_FALSE(cola.category);
    EXPECT_FALSE(cola.productAttributes) << "no data means no list";
    EXPECT_FALSE(cola.tags) << "an empty tag list means no tags";
    EXPECT_TRUE(cola.allergens().isEmpty());
    EXPECT_EQ(cola.isNew, false);
    EXPECT_FALSE(cola.snoozed) << "only the boolean true snoozes";
    EXPECT_FALSE(cola.featureRank);

    // References that are all missing from the index give empty lists, not none.
    const Product &bread = products[2];
    EXPECT_DOUBLE_EQ(bread.price, 3.25);
    EXPECT_EQ(bread.prodType, ProductType::regularProduct);
    EXPECT_FALSE(bread.category);
    // The opposite of the cola above: this product does have references, so the list exists and is
    // empty. Code that uses these lists must handle both states.
    ASSERT_TRUE(bread.productAttributes);
    EXPECT_TRUE(bread.productAttributes->isEmpty());
    ASSERT_TRUE(bread.tags);
    EXPECT_TRUE(bread.tags->isEmpty());
    EXPECT_FALSE(bread.newUntil);
    EXPECT_FALSE(bread.isNew);
    EXPECT_EQ(bread.featureRank, 2) << "a real feature rank is truncated";
}

TEST(ProductReading, PriceKinds)
{
    // A price may be a number or a text, with spaces around it allowed, but the text must use a
    // decimal point: "12,50" fails instead of being read as 12. There is no fallback price, so
    // null or a boolean makes the whole product fail to read.
    const struct
    {
        const char *price;
        std::optional<double> expected; // none: the read fails
    } cases[] = {
        { R"("12.50")", 12.5 },
        { "12", 12.0 },
        { "12.75", 12.75 },
        { R"("  4.5 ")", 4.5 },
        { R"("12,50")", std::nullopt },
        { R"("abc")", std::nullopt },
        { "true", std::nullopt },
        { "null", std::nullopt },
    };
    // Parsed once and left untouched; each row works on a changed copy, so the rows do not build
    // on each other.
    const Json base = fixtureJson("category_products.json");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.price);
        const ServerDocument doc
            = documentOf(changed(base, { { "/data/0/attributes/price", c.price } }));
        const Resource r = doc.resources()[0];
        if (c.expected) {
            EXPECT_DOUBLE_EQ(Product::fromJson(r, doc.included()).price, *c.expected);
        } else {
            // A JsonReadError is expected by type, so another kind of exception would not pass.
            EXPECT_THROW(Product::fromJson(r, doc.included()), JsonReadError);
        }
    }
}

// There are three outcomes, and "unknown" is kept apart from false. Numbers are true unless zero,
// so -0.5 is true. Texts are trimmed and compared without regard to case, so " TRUE " is true and
// a blank text is false, but an unlisted word such as "yes" gives no value, as do lists and
// objects.
TEST(ProductReading, IsNewRule)
{
    const struct
    {
        const char *value; // nullptr: key missing
        std::optional<bool> expected;
    } cases[] = {
        { nullptr, std::nullopt },
        { "null", std::nullopt },
        { "true", true },
        { "false", false },
        { "0", false },
        { "0.0", false },
        { "2", true },
        { "-0.5", true },
        { R"(" TRUE ")", true },
        { R"("1")", true },
        { R"("False")", false },
        { R"("0")", false },
        { R"("")", false },
        { R"("  ")", false },
        { R"("yes")", std::nullopt },
        { "[1]", std::nullopt },
        { "{}", std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "missing");
        const QByteArray json = c.value ? QByteArray(R"({"is_new": )") + c.value + "}" : "{}";
        const ParsedJson parsed = ParsedJson::parse(json);
        EXPECT_EQ(Product::parseIsNew(parsed.root()["is_new"]), c.expected);
    }
}

// Sets the process's time zone for one test, so a conversion through local time would show.
class ScopedTimeZone
{
public:
    // The old value is saved in the member initialisers, before the variable is overwritten.
    // tzset() is needed because the C library keeps its own copy of the zone and would go on using
    // it. The change affects the whole process, not just the calling thread.
    explicit ScopedTimeZone(const char *tz)
        : m_old(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    // Runs on every way out of the test, so a failed check does not leave later tests in the wrong
    // zone.
    ~ScopedTimeZone()
    {
        if (m_had) {
            qputenv("TZ", m_old);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray m_old;
    // Needed because qgetenv gives an empty array both for an unset and for an empty TZ. Unset
    // must be restored as unset, since an empty TZ has a meaning of its own.
    bool m_had;
};

TEST(ProductReading, NewUntilKeepsTheWrittenCalendarDate)
{
    const ScopedTimeZone zone("Pacific/Kiritimati"); // UTC+14: 23:30 UTC is already the 10th there
    // The rows catch a shift in either direction. The first would become 10 March if turned into
    // local time. The one without an offset, 01:00 on the 9th, would become 11:00 on the 8th if
    // taken as local and turned into UTC. The number 20250309 is not a text, so it gives no date
    // even though its digits look like one.
    const struct
    {
        const char *value;
        std::optional<QDate> expected;
    } cases[] = {
        { R"("2025-03-09T23:30:00Z")", QDate(2025, 3, 9) },
        { R"("2025-03-09T23:30:00.000+00:00")", QDate(2025, 3, 9) },
        { R"("2025-03-09")", QDate(2025, 3, 9) },
        { R"("2025-03-09T01:00:00")", QDate(2025, 3, 9) },
        { R"("9 March")", std::nullopt },
        { "20250309", std::nullopt },
        { "null", std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const ParsedJson parsed = ParsedJson::parse(QByteArray(R"({"v": )") + c.value + "}");
        EXPECT_EQ(Product::parseNewUntil(parsed.root()["v"]), c.expected);
    }
    EXPECT_EQ(Product::formatNewUntil(QDate(2025, 3, 9)), "2025-03-09");
    // The year is padded to four digits, so 812 is written as 0812.
    EXPECT_EQ(Product::formatNewUntil(QDate(812, 1, 2)), "0812-01-02");
    EXPECT_EQ(Product::formatNewUntil(std::nullopt), std::nullopt);
}

TEST(CategoryReading, ReadsTheCategoriesAnswer)
{
    const ServerDocument doc = fixtureDocument("categories.json");
    const QList<Resource> resources = doc.resources();
    ASSERT_EQ(resources.size(), 2);

    const Category full = Category::fromJson(resources[0]);
    EXPECT_EQ(full.id, "c1");
    EXPECT_EQ(full.name, "Pizzas");
    EXPECT_EQ(full.friendlyId, "pizzas");
    EXPECT_EQ(full.description, "Stone baked");
    EXPECT_EQ(full.bgBtnColour, 0xFF00FF00u);
    EXPECT_EQ(full.frBtnColour, 0xFF123456u);
    EXPECT_TRUE(full.splitProduct);
    EXPECT_EQ(full.splitProductsCharge, 1.0);
    EXPECT_EQ(full.displayType, "grid");
    ASSERT_TRUE(full.image);
    ASSERT_TRUE(full.image->onlineSm);
    // An image size that is present without a url is kept as an object with no url, unlike thumb
    // on the next line, which does not exist at all. Testing only for the object is therefore not
    // enough before using its url.
    EXPECT_EQ(full.image->onlineSm->url, std::nullopt);
    EXPECT_FALSE(full.image->thumb);

    const Category bare = Category::fromJson(resources[1]);
    EXPECT_EQ(bare.name, "Drinks");
    EXPECT_FALSE(bare.splitProduct);
    EXPECT_EQ(bare.splitProductsCharge, std::nullopt) << "a charge that is no number is none";
    // The same default colours as for a product that names none.
    EXPECT_EQ(bare.bgBtnColour, 0xFF2196F3u);
    EXPECT_EQ(bare.frBtnColour, 0xFF000000u);
    EXPECT_FALSE(bare.description);
    EXPECT_FALSE(bare.image);
    EXPECT_FALSE(bare.displayType);
}
