// Menu records: built from server resources, stored as bytes, read back and rebuilt into
// resources that the server records' own readers accept.
#include "cache/menu_cache_records.h"
#include "cache/menu_record_codec.h"
#include "menu_fixture.h"
#include "server/dto/category.h"
#include "server/dto/product.h"
#include "server/json/json_errors.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace menu_fixture;

namespace {

// Parses the JSON into a resource and hands it to the record's own fromJson. The parsed resource
// is a local, so it stays alive for as long as fromJson reads from it. Trailing arguments go
// through as given (a position, or a category id and a position); leaving them out lets fromJson's
// defaults apply, as for the option below that is read without a position and gets 0.
template<class Record, class... Args> Record read(const Json &json, Args... args)
{
    const ParsedResource r(json);
    return Record::fromJson(r.resource(), args...);
}

// A fixed instant that ends in 456 milliseconds, so a stored form holding whole seconds could not
// give it back.
QDateTime someTime()
{
    return QDateTime::fromMSecsSinceEpoch(1'700'000'123'456);
}

// Sets 19 fields, the number that the count byte holds once this product is encoded. The id has to
// be the text of a whole number, because toApiFormat throws for other ids; tests that need a bad
// id overwrite it.
CachedProduct fullProduct()
{
    CachedProduct p;
    p.id = QStringLiteral("41");
    p.name = QStringLiteral("Margherita");
    p.nameReceipt = QStringLiteral("MARG");
    p.description = QStringLiteral("Tomato, mozzarella");
    p.prodType = QStringLiteral("pizza");
    p.bgBtnColour = QStringLiteral("#112233");
    p.frBtnColour = QStringLiteral("#445566");
    p.imageUrl = QStringLiteral("https://img.example/m.png");
    p.price = QStringLiteral("9.5");
    p.optionValues = true;
    p.categoryId = QStringLiteral("7");
    // The ids are deliberately out of sorted order, so a step that sorted them would change the
    // list. The rebuild test relies on this when it expects "t2" as the first tag.
    p.attributeIds = { QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2") };
    p.tagIds = { QStringLiteral("t2"), QStringLiteral("t1") };
    p.cachedAt = someTime();
    p.hasAttributes = true;
    p.hasOptions = true;
    p.position = 12;
    p.featureRank = 3;
    p.featureReason = QStringLiteral("popular");
    return p;
}

} // namespace

// --- Conversions -----------------------------------------------------------------------------

TEST(MenuRecordConversion, CategoryWithOnlyRequiredValuesTakesTheDefaults)
{
    // The position is the caller's argument, here 2, and not a value from the JSON.
    const auto c = read<CachedCategory>(category("5", "Pizzas"), 2);
    EXPECT_EQ(c.id, QStringLiteral("5"));
    EXPECT_EQ(c.friendlyId, QStringLiteral("f-5"));
    EXPECT_EQ(c.description, QString());
    EXPECT_FALSE(c.splitProducts);
    EXPECT_EQ(c.bgBtnColour, QStringLiteral("#ffffff"));
    EXPECT_EQ(c.frBtnColour, QStringLiteral("#000000"));
    // Absent optional values read as nullopt rather than as empty text, unlike the description
    // above.
    EXPECT_EQ(c.imageUrl, std::nullopt);
    EXPECT_EQ(c.displayType, std::nullopt);
    EXPECT_EQ(c.position, 2);
}

// Starts from a plain product and overwrites the values under test. The price goes in as the
// number 4.5 and comes out as the text "4.5", since the record keeps prices as text.
TEST(MenuRecordConversion, ProductReadsPricesIdsAndFlags)
{
    Json json = product("9", "Cola");
    json["id"] = 9; // a numeric id is kept as its text
    json["attributes"]["price"] = 4.5;
    json["attributes"]["option_values"] = true;
    json["attributes"]["image"] = Json { { "url", "u" } };
    json["relationships"]["product_attributes"] = refs("product_attribute", { "22", "21" });
    const auto p = read<CachedProduct>(json, QStringLiteral("c1"), 4);
    EXPECT_EQ(p.id, QStringLiteral("9"));
    EXPECT_EQ(p.price, QStringLiteral("4.5"));
    EXPECT_EQ(p.nameReceipt, QStringLiteral("Cola"));
    EXPECT_TRUE(p.optionValues);
    EXPECT_TRUE(p.hasOptions);
    EXPECT_TRUE(p.hasAttributes);
    // The ids keep the order of the JSON list: "22" stays before "21".
    EXPECT_EQ(p.attributeIds, QStringList({ QStringLiteral("22"), QStringLiteral("21") }));
    EXPECT_TRUE(p.tagIds.isEmpty());
    EXPECT_EQ(p.imageUrl, QStringLiteral("u"));
    EXPECT_EQ(p.categoryId, QStringLiteral("c1"));

    // The same JSON is stripped step by step, so the last read lacks both price and id. A missing
    // price becomes the text "0.0" and a missing id the text "null". Neither throws, while a
    // missing name or prod_type does, as the failure table below shows.
    json["attributes"].erase("price");
    EXPECT_EQ(read<CachedProduct>(json, QString(), 0).price, QStringLiteral("0.0"));
    json.erase("id");
    EXPECT_EQ(read<CachedProduct>(json, QString(), 0).id, QStringLiteral("null"));
}

TEST(MenuRecordConversion, OptionAndValueDefaults)
{
    // No position is passed here, so the 0 checked below is the default of fromJson.
    const auto o = read<CachedProductOption>(option("3", "Sauce"));
    EXPECT_EQ(o.maxValPerOpt, 1);
    EXPECT_EQ(o.minValPerOpt, 0);
    EXPECT_EQ(o.freeQuantity, 0);
    EXPECT_TRUE(o.isEnable);
    EXPECT_TRUE(o.showOnReceipts);
    EXPECT_EQ(o.nameOnline, QStringLiteral("Sauce"));
    EXPECT_EQ(o.freePrice, QStringLiteral("0.0"));
    EXPECT_EQ(o.position, 0);

    // An option value is lenient about its name: the number 7 becomes the text "7", and a missing
    // name gets a placeholder. A product whose name is a number fails to read instead.
    Json value = optionValue("8", "x");
    value["attributes"]["name"] = 7;
    const auto v = read<CachedProductOptionValue>(value);
    EXPECT_EQ(v.name, QStringLiteral("7"));
    EXPECT_EQ(v.optionId, QString());
    EXPECT_EQ(
        read<CachedProductOptionValue>(Json { { "id", "1" }, { "attributes", Json::object() } })
            .name,
        QStringLiteral("Unknown Option Value"));

    // The product id comes from the JSON, where the attribute refers to product "9"; the argument
    // 1 is the position.
    const auto a = read<CachedProductAttribute>(attribute("21", "Large", "9"), 1);
    EXPECT_EQ(a.productId, QStringLiteral("9"));
    EXPECT_EQ(a.price, QStringLiteral("1.5"));
    const auto t = read<CachedTag>(tag("t1", "Nuts"));
    EXPECT_TRUE(t.allergen);
    EXPECT_EQ(t.code, QString());
}

// One row of the failure table. The read is wrapped in a function without a result, so rows for
// different record types, whose fromJson take different arguments, fit in one table and run inside
// EXPECT_THROW.
struct BadResource
{
    const char *name;
    std::function<void()> read;
};

class MenuRecordConversionFailure : public ::testing::TestWithParam<BadResource>
{
};

TEST_P(MenuRecordConversionFailure, FailsWithATypeError)
{
    EXPECT_THROW(GetParam().read(), JsonTypeError);
}

namespace {

// Takes the JSON by value, so the caller's resource keeps its key.
Json without(Json json, const char *key)
{
    json["attributes"].erase(key);
    return json;
}

// Sets one attribute on a copy, adding the key if it is not there yet.
Json with(Json json, const char *key, Json value)
{
    json["attributes"][key] = std::move(value);
    return json;
}

} // namespace

// Each row spoils one thing in a resource that would otherwise be read; the empty category id and
// the position 0 are just filler. Whole-number fields are strict about how the number is written:
// 2.0 is refused where 2 is meant. The last argument turns the row's name into part of the test's
// name, so names must be unique and consist of letters, digits and underscores, as GoogleTest
// demands.
INSTANTIATE_TEST_SUITE_P(Cases, MenuRecordConversionFailure,
    ::testing::Values(
        BadResource { "CategoryWithoutName",
            [] { (void)read<CachedCategory>(without(category("1", "A"), "name"), 0); } },
        BadResource { "CategoryWithoutFriendlyId",
            [] { (void)read<CachedCategory>(without(category("1", "A"), "friendly_id"), 0); } },
        BadResource { "ProductWithoutName",
            [] { (void)read<CachedProduct>(without(product("1", "A"), "name"), QString(), 0); } },
        BadResource { "ProductWithoutProdType",
            [] {
                (void)read<CachedProduct>(without(product("1", "A"), "prod_type"), QString(), 0);
            } },
        BadResource { "ProductNameANumber",
            [] { (void)read<CachedProduct>(with(product("1", "A"), "name", 5), QString(), 0); } },
        BadResource { "FeatureRankWrittenAsDecimal",
            [] {
                (void)read<CachedProduct>(
                    with(product("1", "A"), "feature_rank", 2.0), QString(), 0);
            } },
        BadResource { "OptionValuesAsText",
            [] {
                (void)read<CachedProduct>(
                    with(product("1", "A"), "option_values", "yes"), QString(), 0);
            } },
        BadResource { "ImageAList",
            [] { (void)read<CachedTag>(with(tag("1", "A"), "image", Json::array())); } },
        BadResource { "MaxPerOptionWrittenAsDecimal",
            [] {
                (void)read<CachedProductOption>(with(option("1", "A"), "max_val_per_opt", 2.0));
            } },
        BadResource { "AttributesNotAMap",
            [] {
                (void)read<CachedTag>(Json { { "id", "1" }, { "attributes", Json::array() } });
            } },
        BadResource { "TagListNotAList",
            [] {
                Json p = product("1", "A");
                // A single object stands where the reader expects a list of references.
                p["relationships"]["tags"]["data"] = Json { { "id", "t" } };
                (void)read<CachedProduct>(p, QString(), 0);
            } }),
    [](const auto &info) { return std::string(info.param.name); });

// --- Rebuilt resources -----------------------------------------------------------------------

TEST(MenuRecordRebuild, CategoryIsAcceptedByTheServerCategoryReader)
{
    // Goes the whole way round: server JSON into a cached record, the record back into server
    // JSON, and that into the server's own Category. A key that toApiFormat wrote under another
    // name or type would surface in the last step.
    Json json = category("5", "Pizzas");
    json["attributes"]["description"] = "Hot";
    json["attributes"]["bg_btn_colour"] = "#aa0000";
    json["attributes"]["image"] = Json { { "url", "https://img.example/p.png" } };
    json["attributes"]["display_type"] = "grid";
    const Json rebuilt = read<CachedCategory>(json, 0).toApiFormat();
    const ParsedResource r(rebuilt);
    const Category c = Category::fromJson(r.resource());
    EXPECT_EQ(c.id, QStringLiteral("5"));
    EXPECT_EQ(c.name, QStringLiteral("Pizzas"));
    EXPECT_EQ(c.friendlyId, QStringLiteral("f-5"));
    EXPECT_EQ(c.description, QStringLiteral("Hot"));
    EXPECT_EQ(c.displayType, QStringLiteral("grid"));
    ASSERT_TRUE(c.image.has_value());
}

TEST(MenuRecordRebuild, ProductIsAcceptedByTheServerProductReader)
{
    // Starts from a record instead of JSON, so the checks show what toApiFormat writes by itself.
    const CachedProduct p = fullProduct();
    const Json rebuilt = p.toApiFormat();
    // The id is text in the record but a number among the rebuilt attributes, which is why it has
    // to be a whole number. Ids in the relationships stay text.
    EXPECT_EQ(rebuilt["attributes"]["id"], 41);
    EXPECT_EQ(rebuilt["relationships"]["tags"]["data"][0]["id"], "t2");
    // The product reader also takes the document's included resources, so the rebuilt product is
    // wrapped in a document, written out as text and parsed again.
    const ServerDocument doc = ServerDocument::parse(dumpJson(document(Json::array({ rebuilt }))));
    const Product product = Product::fromJson(doc.resources().first(), doc.included());
    EXPECT_EQ(product.id, QStringLiteral("41"));
    EXPECT_EQ(product.name, QStringLiteral("Margherita"));
    // The record's price text "9.5" has to come back as a number in the server's product.
    EXPECT_DOUBLE_EQ(product.price, 9.5);
    EXPECT_TRUE(product.optionValues);

    // Works on a copy, so that the one missing value is the image. It has to come out as a JSON
    // null.
    CachedProduct noImage = p;
    noImage.imageUrl.reset();
    EXPECT_TRUE(noImage.toApiFormat()["attributes"]["image"].is_null());
}

TEST(MenuRecordRebuild, AttributeWithoutProductPointsAtAnEmptyId)
{
    // Written by hand without any relationships, so the record has no product to refer to. The
    // rebuilt resource still carries the product reference, with "" as its id.
    auto a = read<CachedProductAttribute>(
        Json { { "id", "4" }, { "attributes", Json { { "name", "L" } } } }, 0);
    EXPECT_EQ(a.toApiFormat()["relationships"]["product"]["data"]["id"], "");
}

// Products and options throw JsonFormatError unless the id is entirely a whole number: trailing
// letters, an empty id and "1.0" all fail. Categories differ, since their rebuilt id stays text,
// so "abc" passes through unchanged.
TEST(MenuRecordRebuild, RecordsWhoseIdIsNoWholeNumberCannotBeRebuilt)
{
    for (const char *id : { "abc", "12a", "", "1.0" }) {
        CachedProduct p = fullProduct();
        p.id = QString::fromLatin1(id);
        // The id is added to the failure message because one loop covers four of them.
        EXPECT_THROW((void)p.toApiFormat(), JsonFormatError) << id;
        auto o = read<CachedProductOption>(option("1", "A"));
        o.id = p.id;
        EXPECT_THROW((void)o.toApiFormat(), JsonFormatError) << id;
    }
    CachedCategory c = read<CachedCategory>(category("abc", "A"), 0);
    EXPECT_EQ(c.toApiFormat()["id"], "abc");
}

// --- Stored bytes ----------------------------------------------------------------------------

TEST(MenuRecordBytes, EveryRecordTypeReadsBackFieldForField)
{
    // The full product has its optional values set, so the comparison covers present values; the
    // category below covers absent ones too.
    const CachedProduct p = fullProduct();
    EXPECT_EQ(menu_record_codec::decode<CachedProduct>(menu_record_codec::encode(p)), p);

    // Encoded twice: first with image URL and display type absent, then with both set, so that "no
    // value" and a value each survive the trip.
    CachedCategory c = read<CachedCategory>(category("5", "Pizzas"), 3);
    c.cachedAt = someTime();
    EXPECT_EQ(menu_record_codec::decode<CachedCategory>(menu_record_codec::encode(c)), c);
    c.imageUrl = QStringLiteral("u");
    c.displayType = QStringLiteral("list");
    EXPECT_EQ(menu_record_codec::decode<CachedCategory>(menu_record_codec::encode(c)), c);

    const auto a = read<CachedProductAttribute>(attribute("21", "Large", "9"), 1);
    EXPECT_EQ(menu_record_codec::decode<CachedProductAttribute>(menu_record_codec::encode(a)), a);
    const auto t = read<CachedTag>(tag("t1", "Nuts"));
    EXPECT_EQ(menu_record_codec::decode<CachedTag>(menu_record_codec::encode(t)), t);
    // Two value ids in descending order, so that losing the order would make the records differ.
    Json optionJson = option("3", "Sauce");
    optionJson["relationships"]["product_option_values"]
        = refs("product_option_value", { "9", "8" });
    const auto o = read<CachedProductOption>(optionJson, 6);
    EXPECT_EQ(menu_record_codec::decode<CachedProductOption>(menu_record_codec::encode(o)), o);
    const auto v = read<CachedProductOptionValue>(optionValue("8", "Ketchup"));
    EXPECT_EQ(menu_record_codec::decode<CachedProductOptionValue>(menu_record_codec::encode(v)), v);

    // Uses an enumeration value other than the first. Unknown codes read as the first one, so a
    // lost code would go unnoticed with that value.
    const NavigationStep step { QStringLiteral("5"), QStringLiteral("Pizzas"),
        NavigationType::attributeOption, someTime() };
    EXPECT_EQ(menu_record_codec::decode<NavigationStep>(menu_record_codec::encode(step)), step);
    // The nullopt sits between present values, so it also shows that an absent value does not
    // shift the ones after it.
    const SearchIndexEntry entry { QStringLiteral("41"), QStringLiteral("Margherita"),
        SearchEntryType::option, QStringLiteral("7"), std::nullopt, QStringLiteral("9.5"),
        { QStringLiteral("margherita") }, { QStringLiteral("t1") }, someTime() };
    EXPECT_EQ(menu_record_codec::decode<SearchIndexEntry>(menu_record_codec::encode(entry)), entry);
}

namespace {

// The bytes of a category with the field at `index` left out (the count byte lowered to match).
QByteArray categoryWithout(int index)
{
    // The layout this walk relies on: two leading bytes, the second being the field count, then
    // the fields one after another. A field is an index byte, a kind byte and a payload whose size
    // depends on the kind.
    CachedCategory c = read<CachedCategory>(category("5", "Pizzas"), 3);
    // Set so that leaving out index 7, the image URL, removes a real value.
    c.imageUrl = QStringLiteral("u");
    const QByteArray full = menu_record_codec::encode(c);
    // Walk the fields to find where `index` starts and ends.
    QByteArray out = full.left(2);
    // Starts behind the two leading bytes, which were copied to the output already.
    qsizetype at = 2;
    int kept = 0;
    while (at < full.size()) {
        const int fieldIndex = quint8(full[at]);
        const quint8 kind = quint8(full[at + 1]);
        // The index and kind bytes. A kind not listed below is taken to have no payload, so a new
        // kind with a payload must be added here or the walk loses its place.
        qsizetype length = 2;
        if (kind == 1) {
            // Kind 1 has a four-byte little-endian length before its bytes. A payload of 5 bytes
            // makes the field 2 + 4 + 5 = 11 bytes long.
            length += 4 + qFromLittleEndian<quint32>(full.constData() + at + 2);
        } else if (kind == 2) {
            length += 1;
        } else if (kind == 3 || kind == 5) {
            length += 8;
        }
        // Fields that stay are copied whole, and counted for the second byte.
        if (fieldIndex != index) {
            out.append(full.mid(at, length));
            ++kept;
        }
        at += length;
    }
    out[1] = char(kept);
    return out;
}

} // namespace

// Leaving out index 10 or 7 gives nullopt for the display type or the image URL, while leaving out
// index 1 or 8 makes decode throw. The name is checked as well, to show that the remaining fields
// are still read into their places.
TEST(MenuRecordBytes, OptionalFieldsMayBeMissingRequiredOnesMayNot)
{
    const CachedCategory noDisplayType
        = menu_record_codec::decode<CachedCategory>(categoryWithout(10));
    EXPECT_EQ(noDisplayType.displayType, std::nullopt);
    EXPECT_EQ(noDisplayType.name, QStringLiteral("Pizzas"));
    EXPECT_EQ(menu_record_codec::decode<CachedCategory>(categoryWithout(7)).imageUrl, std::nullopt);
    EXPECT_THROW(menu_record_codec::decode<CachedCategory>(categoryWithout(1)), MenuRecordError);
    EXPECT_THROW(menu_record_codec::decode<CachedCategory>(categoryWithout(8)), MenuRecordError);
}

TEST(MenuRecordBytes, DamagedBytesFailToRead)
{
    const QByteArray full = menu_record_codec::encode(fullProduct());
    // Cut at every length: the count byte still promises 19 fields.
    for (qsizetype n = 0; n < full.size(); ++n) {
        // Length 0 is included, so empty input has to throw as well.
        EXPECT_THROW(menu_record_codec::decode<CachedProduct>(full.left(n)), MenuRecordError) << n;
    }
    // A product's bytes are not a category.
    EXPECT_THROW(menu_record_codec::decode<CachedCategory>(full), MenuRecordError);
    // A value of an unknown kind.
    QByteArray odd = full;
    // Byte 3 is the kind of the first field: bytes 0 and 1 lead the record and byte 2 is the
    // field's index.
    odd[3] = char(42);
    EXPECT_THROW(menu_record_codec::decode<CachedProduct>(odd), MenuRecordError);
}

TEST(MenuRecordBytes, UnknownFieldIndexesAreSkipped)
{
    // Appends one well-formed field of ten bytes, index, kind and an eight-byte payload, and
    // expects the same record back. The decoder still needs to know the kind of an unknown field
    // in order to step over it.
    const auto o = read<CachedProductOption>(option("3", "Sauce"), 1);
    QByteArray bytes = menu_record_codec::encode(o);
    // The count has to go up by one, or the appended bytes would not be counted as a field. The
    // cast to quint8 keeps the sum right where char is signed.
    bytes[1] = char(quint8(bytes[1]) + 1);
    bytes.append(char(12)); // index 12: past the option's fields
    bytes.append(char(3)); // an integer
    bytes.append(QByteArray(8, '\x01'));
    EXPECT_EQ(menu_record_codec::decode<CachedProductOption>(bytes), o);
}

// One stored code and the text of the value it should read as.
struct EnumCase
{
    const char *name;
    quint8 code;
    const char *described;
};

class MenuEnumCodes : public ::testing::TestWithParam<EnumCase>
{
};

// The row's name picks the enumeration: names starting with "Navigation" go to the navigation
// decoder, and the rest to the search one. A new row must follow this or it tests the wrong
// function.
TEST_P(MenuEnumCodes, CodesReadAsTheirValueAndUnknownOnesAsTheFirst)
{
    const EnumCase &c = GetParam();
    if (QString::fromLatin1(c.name).startsWith(QLatin1String("Navigation"))) {
        EXPECT_EQ(describe(navigationTypeFromCode(c.code)), QLatin1String(c.described));
    } else {
        EXPECT_EQ(describe(searchEntryTypeFromCode(c.code)), QLatin1String(c.described));
    }
}

// The same code means different things in the two enumerations: 3 is option for navigation but
// optionValue for search. Codes 7 and 9 have no value and fall back to category and product.
INSTANTIATE_TEST_SUITE_P(Cases, MenuEnumCodes,
    ::testing::Values(EnumCase { "NavigationAttributeOption", 4, "NavigationType.attributeOption" },
        EnumCase { "NavigationUnknown", 7, "NavigationType.category" },
        EnumCase { "NavigationOption", 3, "NavigationType.option" },
        EnumCase { "SearchUnknown", 9, "SearchEntryType.product" },
        EnumCase { "SearchOptionValue", 3, "SearchEntryType.optionValue" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MenuRecordText, DescriptionsAndSearchTerms)
{
    EXPECT_EQ(fullProduct().describe(),
        QStringLiteral("CachedProduct(id: 41, name: Margherita, type: pizza, position: 12)"));
    // The terms are the whole name in lower case, its double space kept, then its words, then the
    // extra terms in lower case. The double space adds no empty word, and "CHEESE" is dropped
    // because "cheese" is there already.
    EXPECT_EQ(SearchIndexEntry::generateSearchTerms(QStringLiteral("Big  Cheese"),
                  { QStringLiteral("CHEESE"), QStringLiteral("Melt") }),
        QStringList({ QStringLiteral("big  cheese"), QStringLiteral("big"),
            QStringLiteral("cheese"), QStringLiteral("melt") }));
    // The name, its one word and the first extra term are all "cola" and give one entry. An empty
    // extra term is kept, though.
    EXPECT_EQ(SearchIndexEntry::generateSearchTerms(
                  QStringLiteral("Cola"), { QStringLiteral("cola"), QString() }),
        QStringList({ QStringLiteral("cola"), QString() }));
}
