/*
 * Converts menu resources from the server into flat cache records and writes most of them back in
 * the server's resource form. Each fromJson goes through one attribute reader, replaces left-out
 * values with defaults, reduces relationships to ids and stamps the time; toApiFormat rebuilds
 * attributes and references from those fields. Defaults are therefore written out as if the server
 * had sent them, while cache-only fields such as the time and position are not written. The rest
 * turns stored codes into enum values, builds search terms and gives short texts for records.
 */
#include "cache/menu_cache_records.h"

#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"

#include <QSet>

#include <algorithm>

namespace {

const QString kWhite = QStringLiteral("#ffffff");
const QString kBlack = QStringLiteral("#000000");
// Prices are kept as text throughout, so the default is a text too.
const QString kZeroPrice = QStringLiteral("0.0");

// The resource's own id in text form; a resource without one is kept under "null".
QString resourceId(const Resource &resource)
{
    const JsonValue id = resource.id();
    return id.isAbsent() ? QStringLiteral("null") : jsonTextForm(id);
}

// Menu resources must carry their attributes as a map; the readers below look at nothing else.
RecordReader attributesOf(const Resource &resource, const char *record)
{
    RecordReader in(resource, record, TypeCheck::none);
    in.requireAttributes();
    return in;
}

// "image": an optional map whose "url" is an optional text.
std::optional<QString> readImageUrl(const RecordReader &in)
{
    const std::optional<JsonValue> image = in.optionalObject("image");
    if (!image) {
        return std::nullopt;
    }
    // An image without a url gives the same result as no image at all, so imageJson later writes
    // null for both. The record name is handed on so that a failure inside the map still names the
    // record it belongs to.
    return RecordReader::forMap(*image, in.record()).optionalText("url");
}

// The ids of a to-many relationship in list order; an absent relationship or list is empty.
QStringList idList(const RecordReader &in, std::string_view name)
{
    const JsonValue data = in.linkage(name);
    QStringList ids;
    if (data.isMissing()) {
        return ids;
    }
    // Only a missing list counts as empty. Data of another shape, such as a single reference map,
    // fails the whole record, so a malformed relationship is not mistaken for one without entries.
    if (!data.isArray()) {
        in.fail(name, QStringLiteral("must hold a list of references"));
    }
    ids.reserve(data.size());
    for (const JsonValue reference : data.elements()) {
        if (!reference.isObject()) {
            in.fail(name, QStringLiteral("holds a reference that is not a map"));
        }
        // Ids are appended as they come: the server's order is kept, and an id listed twice stays
        // twice.
        ids.append(jsonTextForm(reference["id"]));
    }
    return ids;
}

// The id of a to-one relationship's reference in text form; "" when not given.
QString referencedId(const RecordReader &in, std::string_view name)
{
    const JsonValue data = in.linkage(name);
    if (data.isMissing()) {
        return {};
    }
    if (!data.isObject()) {
        in.fail(name, QStringLiteral("must hold one reference map"));
    }
    // A reference map without an id ends like a missing relationship, as an empty text, so callers
    // cannot tell the two apart.
    return RecordReader::forMap(data, in.record()).optionalTextForm("id").value_or(QString());
}

// The record id as the whole number the server's own form carries in its attributes.
qint64 integerId(const QString &id, const char *record)
{
    // The conversion alone is not enough, as toLongLong also accepts surrounding spaces. " 12"
    // converts but fails the digit test, "-5" passes both and gives -5, and "99999999999999999999"
    // is all digits but overflows, so ok is false. A lone "-" leaves the digit test nothing to
    // check and is caught by ok.
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    const bool digitsOnly = !id.isEmpty()
        && std::all_of(id.begin() + (id.startsWith(QLatin1Char('-')) ? 1 : 0), id.end(),
            [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    // The "null" that resourceId puts in for a missing id fails here too, so such a record can be
    // read and kept but not written back by a toApiFormat that needs the number.
    if (!ok || !digitsOnly) {
        throw JsonFormatError(QStringLiteral("%1: the id \"%2\" is not a whole number")
                                  .arg(QLatin1String(record), id));
    }
    return value;
}

// The reverse of readImageUrl: the key stays in the output with a null value when there is no url.
Json imageJson(const std::optional<QString> &url)
{
    return url ? Json { { "url", jsonText(*url) } } : Json(nullptr);
}

// Builds what idList reads back. Ids 3 and 5 with type "tag" give
// {"data":[{"id":"3","type":"tag"},{"id":"5","type":"tag"}]}; starting from an array makes an
// empty list come out as "data":[].
Json referenceList(const QStringList &ids, const char *type)
{
    Json data = Json::array();
    for (const QString &id : ids) {
        data.push_back(Json { { "id", jsonText(id) }, { "type", type } });
    }
    return Json { { "data", std::move(data) } };
}

QString positionText(const std::optional<qint64> &position)
{
    return position ? QString::number(*position) : QStringLiteral("null");
}

} // namespace

// An unknown code falls back to category instead of producing an invalid enum value, which
// describe would use as an index past its table. With the five names listed there, 4 is
// attributeOption and 5 becomes category. The bound holds only while attributeOption is the last
// enumerator and the values have no gaps.
NavigationType navigationTypeFromCode(quint8 code)
{
    return code <= quint8(NavigationType::attributeOption) ? NavigationType(code)
                                                           : NavigationType::category;
}

// Works as above with four values: 3 is optionValue, and 4 or more becomes product. A new last
// enumerator has to replace optionValue in this comparison.
SearchEntryType searchEntryTypeFromCode(quint8 code)
{
    return code <= quint8(SearchEntryType::optionValue) ? SearchEntryType(code)
                                                        : SearchEntryType::product;
}

QString describe(NavigationType type)
{
    // Indexed by the enum's numeric value, so the names must stay in the order of the enumerators,
    // and a new enumerator needs its name here.
    static const char *const names[]
        = { "category", "product", "attribute", "option", "attributeOption" };
    return QStringLiteral("NavigationType.") + QLatin1String(names[int(type)]);
}

QString describe(SearchEntryType type)
{
    // The same rule as for the navigation names: one entry per enumerator, in the same order.
    static const char *const names[] = { "product", "attribute", "option", "optionValue" };
    return QStringLiteral("SearchEntryType.") + QLatin1String(names[int(type)]);
}

// --- Categories ------------------------------------------------------------------------------

CachedCategory CachedCategory::fromJson(const Resource &resource, qint64 position)
{
    const RecordReader in = attributesOf(resource, "category");
    CachedCategory c;
    c.id = resourceId(resource);
    // The name and friendly_id have no fallback, unlike the optional attributes below.
    c.name = in.text("name");
    c.friendlyId = in.text("friendly_id");
    c.description = in.optionalText("description").value_or(QString());
    c.splitProducts = in.optionalBoolean("split_products").value_or(false);
    c.bgBtnColour = in.optionalText("bg_btn_colour").value_or(kWhite);
    c.frBtnColour = in.optionalText("fr_btn_colour").value_or(kBlack);
    c.imageUrl = readImageUrl(in);
    c.cachedAt = QDateTime::currentDateTime();
    // The position comes from the caller, not from the resource.
    c.position = position;
    // Stays optional instead of getting a default, so toApiFormat can still tell a category
    // without a display type from one that has it.
    c.displayType = in.optionalText("display_type");
    return c;
}

// A category read without colours is written with "#ffffff" and "#000000". Unlike the other
// records, its attributes repeat no numeric id, so an id that is not a number does not make this
// throw.
Json CachedCategory::toApiFormat() const
{
    return Json { { "id", jsonText(id) }, { "type", "category" },
        { "attributes",
            Json { { "friendly_id", jsonText(friendlyId) }, { "name", jsonText(name) },
                { "description", jsonText(description) }, { "split_products", splitProducts },
                { "bg_btn_colour", jsonText(bgBtnColour) },
                { "fr_btn_colour", jsonText(frBtnColour) }, { "image", imageJson(imageUrl) },
                { "display_type", jsonText(displayType) } } } };
}

QString CachedCategory::describe() const
{
    return QStringLiteral("CachedCategory(id: %1, name: %2, position: %3)")
        .arg(id, name, positionText(position));
}

// --- Products --------------------------------------------------------------------------------

CachedProduct CachedProduct::fromJson(
    const Resource &resource, const QString &categoryId, qint64 position)
{
    const RecordReader in = attributesOf(resource, "product");
    CachedProduct p;
    p.id = resourceId(resource);
    p.name = in.text("name");
    // Falls back to the name, which must therefore be read first.
    p.nameReceipt = in.optionalText("name_receipt").value_or(p.name);
    p.description = in.optionalText("description").value_or(QString());
    p.prodType = in.text("prod_type");
    p.bgBtnColour = in.optionalText("bg_btn_colour").value_or(kWhite);
    p.frBtnColour = in.optionalText("fr_btn_colour").value_or(kBlack);
    p.imageUrl = readImageUrl(in);
    p.price = in.optionalTextForm("price").value_or(kZeroPrice);
    p.optionValues = in.optionalBoolean("option_values").value_or(false);
    // The category is the one the caller read the product under; nothing in the resource is
    // consulted for it.
    p.categoryId = categoryId;
    p.attributeIds = idList(in, "product_attributes");
    p.tagIds = idList(in, "tags");
    p.cachedAt = QDateTime::currentDateTime();
    // Derived from the ids read above, so it has to come after them: two attribute ids give true,
    // an empty or absent list gives false.
    p.hasAttributes = !p.attributeIds.isEmpty();
    p.hasOptions = p.optionValues;
    p.position = position;
    p.featureRank = in.optionalInteger("feature_rank");
    p.featureReason = in.optionalText("feature_reason");
    return p;
}

// The id appears twice, as text on the resource and as a whole number in the attributes, and
// integerId throws when the text is not one. The category, hasAttributes and hasOptions are left
// out: fromJson takes the first from its caller and derives the other two again.
Json CachedProduct::toApiFormat() const
{
    return Json { { "id", jsonText(id) }, { "type", "product" },
        { "attributes",
            Json { { "id", integerId(id, "product") }, { "name", jsonText(name) },
                { "name_receipt", jsonText(nameReceipt) }, { "description", jsonText(description) },
                { "prod_type", jsonText(prodType) }, { "bg_btn_colour", jsonText(bgBtnColour) },
                { "fr_btn_colour", jsonText(frBtnColour) }, { "image", imageJson(imageUrl) },
                { "price", jsonText(price) }, { "option_values", optionValues },
                { "feature_rank", jsonOptional(featureRank) },
                { "feature_reason", jsonText(featureReason) } } },
        { "relationships",
            Json { { "product_attributes", referenceList(attributeIds, "product_attribute") },
                { "tags", referenceList(tagIds, "tag") } } } };
}

QString CachedProduct::describe() const
{
    return QStringLiteral("CachedProduct(id: %1, name: %2, type: %3, position: %4)")
        .arg(id, name, prodType, positionText(position));
}

// --- Product attributes ----------------------------------------------------------------------

CachedProductAttribute CachedProductAttribute::fromJson(const Resource &resource, qint64 position)
{
    const RecordReader in = attributesOf(resource, "product_attribute");
    CachedProductAttribute a;
    a.id = resourceId(resource);
    a.name = in.text("name");
    a.ignoreSplit = in.optionalBoolean("ignore_split").value_or(false);
    a.price = in.optionalTextForm("price").value_or(kZeroPrice);
    a.optionValues = in.optionalBoolean("option_values").value_or(false);
    // Only the id of the owning product is kept; the product itself is not looked up.
    a.productId = referencedId(in, "product");
    a.cachedAt = QDateTime::currentDateTime();
    a.position = position;
    return a;
}

// Throws for an id that is not a whole number, as for products. The product relationship is
// to-one, so its data is a single reference map and not a list, which is the shape referencedId
// requires when reading.
Json CachedProductAttribute::toApiFormat() const
{
    return Json { { "id", jsonText(id) }, { "type", "product_attribute" },
        { "attributes",
            Json { { "id", integerId(id, "product_attribute") }, { "name", jsonText(name) },
                { "ignore_split", ignoreSplit }, { "price", jsonText(price) },
                { "option_values", optionValues } } },
        { "relationships",
            Json { { "product",
                Json { { "data",
                    Json { { "id", jsonText(productId) }, { "type", "product" } } } } } } } };
}

QString CachedProductAttribute::describe() const
{
    return QStringLiteral("CachedProductAttribute(id: %1, name: %2, price: %3, position: %4)")
        .arg(id, name, price, positionText(position));
}

// --- Tags ------------------------------------------------------------------------------------

CachedTag CachedTag::fromJson(const Resource &resource)
{
    const RecordReader in = attributesOf(resource, "tag");
    CachedTag t;
    t.id = resourceId(resource);
    t.name = in.text("name");
    // A tag that does not say it is an allergen is kept as not being one.
    t.allergen = in.optionalBoolean("allergen").value_or(false);
    t.code = in.optionalText("code").value_or(QString());
    t.imageUrl = readImageUrl(in);
    t.cachedAt = QDateTime::currentDateTime();
    return t;
}

QString CachedTag::describe() const
{
    return QStringLiteral("CachedTag(id: %1, name: %2, allergen: %3)")
        .arg(id, name, allergen ? QStringLiteral("true") : QStringLiteral("false"));
}

// --- Product options -------------------------------------------------------------------------

CachedProductOption CachedProductOption::fromJson(const Resource &resource, qint64 position)
{
    const QString unknown = QStringLiteral("Unknown Option");
    const RecordReader in = attributesOf(resource, "product_option");
    CachedProductOption o;
    o.id = resourceId(resource);
    // Read in text form and with a fallback, so an option without a name is kept under the
    // placeholder, where a category or product has no such fallback.
    o.name = in.optionalTextForm("name").value_or(unknown);
    o.isEnable = in.optionalBoolean("is_enable").value_or(true);
    o.showOnReceipts = in.optionalBoolean("show_on_receipts").value_or(true);
    o.freeQuantity = in.optionalInteger("free_quantity").value_or(0);
    o.freePrice = in.optionalTextForm("free_price").value_or(kZeroPrice);
    // With both limits left out, the record holds a maximum of 1 and a minimum of 0.
    o.maxValPerOpt = in.optionalInteger("max_val_per_opt").value_or(1);
    o.minValPerOpt = in.optionalInteger("min_val_per_opt").value_or(0);
    // Uses the name settled above, so an option with neither name has "Unknown Option" in both
    // fields.
    o.nameOnline = in.optionalTextForm("name_online").value_or(o.name);
    o.optionValueIds = idList(in, "product_option_values");
    o.cachedAt = QDateTime::currentDateTime();
    o.position = position;
    return o;
}

// Values are written as references only, in the order of optionValueIds; their names and prices
// are not part of this resource. The numeric id in the attributes makes this throw for an id that
// is not a whole number.
Json CachedProductOption::toApiFormat() const
{
    return Json { { "id", jsonText(id) }, { "type", "product_option" },
        { "attributes",
            Json { { "id", integerId(id, "product_option") }, { "name", jsonText(name) },
                { "is_enable", isEnable }, { "show_on_receipts", showOnReceipts },
                { "free_quantity", freeQuantity }, { "free_price", jsonText(freePrice) },
                { "max_val_per_opt", maxValPerOpt }, { "min_val_per_opt", minValPerOpt },
                { "name_online", jsonText(nameOnline) } } },
        { "relationships",
            Json { { "product_option_values",
                referenceList(optionValueIds, "product_option_value") } } } };
}

QString CachedProductOption::describe() const
{
    return QStringLiteral("CachedProductOption(id: %1, name: %2, position: %3)")
        .arg(id, name, positionText(position));
}

// --- Option values ---------------------------------------------------------------------------

CachedProductOptionValue CachedProductOptionValue::fromJson(const Resource &resource)
{
    const RecordReader in = attributesOf(resource, "product_option_value");
    CachedProductOptionValue v;
    v.id = resourceId(resource);
    v.name = in.optionalTextForm("name").value_or(QStringLiteral("Unknown Option Value"));
    // Colours are read in text form here, while categories and products read theirs as plain text.
    v.bgBtnColour = in.optionalTextForm("bg_btn_colour").value_or(kWhite);
    v.frBtnColour = in.optionalTextForm("fr_btn_colour").value_or(kBlack);
    v.price = in.optionalTextForm("price").value_or(kZeroPrice);
    v.optionId = referencedId(in, "product_option");
    v.cachedAt = QDateTime::currentDateTime();
    return v;
}

QString CachedProductOptionValue::describe() const
{
    // One arg call with all the values fills the markers in a single pass, so a name that itself
    // contains "%3" is not replaced by the price. Chained calls would not give that.
    return QStringLiteral("CachedProductOptionValue(id: %1, name: %2, price: %3)")
        .arg(id, name, price);
}

// --- Navigation and search -------------------------------------------------------------------

QString NavigationStep::describe() const
{
    // The leading :: is needed because the member function of the same name hides the free one.
    return QStringLiteral("NavigationStep(name: %1, type: %2)").arg(name, ::describe(type));
}

// Gives the whole name first, then its words, then the extra texts, all in lower case and without
// repeats. "Chicken Tikka Chicken" with the extra "Extra Hot" gives "chicken tikka chicken",
// "chicken", "tikka", "extra hot": extras are not split into words. A one-word name gives a single
// term, as its only word equals the whole.
QStringList SearchIndexEntry::generateSearchTerms(
    const QString &name, const QStringList &extraTexts)
{
    QStringList terms;
    // The set answers whether a term is already there, while the list keeps the order in which
    // terms were added.
    QSet<QString> seen;
    const auto add = [&](const QString &term) {
        if (!seen.contains(term)) {
            seen.insert(term);
            terms.append(term);
        }
    };
    const QString lower = name.toLower();
    add(lower);
    // Splits at spaces only, so "coca-cola" stays one word; skipping empty parts keeps double
    // spaces from adding an empty term.
    for (const QString &word : lower.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        add(word);
    }
    for (const QString &extra : extraTexts) {
        add(extra.toLower());
    }
    return terms;
}

QString SearchIndexEntry::describe() const
{
    return QStringLiteral("SearchIndexEntry(name: %1, type: %2)").arg(name, ::describe(type));
}
