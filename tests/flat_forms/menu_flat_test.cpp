/*
 * Checks the flat forms of product, deal, category and tag on their own, apart from the cart line
 * that carries them. The tests write a sample, often change or erase a key, and read the result
 * back through text. They pin down what a missing key turns into, where an empty list differs from
 * none, how times change zone, and which wrongly typed flags are tolerated. The category is also
 * read through the server's resource reader, so its flat keys have to suit both readers.
 */
#include "flat_fixtures.h"

#include "server/json/server_document.h"

using namespace flat_test;

namespace {

Product readProduct(const Json &json)
{
    return readText(json, Product::fromInlineJson);
}

} // namespace

TEST(FlatProduct, DefaultColoursWriteAsHexAndReadBack)
{
    Product product;
    product.id = QStringLiteral("p");
    product.name = QStringLiteral("Tea");
    Json written = product.toInlineJson();
    // The opaque top byte is left out: the text has six lower-case hex digits.
    EXPECT_EQ(written["bg_btn_colour"], "#2196f3");
    EXPECT_EQ(written["fr_btn_colour"], "#000000");
    const Product back = readProduct(written);
    EXPECT_EQ(back.bgBtnColour, defaultButtonBlue);
    EXPECT_EQ(back.frBtnColour, defaultButtonBlack);

    written["bg_btn_colour"] = "#123abc";
    written.erase("fr_btn_colour");
    // A six-digit colour gets FF as its top byte, so #123abc becomes 0xFF123ABC. The erased key
    // falls back to its own default, black for this one and blue for the other.
    const Product changed = readProduct(written);
    EXPECT_EQ(changed.bgBtnColour, 0xFF123ABCu);
    EXPECT_EQ(changed.frBtnColour, defaultButtonBlack);
    written.erase("bg_btn_colour");
    EXPECT_EQ(readProduct(written).bgBtnColour, defaultButtonBlue);
}

TEST(FlatProduct, TagListsKeepEmptyApartFromNone)
{
    Product product = sampleProduct();
    // Set but empty, which must be written as [], in contrast to the reset list below, which must
    // be written as null.
    product.tags = QList<Tag>();
    product.productAttributes.reset();
    const Json written = product.toInlineJson();
    EXPECT_EQ(written["tags"], Json::array());
    EXPECT_TRUE(written["product_attributes"].is_null());
    const Product back = readProduct(written);
    // An assertion that stops the test, since the next line dereferences the optional.
    ASSERT_TRUE(back.tags);
    EXPECT_TRUE(back.tags->isEmpty());
    EXPECT_FALSE(back.productAttributes);

    product.tags.reset();
    EXPECT_TRUE(product.toInlineJson()["tags"].is_null());
    EXPECT_FALSE(readProduct(product.toInlineJson()).tags);
}

TEST(FlatProduct, NewUntilAndIsNew)
{
    const Json written = sampleProduct().toInlineJson();
    EXPECT_EQ(written["new_until"], "2025-03-09");
    EXPECT_EQ(readProduct(written).newUntil, QDate(2025, 3, 9));

    Json textFlag = written;
    // This flag accepts the text "1" as true, whereas `snoozed` reads the text "true" as false.
    textFlag["is_new"] = "1";
    EXPECT_EQ(readProduct(textFlag).isNew, true);
}

TEST(FlatProduct, SnoozedUntilTravelsAsUtcAndComesBackLocal)
{
    // Has to match the time used in sampleProduct for both the product and its attribute.
    const QDateTime twoPm(QDate(2025, 3, 9), QTime(14, 0), Qt::LocalTime);
    const Json written = sampleProduct().toInlineJson();
    // Computed from the machine's own zone so the test passes anywhere: one hour ahead of UTC,
    // 14:00 is expected as 2025-03-09T13:00:00.000Z.
    const QString expected
        = twoPm.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    EXPECT_EQ(written["snoozed_until"], expected.toStdString());
    EXPECT_EQ(written["product_attributes"][0]["snoozed_until"], expected.toStdString());

    const Product back = readProduct(written);
    // On a machine running in UTC the clock time would match even without a conversion, so the
    // zone kind is checked as well.
    EXPECT_EQ(back.snoozedUntil->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(back.snoozedUntil->time(), QTime(14, 0));
    EXPECT_EQ(back.productAttributes->at(0).snoozedUntil->time(), QTime(14, 0));

    // Only the boolean true snoozes.
    Json textSnooze = written;
    textSnooze["snoozed"] = "true";
    EXPECT_FALSE(readProduct(textSnooze).snoozed);
}

TEST(FlatDeal, WritesTheImageButDoesNotReadItBack)
{
    // value() throws if the sample ever loses its deal, rather than reading an empty optional.
    Deal deal = sampleCartLine().deal.value();
    const Json written = deal.toInlineJson();
    EXPECT_EQ(keysOf(written),
        (std::vector<std::string> { "id", "name", "description", "image", "code",
            "split_products_charge", "category_id" }));
    EXPECT_EQ(written["image"], sampleImage().toJson());
    const Deal back = readText(written, Deal::fromInlineJson);
    EXPECT_FALSE(back.image);
    EXPECT_EQ(back.name, deal.name);
    EXPECT_EQ(back.categoryId, QStringLiteral("9"));

    Json numericCategory = written;
    // The id may arrive as a number and is kept as text, so 9 and "9" give the same deal.
    numericCategory["category_id"] = 9;
    // A deal without a name still reads, with an empty name; a product without one makes the cart
    // line throw.
    numericCategory.erase("name");
    const Deal numeric = readText(numericCategory, Deal::fromInlineJson);
    EXPECT_EQ(numeric.categoryId, QStringLiteral("9"));
    EXPECT_EQ(numeric.name, QString());
}

TEST(FlatCategory, StoredAsResourceReadsBackThroughTheServerReader)
{
    const Category category = sampleCategory();
    // The server's shape: id and type at the top, with the flat form placed under "attributes".
    Json resource = Json::object();
    resource["id"] = "cat-1";
    resource["type"] = "category";
    resource["attributes"] = category.toInlineJson();
    // Kept in a local so the document is still alive while the Resource made from its root is
    // read.
    const ParsedJson parsed = ParsedJson::parse(dumpJson(resource));
    const Category back = Category::fromJson(Resource(parsed.root()));

    // Compared field by field, so a failure names the field that was lost.
    EXPECT_EQ(back.id, category.id);
    EXPECT_EQ(back.name, category.name);
    EXPECT_EQ(back.friendlyId, category.friendlyId);
    EXPECT_EQ(back.description, category.description);
    EXPECT_EQ(back.image, category.image);
    EXPECT_EQ(back.bgBtnColour, category.bgBtnColour);
    EXPECT_EQ(back.frBtnColour, category.frBtnColour);
    EXPECT_EQ(back.splitProduct, category.splitProduct);
    EXPECT_EQ(back.splitProductsCharge, category.splitProductsCharge);
    EXPECT_EQ(back.displayType, category.displayType);

    // And through its own flat reader, a missing split flag is false.
    Json flat = category.toInlineJson();
    flat.erase("split_product");
    EXPECT_FALSE(readText(flat, Category::fromInlineJson).splitProduct);
}

TEST(FlatTag, ReadsWhatTheTagWriterWrites)
{
    const Tag tag = sampleProduct().tags->at(0);
    const Tag back = readText(tag.toJson(), Tag::fromInlineJson);
    // Comparing the rewritten JSON covers whatever keys the tag writer produces.
    EXPECT_EQ(back.toJson(), tag.toJson());
    Json noAllergen = tag.toJson();
    noAllergen.erase("allergen");
    EXPECT_FALSE(readText(noAllergen, Tag::fromInlineJson).allergen);
    // A missing flag means false, but text in its place is an error; the tag reader is stricter
    // here than the product reader is with its flags.
    noAllergen["allergen"] = "yes";
    EXPECT_THROW(readText(noAllergen, Tag::fromInlineJson), JsonTypeError);
}
