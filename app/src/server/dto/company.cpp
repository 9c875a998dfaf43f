/*
 * Builds a company from its resource and writes its flat JSON form. The online and domain settings
 * are first looked up among the included records and given readers of their own; then the
 * company's attributes are read, interleaved with checks on setting values that are not stored. A
 * missing setting is skipped along with its checks, while a present one can still fail the
 * company. Only the two kiosk values are kept from the settings.
 */
#include "server/dto/company.h"

#include "server/dto/store.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// The attributes of the setting a to-one relationship names, looked up under the relationship's
// own fixed type rather than the reference's "type". None when there is no such setting.
std::optional<JsonValue> settingAttributes(
    const RecordReader &in, const Included &included, FieldKey relationship)
{
    const JsonValue data = in.linkage(relationship);
    if (data.isAbsent()) {
        return std::nullopt;
    }
    const JsonValue id = data["id"];
    // A reference without a text id counts as no setting, the same as an absent relationship;
    // neither is reported as a failure.
    if (!id.isText()) {
        return std::nullopt;
    }
    const auto found = included.find(relationship, id.textView());
    if (!found || found->attributes().isAbsent()) {
        return std::nullopt;
    }
    // Missing attributes have already returned none above; attributes of another kind, such as a
    // list, are reported instead of being passed over.
    if (!found->attributes().isObject()) {
        in.fail(relationship, QStringLiteral("attributes must be a map"));
    }
    return found->attributes();
}

// Stores of a stores-available relationship are read (a bad one fails the company) and dropped.
void readStores(const RecordReader &in, const Included &included, FieldKey relationship)
{
    in.expectToMany<Store>(relationship, included);
}

// None means the setting has no list; an empty result means there is a list but it holds no usable
// url. For example [{"url": "a"}, 5] gives just "a", in the order sent.
std::optional<QStringList> kioskImages(const RecordReader &setting)
{
    const auto list = setting.optionalList("kiosk_welcome_images");
    if (!list) {
        return std::nullopt;
    }
    QStringList urls;
    for (const JsonValue element : list->elements()) {
        // An element that is not a map is skipped, so it does not cost the company its other
        // images.
        if (!element.isObject()) {
            continue;
        }
        if (const auto url
            = RecordReader::forMap(element, "kiosk_welcome_images").optionalText("url")) {
            urls.append(*url);
        }
    }
    return urls;
}

Json colorJson(const std::optional<ArgbColor> &color)
{
    if (!color) {
        return Json(nullptr);
    }
    // The padding to eight digits keeps a leading zero: 0x0a102030 gives "0a102030", not
    // "a102030".
    return jsonText(QString::asprintf("%08x", unsigned(*color)));
}

} // namespace

Company Company::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "company");
    in.requireAttributes();
    in.requireRelationships();
    // These readers stay empty when their setting is missing, so each later use has to test them
    // first.
    std::optional<RecordReader> online;
    if (const auto attributes = settingAttributes(in, included, "online_setting")) {
        online.emplace(RecordReader::forMap(*attributes, "online_setting"));
    }
    std::optional<RecordReader> domain;
    if (const auto attributes = settingAttributes(in, included, "domain_setting")) {
        domain.emplace(RecordReader::forMap(*attributes, "domain_setting"));
    }
    // The same two keys name both a relationship, checked here, and a boolean attribute, read
    // further down; only the boolean reaches the company.
    readStores(in, included, "collection_stores_available");
    readStores(in, included, "table_service_stores_available");

    Company c;
    c.logo = in.optionalObject<ImageData>("logo");
    c.id = in.id();
    c.name = in.text("name");
    c.homePageMessage = in.optionalText("home_page_message");
    c.cartMessage = in.optionalText("cart_message");
    c.description = in.optionalText("description");
    c.whiteLabel = in.lenientBoolean("white_label").value_or(false);
    if (online) {
        static constexpr FieldKey kImages[]
            = { "header_logo", "homepage_picture", "favicon", "product_place_holder" };
        // The images are only checked: an image that fails to read fails the company, but none is
        // stored.
        for (const FieldKey &key : kImages) {
            online->expectOptionalObject<ImageData>(key);
        }
    }
    c.deliveryStoresAvailable = in.optionalBoolean("delivery_stores_available").value_or(false);
    c.collectionStoresAvailable = in.optionalBoolean("collection_stores_available").value_or(false);
    c.tableServiceStoresAvailable
        = in.optionalBoolean("table_service_stores_available").value_or(false);
    c.appColor1 = in.optionalColor("app_color1");
    c.appColor2 = in.optionalColor("app_color2");
    c.appColor3 = in.optionalColor("app_color3");
    // The defaults replace only a value that reads as none.
    c.currencySymbol = in.optionalText("currency_symbol").value_or(kDefaultCurrencySymbol);
    c.currency = in.optionalText("currency").value_or(kDefaultCurrency);
    if (online) {
        static constexpr FieldKey kTexts[] = { "ios_app_id", "android_app_id", "about_us_text",
            "privacy_policy_text", "footer_company_text", "meta_description", "meta_title" };
        for (const FieldKey &key : kTexts) {
            online->expectOptionalText(key);
        }
    }
    if (domain) {
        domain->expectOptionalText("google_tracking_id");
        domain->expectOptionalText("google_tag_manager_id");
    }
    if (online) {
        // Without an online setting both kiosk members remain none.
        c.kioskWelcomeImages = kioskImages(*online);
        c.kioskSlideshowInterval = online->optionalInteger("kiosk_slideshow_interval");
    }
    return c;
}

// The JSON type keeps insertion order, so the keys go out in the order of these statements.
Json Company::toJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["name"] = jsonText(name);
    out["home_page_message"] = jsonText(homePageMessage);
    out["cart_message"] = jsonText(cartMessage);
    out["description"] = jsonText(description);
    out["logo"] = logo ? logo->toJson() : Json(nullptr);
    out["white_label"] = whiteLabel;
    out["delivery_stores_available"] = deliveryStoresAvailable;
    out["collection_stores_available"] = collectionStoresAvailable;
    out["table_service_stores_available"] = tableServiceStoresAvailable;
    out["app_color1"] = colorJson(appColor1);
    out["app_color2"] = colorJson(appColor2);
    out["app_color3"] = colorJson(appColor3);
    out["currency_symbol"] = jsonText(currencySymbol);
    out["currency"] = jsonText(currency);
    return out;
}
