// The reading rules of every menu record as one table: each case changes a valid fixture document
// and says whether the read must pass or how it must fail. Failures must name the record and key.
#include "menu_fixtures.h"

#include "server/dto/category.h"
#include "server/dto/deal.h"
#include "server/dto/deal_line.h"
#include "server/dto/image_data.h"
#include "server/dto/product.h"
#include "server/dto/side.h"
#include "server/dto/upsell.h"
#include "server/json/json_errors.h"

#include <functional>

using namespace menu_test;

namespace {

// Each value selects a branch of the switch in the test body, with kindError and formatError
// sharing one. That switch has no default, so a value added here without its own branch would let
// its cases pass without reading anything.
enum class Outcome {
    reads,
    invalidType, // InvalidTypeError, message exactly "Invalid type"
    // Covers a value of the wrong JSON kind, such as the number 9.5 where a price must be text,
    // and also a required reference whose record is absent from the included data.
    kindError, // JsonTypeError (wrong kind, missing key or reference)
    // The value has an accepted kind but its content cannot be used, such as "abc" for a price,
    // "#fff" for a colour or "abc" for a product id that must be a number.
    formatError, // JsonFormatError (a text that does not hold what it must)
    // The test catches this one as the general JsonReadError, so the exact text is what tells it
    // apart, not the exception class.
    productNotFound, // exactly "Product not found in included data"
};

// Pairs a fixture with the one read to run on it. The two belong together because the read picks
// its record by position, and that position has a meaning in this fixture alone.
struct Reader
{
    const char *fixture;
    // The record that is read gets thrown away. A case learns just whether the call returned or
    // threw, so the values themselves are not compared here.
    std::function<void(const ServerDocument &)> read;
};

// Which record each case reads, from which fixture and where in it.
Reader readerFor(const std::string &record)
{
    // Takes a record by its position in the top-level "included" list. The indexes used below must
    // match the ones in the case paths: the tag reader uses 4 and its cases change
    // "/included/4/...". Reordering the records of a fixture therefore means updating both places.
    // The lambda is local to this function, so the readers that use it capture it by value; a
    // reference would dangle once readerFor returns.
    const auto includedAt = [](const ServerDocument &doc, qsizetype i) {
        return Resource(doc.root()["included"].at(i));
    };
    // The included data is passed along because a product follows its references while it is read.
    // That is why a change to "/included/4" can make this reader fail with a message that names
    // the tag.
    if (record == "product") {
        return { "category_products.json",
            [](const ServerDocument &d) { Product::fromJson(d.resources()[0], d.included()); } };
    }
    // Reads the attribute straight from the list, without going through its product. The product
    // table makes the same price change at "/included/1" and expects the same message, so both
    // routes to this record are covered.
    if (record == "product_attribute") {
        return { "category_products.json",
            [=](const ServerDocument &d) { ProductAttribute::fromJson(includedAt(d, 1)); } };
    }
    if (record == "tag") {
        return { "category_products.json",
            [=](const ServerDocument &d) { Tag::fromJson(includedAt(d, 4)); } };
    }
    // An image is a plain map inside the attributes of the first data record, not a record with
    // its own type and id, so the reader walks down to the map itself.
    if (record == "image") {
        return { "category_products.json", [](const ServerDocument &d) {
                    ImageData::fromJson(d.data().at(0)["attributes"]["image"]);
                } };
    }
    if (record == "category") {
        return { "categories.json",
            [](const ServerDocument &d) { Category::fromJson(d.resources()[0]); } };
    }
    // The data of this fixture is a single record, not a list, so the case paths start with
    // "/data/attributes" and have no index. No included data is handed over, so broken deal lines
    // are tested through the deal_line reader below.
    if (record == "deal") {
        return { "deal.json", [](const ServerDocument &d) { Deal::fromJson(d.resource()); } };
    }
    // Starts from the first reference in the deal's "deal_lines" list, not from the line record.
    // DealLine has to find the record in the included data itself, which is what lets the "line
    // not included" case break the reference and expect a failure.
    if (record == "deal_line") {
        return { "deal.json", [](const ServerDocument &d) {
                    DealLine::fromJson(
                        d.data()["relationships"]["deal_lines"]["data"].at(0), d.included());
                } };
    }
    if (record == "side") {
        return { "product_options.json",
            [](const ServerDocument &d) { Side::fromJson(d.resources()[0], d.included()); } };
    }
    // Shares its fixture with the side, custom value and option value readers, so an edit to that
    // file can affect the cases of all four.
    if (record == "product_option") {
        return { "product_options.json", [=](const ServerDocument &d) {
                    ProductOption::fromJson(includedAt(d, 0), d.included());
                } };
    }
    // The custom value at index 2 refers to the option value at index 6. Cases that change
    // "/included/6" therefore fail here with a message that names product_option_value.
    if (record == "product_option_custom_value") {
        return { "product_options.json", [=](const ServerDocument &d) {
                    ProductOptionCustomValue::fromJson(includedAt(d, 2), d.included());
                } };
    }
    // Reads the same record at index 6 directly. It gets no included data, since it needs the id
    // in its "product_option" reference and not the option behind it.
    if (record == "product_option_value") {
        return { "product_options.json",
            [=](const ServerDocument &d) { ProductOptionValue::fromJson(includedAt(d, 6)); } };
    }
    // The suggestion at index 0 refers to the product at index 1, so a bad price at "/included/1"
    // must surface from this read as a product error.
    if (record == "upsell_suggestion") {
        return { "upsell.json", [=](const ServerDocument &d) {
                    UpsellSuggestion::fromJson(includedAt(d, 0), d.included());
                } };
    }
    // The configuration is a plain map under "meta", so it has no record type to check and no
    // references to follow.
    if (record == "upsell_platform_config") {
        return { "upsell.json", [](const ServerDocument &d) {
                    UpsellPlatformConfig::fromJson(d.meta()["upsell_platform_config"]);
                } };
    }
    // Upgrades sit in their own top-level list, outside both "data" and "included", which is why
    // their case paths start with "/upsell_upgrades/0".
    if (record == "upsell_upgrade") {
        return { "upsell.json", [](const ServerDocument &d) {
                    UpsellUpgrade::fromJson(d.root()["upsell_upgrades"].at(0));
                } };
    }
    // ADD_FAILURE marks the test as failed but does not leave the function, so a value still has
    // to be returned. A new record name needs a branch above before a table can use it.
    ADD_FAILURE() << "no reader for " << record;
    return {};
}

// One row of the tables below. Every case starts from a valid fixture, so a failure can be put
// down to the listed changes. The rows are filled by position, so the order of the fields matters
// and a new field belongs at the end with a default.
struct RuleCase
{
    // Becomes part of the test name through caseName, where spaces and punctuation turn into
    // underscores. Labels may repeat, as "wrong type" does.
    const char *label;
    // Must match one of the names compared in readerFor, or the case fails with "no reader for".
    const char *record;
    // Each change is a path into the document and the JSON text to put there, with list positions
    // as numbers. The text carries its own quotes when a string is meant: "1" is the number 1,
    // while R"("101")" is a text. A nullptr stands for a missing key and "null" for a JSON null,
    // which can have different outcomes. An empty list reads the fixture as it is.
    std::vector<Change> changes;
    Outcome outcome;
    // Read for kindError and formatError alone; rows with another outcome leave it out.
    const char *message = ""; // must appear in the failure text
};

// googletest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of RuleCase. Without it a failed case would show its parameter as raw bytes instead of, for
// example, "product: plural type".
void PrintTo(const RuleCase &c, std::ostream *os)
{
    *os << c.record << ": " << c.label;
}

// Holds no state, so the cases share nothing through it. It exists to give TEST_P its parameter
// type and the instantiations at the end a suite to attach to.
class MenuReadingRules : public ::testing::TestWithParam<RuleCase>
{
};

// Runs once per table row: look up the reader, apply the changes to the fixture, build the
// document, then read and compare the result with the expected outcome. Only the read happens
// inside the try blocks, so an exception thrown while the document is being prepared cannot be
// mistaken for the expected one.
TEST_P(MenuReadingRules, PassOrFailAsTheRecordSays)
{
    const RuleCase &c = GetParam();
    const Reader reader = readerFor(c.record);
    // The changes go into the JSON before the document is built from it, so the reader sees the
    // changed content just as if it had arrived that way.
    const ServerDocument doc = documentOf(changed(fixtureJson(reader.fixture), c.changes));
    // Wraps the call so that each branch runs the same read at the moment it is ready to judge the
    // result.
    const auto read = [&] { reader.read(doc); };
    switch (c.outcome) {
    case Outcome::reads:
        // Proves that the document is accepted, not what it is turned into. The "product id in
        // hex" case, for instance, shows that "0x65" is allowed but does not check that it gives
        // 101.
        EXPECT_NO_THROW(read());
        return;
    case Outcome::invalidType:
        // A hand-written try gives access to the exception, whose message is compared as well as
        // its class. An exception of an unrelated class is not caught here; it leaves the test
        // body and googletest reports it as a failure.
        try {
            read();
            // Reached when the read returned normally. Without this line a wrongly accepted
            // document would pass, because the catch block with its checks would never run.
            ADD_FAILURE() << "read did not fail";
        } catch (const InvalidTypeError &e) {
            // Compared as a whole, since this message carries no record name or key. The table
            // rows for this outcome therefore have no message of their own.
            EXPECT_EQ(e.message(), "Invalid type");
        }
        return;
    case Outcome::productNotFound:
        try {
            // The exact text separates this failure from a missing or null product reference,
            // which must be reported as a kindError on the key "product".
            read();
            ADD_FAILURE() << "read did not fail";
        } catch (const JsonReadError &e) {
            EXPECT_EQ(e.message(), "Product not found in included data");
        }
        return;
    case Outcome::kindError:
    case Outcome::formatError:
        try {
            read();
            // The catch below checks nothing when no exception arrives, so the silent success has
            // to be reported here.
            ADD_FAILURE() << "read did not fail";
        } catch (const JsonReadError &e) {
            // The catch takes the common JsonReadError, and the casts then find the actual class.
            // A pointer cast gives null on a mismatch instead of throwing, so an error of the
            // wrong class ends in a failed expectation that shows its text.
            const bool format = dynamic_cast<const JsonFormatError *>(&e) != nullptr;
            const bool kind = dynamic_cast<const JsonTypeError *>(&e) != nullptr;
            // Picks the flag that belongs to the expected outcome. For the price "abc" format must
            // be true; for a missing price kind must be true.
            EXPECT_TRUE(c.outcome == Outcome::formatError ? format : kind) << e.what();
            // A substring is enough, so a row can be as strict as it needs. Most rows give record
            // and quoted key, such as product: "price", which proves which record and key were
            // blamed. A few give less, such as "deal_line", and accept any text that contains it.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
        }
        return;
    }
}

// clang-format off
const RuleCase productCases[] = {
    { "plural type", "product", { { "/data/0/type", R"("products")" } }, Outcome::invalidType },
    { "type checked before anything else", "product",
      { { "/data/0/type", R"("products")" }, { "/data/0/attributes", nullptr } }, Outcome::invalidType },
    { "no type", "product", { { "/data/0/type", nullptr } }, Outcome::invalidType },
    { "no attributes", "product", { { "/data/0/attributes", nullptr } }, Outcome::kindError, "product: \"attributes\"" },
    { "no relationships", "product", { { "/data/0/relationships", nullptr } }, Outcome::kindError, "product: \"relationships\"" },
    { "resource id missing", "product", { { "/data/0/id", nullptr } }, Outcome::kindError, "product: \"id\"" },
    { "resource id a number", "product", { { "/data/0/id", "1" } }, Outcome::kindError, "product: \"id\"" },
    { "product number as text", "product", { { "/data/0/attributes/id", R"("101")" } }, Outcome::kindError, "product: \"id\"" },
    { "product number real", "product", { { "/data/0/attributes/id", "101.0" } }, Outcome::kindError, "product: \"id\"" },
    { "name missing", "product", { { "/data/0/attributes/name", nullptr } }, Outcome::kindError, "product: \"name\"" },
    { "name a number", "product", { { "/data/0/attributes/name", "3" } }, Outcome::kindError, "product: \"name\"" },
    { "option_values missing", "product", { { "/data/0/attributes/option_values", nullptr } }, Outcome::kindError, "product: \"option_values\"" },
    { "option_values null", "product", { { "/data/0/attributes/option_values", "null" } }, Outcome::kindError, "product: \"option_values\"" },
    { "option_values text", "product", { { "/data/0/attributes/option_values", R"("true")" } }, Outcome::kindError, "product: \"option_values\"" },
    { "price missing", "product", { { "/data/0/attributes/price", nullptr } }, Outcome::kindError, "product: \"price\"" },
    { "price not numeric text", "product", { { "/data/0/attributes/price", R"("abc")" } }, Outcome::formatError, "product: \"price\"" },
    { "price a list", "product", { { "/data/0/attributes/price", "[1]" } }, Outcome::kindError, "product: \"price\"" },
    { "colour too short", "product", { { "/data/0/attributes/bg_btn_colour", R"("#fff")" } }, Outcome::formatError, "product: \"bg_btn_colour\"" },
    { "colour not hex", "product", { { "/data/0/attributes/fr_btn_colour", R"("#12345g")" } }, Outcome::formatError, "product: \"fr_btn_colour\"" },
    { "colour a number", "product", { { "/data/0/attributes/bg_btn_colour", "255" } }, Outcome::kindError, "product: \"bg_btn_colour\"" },
    { "colour null takes the default", "product", { { "/data/0/attributes/bg_btn_colour", "null" } }, Outcome::reads },
    { "description a number", "product", { { "/data/0/attributes/description", "1" } }, Outcome::kindError, "product: \"description\"" },
    { "prod_type a number", "product", { { "/data/0/attributes/prod_type", "1" } }, Outcome::kindError, "product: \"prod_type\"" },
    { "unknown prod_type", "product", { { "/data/0/attributes/prod_type", R"("combo")" } }, Outcome::reads },
    { "image a text", "product", { { "/data/0/attributes/image", R"("x.png")" } }, Outcome::kindError, "product: \"image\"" },
    { "image size a text", "product", { { "/data/0/attributes/image/thumb", R"("x.png")" } }, Outcome::kindError, "image: \"thumb\"" },
    { "feature_reason a number", "product", { { "/data/0/attributes/feature_reason", "1" } }, Outcome::kindError, "product: \"feature_reason\"" },
    { "lenient keys never fail", "product",
      { { "/data/0/attributes/feature_rank", R"("high")" }, { "/data/0/attributes/is_new", "[]" },
        { "/data/0/attributes/new_until", "5" }, { "/data/0/attributes/snoozed", R"("yes")" },
        { "/data/0/attributes/snoozed_until", "false" } }, Outcome::reads },
    { "first violation in reading order wins", "product",
      { { "/data/0/attributes/name", nullptr }, { "/data/0/attributes/option_values", nullptr } }, Outcome::kindError, "product: \"name\"" },
    { "relationships before attributes", "product",
      { { "/data/0/attributes/name", nullptr }, { "/data/0/relationships/tags/data", "{}" } }, Outcome::kindError, "product: \"tags\"" },
    { "tags data a map", "product", { { "/data/0/relationships/tags/data", "{}" } }, Outcome::kindError, "product: \"tags\"" },
    { "attributes data a map", "product", { { "/data/0/relationships/product_attributes/data", "{}" } }, Outcome::kindError, "product: \"product_attributes\"" },
    { "relationship not a map", "product", { { "/data/0/relationships/category", "[]" } }, Outcome::kindError, "product: \"category\"" },
    { "reference not a map", "product", { { "/data/0/relationships/category/data", R"("c1")" } }, Outcome::kindError, "product" },
    { "reference by number id is not included", "product", { { "/data/0/relationships/category/data/id", "1" } }, Outcome::reads },
    { "included category fails", "product", { { "/included/0/attributes/friendly_id", nullptr } }, Outcome::kindError, "category: \"friendly_id\"" },
    { "included attribute fails", "product", { { "/included/1/attributes/price", "9.5" } }, Outcome::kindError, "product_attribute: \"price\"" },
    { "included tag fails", "product", { { "/included/4/attributes/allergen", R"("yes")" } }, Outcome::kindError, "tag: \"allergen\"" },
    { "included tag of another type is not included", "product", { { "/included/4/type", R"("label")" } }, Outcome::reads },
};

// The price must be text here: 9.5 and even 9 are kind errors, while "9,50" has the right kind but
// is no number because of the comma. The product id comes from the relationship and is converted
// to a number, so "abc" is a format error and "0x65" passes. It is read before the price: with
// both broken, the error must name "product".
const RuleCase productAttributeCases[] = {
    { "wrong type", "product_attribute", { { "/included/1/type", R"("product")" } }, Outcome::invalidType },
    { "no relationships", "product_attribute", { { "/included/1/relationships", nullptr } }, Outcome::kindError, "product_attribute: \"relationships\"" },
    { "price a number", "product_attribute", { { "/included/1/attributes/price", "9.5" } }, Outcome::kindError, "product_attribute: \"price\"" },
    { "price an integer", "product_attribute", { { "/included/1/attributes/price", "9" } }, Outcome::kindError, "product_attribute: \"price\"" },
    { "price not numeric text", "product_attribute", { { "/included/1/attributes/price", R"("9,50")" } }, Outcome::formatError, "product_attribute: \"price\"" },
    { "product id letters", "product_attribute", { { "/included/1/relationships/product/data/id", R"("abc")" } }, Outcome::formatError, "product_attribute: \"product\"" },
    { "product id a number", "product_attribute", { { "/included/1/relationships/product/data/id", "101" } }, Outcome::kindError, "product_attribute: \"product\"" },
    { "product id in hex", "product_attribute", { { "/included/1/relationships/product/data/id", R"("0x65")" } }, Outcome::reads },
    { "product data null", "product_attribute", { { "/included/1/relationships/product/data", "null" } }, Outcome::kindError, "product_attribute: \"product\"" },
    { "product relationship missing", "product_attribute", { { "/included/1/relationships/product", nullptr } }, Outcome::kindError, "product_attribute: \"product\"" },
    { "product id read before price", "product_attribute",
      { { "/included/1/attributes/price", "9.5" }, { "/included/1/relationships/product/data/id", R"("abc")" } }, Outcome::formatError, "\"product\"" },
    { "ignore_split missing", "product_attribute", { { "/included/1/attributes/ignore_split", nullptr } }, Outcome::kindError, "product_attribute: \"ignore_split\"" },
    { "option_values null", "product_attribute", { { "/included/1/attributes/option_values", "null" } }, Outcome::kindError, "product_attribute: \"option_values\"" },
};

// Null and a wrong kind are treated differently: a tag's "allergen" may be null but not the text
// "true". In a category, "friendly_id" is reported ahead of a bad colour, and
// "split_products_charge" accepts even a map. The image rows fix which level is blamed: the number
// 5 as the image's own "url" is an "image" error, and the same value one level down, under
// "thumb", is an "image size" error.
const RuleCase tagAndCategoryCases[] = {
    { "wrong type", "tag", { { "/included/4/type", R"("tags")" } }, Outcome::invalidType },
    { "name missing", "tag", { { "/included/4/attributes/name", nullptr } }, Outcome::kindError, "tag: \"name\"" },
    { "allergen null is false", "tag", { { "/included/4/attributes/allergen", "null" } }, Outcome::reads },
    { "allergen a text", "tag", { { "/included/4/attributes/allergen", R"("true")" } }, Outcome::kindError, "tag: \"allergen\"" },
    { "code a number", "tag", { { "/included/4/attributes/code", "1" } }, Outcome::kindError, "tag: \"code\"" },
    { "wrong type", "category", { { "/data/0/type", R"("categories")" } }, Outcome::invalidType },
    { "friendly_id missing", "category", { { "/data/0/attributes/friendly_id", nullptr } }, Outcome::kindError, "category: \"friendly_id\"" },
    { "friendly_id before colours", "category",
      { { "/data/0/attributes/friendly_id", nullptr }, { "/data/0/attributes/bg_btn_colour", R"("#12")" } }, Outcome::kindError, "category: \"friendly_id\"" },
    { "split_product a text", "category", { { "/data/0/attributes/split_product", R"("yes")" } }, Outcome::kindError, "category: \"split_product\"" },
    { "display_type a number", "category", { { "/data/0/attributes/display_type", "2" } }, Outcome::kindError, "category: \"display_type\"" },
    { "split charge not a number", "category", { { "/data/0/attributes/split_products_charge", "{}" } }, Outcome::reads },
    { "url a number", "image", { { "/data/0/attributes/image/url", "5" } }, Outcome::kindError, "image: \"url\"" },
    { "size url a number", "image", { { "/data/0/attributes/image/thumb/url", "5" } }, Outcome::kindError, "image size: \"url\"" },
};

// A deal is read whatever its type says, so "bundle" passes. The line rows follow a chain: the
// line at index 0, its lines product at 2 and the product at 7. A broken link or a lines product
// without attributes is blamed on the line's "deal_lines_products" key, but a faulty product
// reports its own name and key. A line's "name" may be missing yet must not be a number.
const RuleCase dealCases[] = {
    { "type is not checked", "deal", { { "/data/type", R"("bundle")" } }, Outcome::reads },
    { "description missing", "deal", { { "/data/attributes/description", nullptr } }, Outcome::kindError, "deal: \"description\"" },
    { "name null", "deal", { { "/data/attributes/name", "null" } }, Outcome::kindError, "deal: \"name\"" },
    { "code a number", "deal", { { "/data/attributes/code", "1" } }, Outcome::kindError, "deal: \"code\"" },
    { "line not included", "deal_line", { { "/data/relationships/deal_lines/data/0/id", R"("dl9")" } }, Outcome::kindError, "deal_line" },
    { "lines products missing", "deal_line", { { "/included/0/relationships/deal_lines_products", nullptr } }, Outcome::kindError, "deal_line: \"deal_lines_products\"" },
    { "lines products data null", "deal_line", { { "/included/0/relationships/deal_lines_products/data", "null" } }, Outcome::kindError, "deal_line: \"deal_lines_products\"" },
    { "lines product not included", "deal_line", { { "/included/0/relationships/deal_lines_products/data/0/id", R"("dlp9")" } }, Outcome::kindError, "deal_line: \"deal_lines_products\"" },
    { "lines product without attributes", "deal_line", { { "/included/2/attributes", nullptr } }, Outcome::kindError, "deal_line: \"deal_lines_products\"" },
    { "product fails the line", "deal_line", { { "/included/7/attributes/option_values", nullptr } }, Outcome::kindError, "product: \"option_values\"" },
    { "pricing_value a number", "deal_line", { { "/included/0/attributes/pricing_value", "0" } }, Outcome::kindError, "deal_line: \"pricing_value\"" },
    { "pricing_type a number", "deal_line", { { "/included/0/attributes/pricing_type", "1" } }, Outcome::kindError, "deal_line: \"pricing_type\"" },
    { "name a number", "deal_line", { { "/included/0/attributes/name", "1" } }, Outcome::kindError, "deal_line: \"name\"" },
    { "name missing", "deal_line", { { "/included/0/attributes/name", nullptr } }, Outcome::reads },
};

// Several rows pin the reading order. A custom value reads the option value it refers to before
// its own keys, so a bad price there hides a missing "default". An option value reports a missing
// name or a bad colour before a numeric option id. The row "value of the wrong type" changes the
// type in both the record and the reference, because changing one alone would make the lookup miss
// and give a different error.
const RuleCase optionCases[] = {
    { "no relationships", "side", { { "/data/0/relationships", nullptr } }, Outcome::kindError, "side: \"relationships\"" },
    { "id a number", "side", { { "/data/0/id", "1" } }, Outcome::kindError, "side: \"id\"" },
    { "id missing", "side", { { "/data/0/id", nullptr } }, Outcome::reads },
    { "show_online a text", "side", { { "/data/0/attributes/show_online", R"("y")" } }, Outcome::kindError, "side: \"show_online\"" },
    { "show_pos a number", "side", { { "/data/0/attributes/show_pos", "1" } }, Outcome::kindError, "side: \"show_pos\"" },
    { "position not a number", "side", { { "/data/0/attributes/position", R"("first")" } }, Outcome::reads },
    { "custom values data a map", "side", { { "/data/0/relationships/product_option_custom_values/data", "{}" } }, Outcome::kindError, "side: \"product_option_custom_values\"" },
    { "wrong type", "product_option", { { "/included/0/type", R"("product_options")" } }, Outcome::invalidType },
    { "no relationships", "product_option", { { "/included/0/relationships", nullptr } }, Outcome::kindError, "product_option: \"relationships\"" },
    { "values data a map", "product_option", { { "/included/0/relationships/product_option_values/data", "{}" } }, Outcome::kindError, "product_option: \"product_option_values\"" },
    { "is_enable a text", "product_option", { { "/included/0/attributes/is_enable", R"("y")" } }, Outcome::kindError, "product_option: \"is_enable\"" },
    { "free_quantity a real", "product_option", { { "/included/0/attributes/free_quantity", "1.5" } }, Outcome::kindError, "product_option: \"free_quantity\"" },
    { "free_price a number", "product_option", { { "/included/0/attributes/free_price", "0" } }, Outcome::kindError, "product_option: \"free_price\"" },
    { "max_val_per_opt a text", "product_option", { { "/included/0/attributes/max_val_per_opt", R"("3")" } }, Outcome::kindError, "product_option: \"max_val_per_opt\"" },
    { "name_online a number", "product_option", { { "/included/0/attributes/name_online", "1" } }, Outcome::kindError, "product_option: \"name_online\"" },
    { "type is not checked", "product_option_custom_value", { { "/included/2/type", R"("other")" } }, Outcome::reads },
    { "value not included", "product_option_custom_value", { { "/included/2/relationships/product_option_value/data/id", R"("x")" } }, Outcome::kindError, "product_option_custom_value: \"product_option_value\"" },
    { "value relationship missing", "product_option_custom_value", { { "/included/2/relationships/product_option_value", nullptr } }, Outcome::kindError, "product_option_custom_value: \"product_option_value\"" },
    { "value of the wrong type", "product_option_custom_value", { { "/included/6/type", R"("x")" }, { "/included/2/relationships/product_option_value/data/type", R"("x")" } }, Outcome::invalidType },
    { "value read before own keys", "product_option_custom_value",
      { { "/included/2/attributes/default", nullptr }, { "/included/6/attributes/price", "0.8" } }, Outcome::kindError, "product_option_value: \"price\"" },
    { "number id a text", "product_option_custom_value", { { "/included/2/attributes/id", R"("11")" } }, Outcome::kindError, "product_option_custom_value: \"id\"" },
    { "default missing", "product_option_custom_value", { { "/included/2/attributes/default", nullptr } }, Outcome::kindError, "product_option_custom_value: \"default\"" },
    { "substitute null", "product_option_custom_value", { { "/included/2/attributes/substitute", "null" } }, Outcome::kindError, "product_option_custom_value: \"substitute\"" },
    { "active a text", "product_option_custom_value", { { "/included/2/attributes/active", R"("yes")" } }, Outcome::kindError, "product_option_custom_value: \"active\"" },
    { "wrong type", "product_option_value", { { "/included/6/type", R"("option_value")" } }, Outcome::invalidType },
    { "no relationships", "product_option_value", { { "/included/6/relationships", nullptr } }, Outcome::kindError, "product_option_value: \"relationships\"" },
    { "option relationship missing", "product_option_value", { { "/included/6/relationships/product_option", nullptr } }, Outcome::kindError, "product_option_value: \"product_option\"" },
    { "option id missing", "product_option_value", { { "/included/6/relationships/product_option/data/id", nullptr } }, Outcome::kindError, "product_option_value: \"product_option\"" },
    { "option id a number", "product_option_value", { { "/included/6/relationships/product_option/data/id", "1" } }, Outcome::kindError, "product_option_value: \"product_option\"" },
    { "option id kind checked after colours", "product_option_value",
      { { "/included/6/relationships/product_option/data/id", "1" }, { "/included/6/attributes/bg_btn_colour", R"("#12")" } }, Outcome::formatError, "product_option_value: \"bg_btn_colour\"" },
    { "name missing before option id", "product_option_value",
      { { "/included/6/relationships/product_option/data/id", "1" }, { "/included/6/attributes/name", nullptr } }, Outcome::kindError, "product_option_value: \"name\"" },
    { "price a number", "product_option_value", { { "/included/6/attributes/price", "0.8" } }, Outcome::kindError, "product_option_value: \"price\"" },
    { "price not numeric text", "product_option_value", { { "/included/6/attributes/price", R"("free")" } }, Outcome::formatError, "product_option_value: \"price\"" },
    { "image malformed", "product_option_value", { { "/included/6/attributes/image", R"({"thumb": 1})" } }, Outcome::kindError, "image: \"thumb\"" },
};

// The rows labelled "reads" change nothing and show that the fixture is valid for that record, so
// the failures beside them come from their changes. A product that is not included is reported
// before a missing "prompt_text". Numbers differ in strictness: "max_visible" may be the text "3"
// but not missing, "auto_dismiss_seconds" may even be "soon", and "price_delta" takes the number
// 1.5 but rejects "more".
const RuleCase upsellCases[] = {
    { "reads", "upsell_suggestion", {}, Outcome::reads },
    { "wrong type", "upsell_suggestion", { { "/included/0/type", R"("upsell")" } }, Outcome::invalidType },
    { "product not included", "upsell_suggestion", { { "/included/0/relationships/product/data/id", R"("p404")" } }, Outcome::productNotFound },
    { "product checked before attributes", "upsell_suggestion",
      { { "/included/0/relationships/product/data/id", R"("p404")" }, { "/included/0/attributes/prompt_text", nullptr } }, Outcome::productNotFound },
    { "product relationship missing", "upsell_suggestion", { { "/included/0/relationships/product", nullptr } }, Outcome::kindError, "upsell_suggestion: \"product\"" },
    { "product data null", "upsell_suggestion", { { "/included/0/relationships/product/data", "null" } }, Outcome::kindError, "upsell_suggestion: \"product\"" },
    { "suggestion_type missing", "upsell_suggestion", { { "/included/0/attributes/suggestion_type", nullptr } }, Outcome::kindError, "upsell_suggestion: \"suggestion_type\"" },
    { "prompt_text a number", "upsell_suggestion", { { "/included/0/attributes/prompt_text", "1" } }, Outcome::kindError, "upsell_suggestion: \"prompt_text\"" },
    { "position missing", "upsell_suggestion", { { "/included/0/attributes/position", nullptr } }, Outcome::kindError, "upsell_suggestion: \"position\"" },
    { "position not numeric", "upsell_suggestion", { { "/included/0/attributes/position", R"("top")" } }, Outcome::formatError, "upsell_suggestion: \"position\"" },
    { "product fails", "upsell_suggestion", { { "/included/1/attributes/price", R"("n/a")" } }, Outcome::formatError, "product: \"price\"" },
    { "trigger any value", "upsell_suggestion", { { "/included/0/attributes/trigger_product_id", "[1]" } }, Outcome::reads },
    { "reads", "upsell_platform_config", {}, Outcome::reads },
    { "display_style missing", "upsell_platform_config", { { "/meta/upsell_platform_config/display_style", nullptr } }, Outcome::kindError, "upsell_platform_config: \"display_style\"" },
    { "max_visible missing", "upsell_platform_config", { { "/meta/upsell_platform_config/max_visible", nullptr } }, Outcome::kindError, "upsell_platform_config: \"max_visible\"" },
    { "max_visible as text", "upsell_platform_config", { { "/meta/upsell_platform_config/max_visible", R"("3")" } }, Outcome::reads },
    { "auto dismiss not a number", "upsell_platform_config", { { "/meta/upsell_platform_config/auto_dismiss_seconds", R"("soon")" } }, Outcome::reads },
    { "not a map", "upsell_platform_config", { { "/meta/upsell_platform_config", "[]" } }, Outcome::kindError, "upsell_platform_config" },
    { "reads", "upsell_upgrade", {}, Outcome::reads },
    { "type missing", "upsell_upgrade", { { "/upsell_upgrades/0/type", nullptr } }, Outcome::kindError, "upsell_upgrade: \"type\"" },
    { "attribute_id missing", "upsell_upgrade", { { "/upsell_upgrades/0/attribute_id", nullptr } }, Outcome::kindError, "upsell_upgrade: \"attribute_id\"" },
    { "upgrade_attribute a number", "upsell_upgrade", { { "/upsell_upgrades/0/upgrade_attribute", "1" } }, Outcome::kindError, "upsell_upgrade: \"upgrade_attribute\"" },
    { "price_delta not numeric", "upsell_upgrade", { { "/upsell_upgrades/0/price_delta", R"("more")" } }, Outcome::formatError, "upsell_upgrade: \"price_delta\"" },
    { "price_delta a number", "upsell_upgrade", { { "/upsell_upgrades/0/price_delta", "1.5" } }, Outcome::reads },
    { "prompt_text missing", "upsell_upgrade", { { "/upsell_upgrades/0/prompt_text", nullptr } }, Outcome::kindError, "upsell_upgrade: \"prompt_text\"" },
};
// clang-format on

std::string caseName(const ::testing::TestParamInfo<RuleCase> &info)
{
    // Joins record and label, so a run can be filtered by record. With the index added at the end,
    // the first product row becomes "product_plural_type_0".
    std::string name = std::string(info.param.record) + "_" + info.param.label;
    for (char &ch : name) {
        // googletest accepts only letters, digits and underscores in these names, and labels
        // contain spaces. The cast is needed because std::isalnum is undefined for negative
        // values, which a plain char can hold for non-ASCII text.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    // The index counts rows within one instantiation and keeps names unique even when two labels
    // become equal after the replacement. It also means that a row inserted in the middle of a
    // table renames all rows after it, so adding at the end keeps existing test names stable.
    return name + "_" + std::to_string(info.index);
}

} // namespace

// The product rows fix an order: type first, then relationships, then attributes. They also
// separate two cases of a broken link: a category or tag that cannot be found in the included data
// is tolerated, while one that is found but faulty makes the whole product fail.
INSTANTIATE_TEST_SUITE_P(Product, MenuReadingRules, ::testing::ValuesIn(productCases), caseName);
// A table takes part in the run only through an instantiation like this one. The first argument
// becomes the prefix of the full test name and must differ between the instantiations of the
// suite.
INSTANTIATE_TEST_SUITE_P(
    ProductAttribute, MenuReadingRules, ::testing::ValuesIn(productAttributeCases), caseName);
// Three record kinds share this table. Their names stay apart because caseName starts with the
// record, as in "tag_wrong_type" and "category_wrong_type".
INSTANTIATE_TEST_SUITE_P(
    TagCategoryImage, MenuReadingRules, ::testing::ValuesIn(tagAndCategoryCases), caseName);
INSTANTIATE_TEST_SUITE_P(Deal, MenuReadingRules, ::testing::ValuesIn(dealCases), caseName);
INSTANTIATE_TEST_SUITE_P(Options, MenuReadingRules, ::testing::ValuesIn(optionCases), caseName);
// Covers suggestions, the platform configuration and upgrades, which are read from three different
// places in the same fixture.
INSTANTIATE_TEST_SUITE_P(Upsell, MenuReadingRules, ::testing::ValuesIn(upsellCases), caseName);
