/*
 * Reads a store with its settings from a resource and the resources included with it, and writes
 * it back as JSON. Failures are handled by part: those in the kiosk values are swallowed, while
 * those in the store's own fields end the read. Opening hours, structured address and coordinates
 * are not broken into fields but held as JSON text, which toJson parses again. Values that are
 * none go out as null, so the written keys are the same for every store.
 */
#include "server/dto/store.h"

#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// The store's online setting: the one its relationship names, else the first one included.
std::optional<Resource> onlineSetting(const RecordReader &in, const Included &included)
{
    const JsonValue data = in.linkage("online_setting");
    if (data.isObject()) {
        if (!data["type"].isText() || !data["id"].isText()) {
            // A reference without both texts cannot be looked up. It fails here and does not fall
            // through to the first included setting.
            in.fail("online_setting", QStringLiteral("reference must have a text type and id"));
        }
        if (auto found = included.find(data["type"], data["id"])) {
            return found;
        }
    } else if (!data.isAbsent()) {
        in.fail("online_setting", QStringLiteral("reference must be a map"));
    }
    // Reached when there is no reference, and also when the named setting is not among the
    // included resources.
    return included.firstOfType("online_setting");
}

// The kiosk's idle-screen values. A malformed online setting must not cost the terminal its
// store, so every failure here is dropped and leaves the values not yet read as none.
void readKiosk(Store &store, const RecordReader &in, const Included &included)
{
    try {
        const auto setting = onlineSetting(in, included);
        if (!setting || setting->attributes().isNull()) {
            return;
        }
        const RecordReader os = RecordReader::forMap(setting->attributes(), "online_setting");
        std::optional<QString> image;
        if (const auto welcome = os.optionalObject("kiosk_welcome_image")) {
            image = RecordReader::forMap(*welcome, "kiosk_welcome_image").optionalText("url");
        }
        const JsonValue list = os.value("kiosk_welcome_images");
        // An absent or empty list leaves kioskWelcomeImages none. A list with entries but no
        // usable url sets it to an empty list, so the two cases stay distinct.
        if (list.isArray() && list.size() > 0) {
            QStringList urls;
            for (const JsonValue element : list.elements()) {
                if (!element.isObject()) {
                    // An entry that is not an object is skipped, but a failure while reading an
                    // object's url leaves the loop and reaches the catch below, before the list is
                    // stored.
                    continue;
                }
                const auto url
                    = RecordReader::forMap(element, "kiosk_welcome_images").optionalText("url");
                if (url) {
                    urls.append(*url);
                }
            }
            store.kioskWelcomeImages = urls;
        }
        // The interval is read before the single image is stored. If it fails, both of those stay
        // none while the image list stored above is kept.
        const auto interval = os.optionalInteger("kiosk_slideshow_interval");
        store.kioskWelcomeImage = image;
        store.kioskSlideshowInterval = interval;
    } catch (const JsonReadError &) {
        // Kept as far as read; see above.
    }
}

// None when the value is missing or not a list. Entries that are not objects are passed over, but
// a failure inside fromInlineJson is not caught here and ends the store's read.
std::optional<QList<DiscountTemplate>> readDiscountTemplates(const RecordReader &in)
{
    const JsonValue list = in.value("discount_templates");
    if (!list.isArray()) {
        return std::nullopt;
    }
    QList<DiscountTemplate> out;
    for (const JsonValue element : list.elements()) {
        if (element.isObject()) {
            out.append(DiscountTemplate::fromInlineJson(element));
        }
    }
    return out;
}

// Keeps a JSON value as its serialized text, so the store can hold it without a type for its
// structure. heldToJson is the way back.
std::optional<QByteArray> heldJson(std::optional<JsonValue> value)
{
    if (!value) {
        return std::nullopt;
    }
    return dumpJson(toOrderedJson(*value));
}

std::optional<QByteArray> readOpeningHoursSchema(const RecordReader &in)
{
    const auto list = in.optionalList("opening_hours_schema");
    if (!list) {
        return std::nullopt;
    }
    // The schema is stored as text, so its shape has to be checked now; the later parse would
    // accept a list of anything.
    for (const JsonValue element : list->elements()) {
        if (!element.isObject()) {
            in.fail("opening_hours_schema", QStringLiteral("must hold only maps"));
        }
    }
    return heldJson(list);
}

Json heldToJson(const std::optional<QByteArray> &held)
{
    if (!held) {
        return Json(nullptr);
    }
    // Json::parse throws on malformed text, so a held field must contain one complete JSON value,
    // such as heldJson writes.
    return Json::parse(held->constBegin(), held->constEnd());
}

// None becomes null and an empty list becomes [], which keeps "not known" apart from "known to be
// empty".
Json textListToJson(const std::optional<QStringList> &list)
{
    if (!list) {
        return Json(nullptr);
    }
    Json out = Json::array();
    for (const QString &text : *list) {
        out.push_back(jsonText(text));
    }
    return out;
}

} // namespace

// The reads run in sequence and the first failure ends them, so their order decides which problem
// is reported when a store has several. Moving a line can change that error.
Store Store::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "store");
    in.requireAttributes();
    in.requireRelationships();
    Store s;
    s.logo = ImageData::fromJson(in.object("logo"));
    s.loyaltyRule = in.toOne<LoyaltyRule>("loyalty_rule", included);
    s.receipt = in.toOne<Receipt>("reciept", included);
    s.address = in.toOne<Address>("address", included);
    // Fills its fields through the reference and drops its own read errors, so the lines below run
    // whatever state the kiosk setting is in.
    readKiosk(s, in, included);
    s.discountTemplates = readDiscountTemplates(in);
    s.id = in.id();
    s.name = in.text("name");
    s.telephone = in.optionalText("telephone");
    s.vatRegistrationNo = in.optionalText("vat_registration_no");
    in.expectOptionalText("api_key"); // checked, never kept
    s.collectionTimeEta = in.optionalInteger("collection_time_eta");
    s.collectionTempDisabled = in.optionalBoolean("collection_temp_disabled");
    s.deliveryTimeEta = in.optionalInteger("delivery_time_eta");
    s.deliveryTempDisabled = in.optionalBoolean("delivery_temp_disabled");
    s.advanceOrders = in.optionalInteger("advance_orders");
    s.cashPayment = in.optionalBoolean("cash_payment");
    // Takes the whole attribute set, since the timers pick out their own keys.
    s.tableOrderTimers = TableOrderTimers::fromStoreAttributes(in.fields());
    s.openingTime = in.lenientLocalDateTime("opening_time");
    s.closingTime = in.lenientLocalDateTime("closing_time");
    s.openingHoursSchema = readOpeningHoursSchema(in);
    s.structuredAddress = heldJson(in.optionalObject("structured_address"));
    s.geoCoordinates = heldJson(in.optionalObject("geo_coordinates"));
    s.canonicalUrl = in.optionalText("canonical_url");
    s.ogImage = in.optionalText("og_image");
    s.servesCuisine = in.optionalTexts("serves_cuisine");
    s.priceRange = in.optionalText("price_range");
    s.offersDelivery = in.optionalBoolean("offers_delivery");
    s.offersTakeaway = in.optionalBoolean("offers_takeaway");
    s.dineInAvailable = in.optionalBoolean("dine_in_available");
    s.acceptsReservations = in.optionalBoolean("accepts_reservations");
    return s;
}

Json Store::toJson() const
{
    Json out = Json::object();
    out["id"] = jsonText(id);
    out["name"] = jsonText(name);
    out["logo"] = logo.toJson();
    out["telephone"] = jsonText(telephone);
    out["vat_registration_no"] = jsonText(vatRegistrationNo);
    out["collection_time_eta"] = jsonOptional(collectionTimeEta);
    out["collection_temp_disabled"] = jsonOptional(collectionTempDisabled);
    out["delivery_time_eta"] = jsonOptional(deliveryTimeEta);
    out["delivery_temp_disabled"] = jsonOptional(deliveryTempDisabled);
    out["advance_orders"] = jsonOptional(advanceOrders);
    out["cash_payment"] = jsonOptional(cashPayment);
    // Address and loyalty rule came from separate included resources but are written inline,
    // inside the store's own object.
    out["address"] = address ? address->toInlineJson() : Json(nullptr);
    out["loyalty_rule"] = loyaltyRule ? loyaltyRule->toInlineJson() : Json(nullptr);
    out["table_order_timers"] = tableOrderTimers.toJson();
    out["opening_time"] = jsonDateTime(openingTime);
    out["closing_time"] = jsonDateTime(closingTime);
    out["opening_hours_schema"] = heldToJson(openingHoursSchema);
    out["structured_address"] = heldToJson(structuredAddress);
    out["geo_coordinates"] = heldToJson(geoCoordinates);
    out["canonical_url"] = jsonText(canonicalUrl);
    out["og_image"] = jsonText(ogImage);
    out["serves_cuisine"] = textListToJson(servesCuisine);
    out["price_range"] = jsonText(priceRange);
    out["offers_delivery"] = jsonOptional(offersDelivery);
    out["offers_takeaway"] = jsonOptional(offersTakeaway);
    out["dine_in_available"] = jsonOptional(dineInAvailable);
    out["accepts_reservations"] = jsonOptional(acceptsReservations);
    out["kiosk_welcome_image"] = jsonText(kioskWelcomeImage);
    out["kiosk_welcome_images"] = textListToJson(kioskWelcomeImages);
    out["kiosk_slideshow_interval"] = jsonOptional(kioskSlideshowInterval);
    // A store with an empty template list writes [], and one whose answer had no list writes null,
    // matching the two results of readDiscountTemplates.
    if (discountTemplates) {
        Json templates = Json::array();
        for (const DiscountTemplate &t : *discountTemplates) {
            templates.push_back(t.toJson());
        }
        out["discount_templates"] = templates;
    } else {
        out["discount_templates"] = nullptr;
    }
    return out;
}
