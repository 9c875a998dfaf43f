#include "server/dto/upsell.h"

#include "server/dto/menu_reading.h"
#include "server/dto/product.h"
#include "server/json/json_errors.h"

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
    if (!found || included.isOnPath(product["type"].textView(), product["id"].textView())) {
        throw JsonReadError(QStringLiteral("Product not found in included data"));
    }
    in.text("suggestion_type");
    in.text("prompt_text");
    UpsellSuggestion s;
    s.position = menu_reading::requiredWhole(in, "position");
    in.resolve(product, included, [&](const Resource &r) { Product::fromJson(r, included); });
    in.value("trigger_product_id");
    return s;
}

UpsellPlatformConfig UpsellPlatformConfig::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "upsell_platform_config");
    in.text("display_style");
    menu_reading::requiredWhole(in, "max_visible");
    in.lenientInt("auto_dismiss_seconds");
    return {};
}

UpsellUpgrade UpsellUpgrade::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "upsell_upgrade");
    in.text("type");
    menu_reading::requiredWhole(in, "attribute_id");
    in.text("upgrade_attribute");
    menu_reading::requiredNumber(in, "price_delta");
    in.text("prompt_text");
    return {};
}
