/*
 * Pins the JSON that image data and tags are written as, the codes of the product types, and the
 * reading of upsell data. The writing tests compare dumped text or Json values, and images are
 * also parsed back to show that nothing is lost on the way. The upsell test reads its records out
 * of a shared fixture.
 */
#include "menu_fixtures.h"

#include "server/dto/enums/product_type.h"
#include "server/dto/image_data.h"
#include "server/dto/tag.h"
#include "server/dto/upsell.h"

using namespace menu_test;

namespace {

// Goes through the dumped text instead of handing the Json straight back, so a value that is
// dumped or parsed wrongly shows up too.
ImageData readBack(const ImageData &image)
{
    const ParsedJson parsed = ParsedJson::parse(dumpJson(image.toJson()));
    return ImageData::fromJson(parsed.root());
}

} // namespace

TEST(ImageDataWriting, WritesAllKeysInOrderAndReadsBackEqual)
{
    ImageData full;
    full.url = QStringLiteral("https://img.example/a.png");
    full.thumb = ImageDataItem { QStringLiteral("t") };
    full.mediumPlus = ImageDataItem { QStringLiteral("mp") };
    full.large = ImageDataItem { QStringLiteral("l") };
    full.largePlus = ImageDataItem { QStringLiteral("lp") };
    full.mobileApp100 = ImageDataItem { QStringLiteral("m100") };
    full.fullHd = ImageDataItem { QStringLiteral("hd") };
    full.online = ImageDataItem { QStringLiteral("o") };
    full.onlineSm = ImageDataItem { QStringLiteral("osm") };
    // An item that is present but has no url is written as {"url":null}, an absent item as plain
    // null. Reading has to keep the two apart for the comparison below to hold.
    full.onlineMobile = ImageDataItem { std::nullopt };

    ImageData partial;
    partial.large = ImageDataItem { QStringLiteral("https://img.example/l.png") };

    for (const ImageData &image : { full, partial, ImageData {} }) {
        EXPECT_EQ(readBack(image), image);
    }

    // Comparing the text pins the key order as well, and shows that absent items are written as
    // null, not left out.
    EXPECT_EQ(dumpJson(partial.toJson()),
        R"({"url":null,"thumb":null,"medium_plus":null,"large":{"url":"https://img.example/l.png"},)"
        R"("large_plus":null,"mobile_app_100":null,"full_hd":null,"online":null,"online_sm":null,)"
        R"("online_mobile":null})");
    EXPECT_EQ(dumpJson(ImageDataItem {}.toJson()), R"({"url":null})");
}

TEST(TagWriting, WritesTheFlatForm)
{
    Tag tag;
    tag.id = QStringLiteral("t2");
    tag.name = QStringLiteral("Gluten");
    tag.allergen = true;
    EXPECT_EQ(dumpJson(tag.toJson()),
        R"({"id":"t2","name":"Gluten","allergen":true,"code":null,"image":null})");
    tag.code = QStringLiteral("G");
    // The image has to exist before its url can be set through the arrow.
    tag.image = ImageData {};
    tag.image->url = QStringLiteral("u");
    const Json written = tag.toJson();
    EXPECT_EQ(written["code"], "G");
    EXPECT_EQ(written["image"], ImageData(*tag.image).toJson());
}

TEST(ProductTypeCodes, DecodeEncodeAndName)
{
    // Codes match by exact case: "Regular_Product" is not in the table, so it ends as other, just
    // like an absent code.
    const struct
    {
        std::optional<QString> code;
        ProductType type;
        const char *written;
        const char *text;
    } cases[] = {
        { QStringLiteral("regular_product"), ProductType::regularProduct, "regular_product",
            "ProductType.regularProduct" },
        { QStringLiteral("product_w_attrs"), ProductType::productWithAttributes, "product_w_attrs",
            "ProductType.productWithAttributes" },
        { QStringLiteral("Regular_Product"), ProductType::other, "other", "ProductType.other" },
        { std::nullopt, ProductType::other, "other", "ProductType.other" },
    };
    for (const auto &c : cases) {
        // As the product reader decodes it: anything outside the table is `other`.
        EXPECT_EQ(EnumCodec<ProductType>::fromCode(c.code).value_or(ProductType::other), c.type);
        // Encoding starts from the type, so an unknown code is not restored: "Regular_Product"
        // decodes to other and is written as "other".
        EXPECT_EQ(EnumCodec<ProductType>::toCode(c.type), QLatin1String(c.written));
        EXPECT_EQ(EnumCodec<ProductType>::text(c.type), QLatin1String(c.text));
    }
}

TEST(UpsellReading, ReadsTheCartAnswersUpsellData)
{
    const ServerDocument doc = fixtureDocument("upsell.json");
    // The suggestion is itself the first included record, and it gets the whole included index to
    // look up what it refers to.
    const UpsellSuggestion suggestion
        = UpsellSuggestion::fromJson(Resource(doc.root()["included"].at(0)), doc.included());
    EXPECT_EQ(suggestion.position, 2);
    // These two reads are checked for not throwing; their values are not compared.
    EXPECT_NO_THROW(UpsellPlatformConfig::fromJson(doc.meta()["upsell_platform_config"]));
    EXPECT_NO_THROW(UpsellUpgrade::fromJson(doc.root()["upsell_upgrades"].at(0)));
}
