/*
 * Checks that upsell data can be read and keeps almost none of it: only the position of a
 * suggestion survives. The two map readers return empty objects, so their result carries a single
 * message, namely that no field violated its expected kind.
 */
#include "server/dto/upsell.h"

#include "server/dto/product.h"
#include "server/json/json_errors.h"
#include "server/json/record_reader.h"

UpsellSuggestion UpsellSuggestion::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "upsell_suggestion");
    in.requireAttributes();
    in.requireRelationships();
    const JsonValue product = in.linkage("product");
    if (product.isAbsent()) {
        in.fail("product", QStringLiteral("relationship is required"));
    }
    const auto found = included.find(product["type"], product["id"]);
    // A product that is being read further up counts as not found, just like one that was not
    // included. Without this check, a product whose suggestion points back to itself would not be
    // reported here.
    if (!found || included.isOnPath(product["type"].textView(), product["id"].textView())) {
        throw JsonReadError(QStringLiteral("Product not found in included data"));
    }
    in.expectText("suggestion_type");
    in.expectText("prompt_text");
    UpsellSuggestion s;
    s.position = in.parsedInteger("position");
    // Reads the product only to prove that it is readable; the result is not stored.
    in.expectToOne<Product>("product", included);
    return s;
}

UpsellPlatformConfig UpsellPlatformConfig::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "upsell_platform_config");
    in.expectText("display_style");
    in.expectParsedInteger("max_visible");
    return {};
}

UpsellUpgrade UpsellUpgrade::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "upsell_upgrade");
    in.expectText("type");
    in.expectParsedInteger("attribute_id");
    in.expectText("upgrade_attribute");
    in.expectParsedDecimal("price_delta");
    in.expectText("prompt_text");
    return {};
}
