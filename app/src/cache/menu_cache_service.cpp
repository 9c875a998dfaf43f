/*
 * Keeps an offline copy of the menu in a MenuCacheStore and answers menu requests from it. An
 * incoming server document is parsed on the reading thread, and its records, the document or both
 * are then written with a time stamp in one transaction. Reads either parse a stored document
 * again or rebuild one of the server's form from decoded records. The cache and get calls first
 * run ensureInitialized, which opens the store and empties it when its format version differs.
 * Categories, products and documents are filed under the selected brand, so setBrandId changes
 * what later calls see; attributes, tags, options and option values are shared.
 */
#include "cache/menu_cache_service.h"

#include "server/json/reading_thread.h"

#include "cache/menu_cache_store.h"
#include "cache/menu_record_codec.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "utils/log_categories.h"

#include <algorithm>

// A record read from a document on the reading thread, ready to be stored.
struct MenuRecordToStore
{
    MenuBox box;
    bool shared; // stored under no brand
    QString id;
    // The record as encoded by menu_record_codec; decodeAll and decodeOne read it back, so the box
    // must match the record type.
    QByteArray bytes;
    // Set for products, which are later looked up by category; the other kinds leave it empty.
    std::optional<QString> categoryId;
    // Place in the server's list. Tags and option values are stored without one.
    std::optional<qint64> position;
};

namespace {

// Store-wide entries.
const QString kVersionEntry = QStringLiteral("cache_version");
const QString kOwnerEntry = QStringLiteral("menu_cache_owner");

// Kinds of the per-brand meta entries.
const QString kCategoriesStamp = QStringLiteral("categories_last_updated");
// Filed per category id together with kProductsStamp. cachedCategoryIds lists the subjects of this
// kind, so removing the entry also takes the category out of that set.
const QString kCategoryDocument = QStringLiteral("api_response");
const QString kProductsStamp = QStringLiteral("products_last_updated");
// Filed per option key, as is its stamp.
const QString kOptionsDocument = QStringLiteral("product_options_api_response");
const QString kOptionsStamp = QStringLiteral("product_options_last_updated");
const QString kDealsDocument = QStringLiteral("deals_api_response");
const QString kDealsStamp = QStringLiteral("deals_last_updated");
const QString kDealLinesDocument = QStringLiteral("deal_lines_api_response");
const QString kDealLinesStamp = QStringLiteral("deal_lines_last_updated");
const QString kMenuVersion = QStringLiteral("menu_version");
// The subject the deals getters ask for. cacheDeals files under the key its caller passes, so they
// find a document cached with the key "all" and no other.
const QString kAllDeals = QStringLiteral("all");

// The boxes clearAll empties. A new kind of record has to be added here too, or its records
// outlive a format or owner change.
const QList<MenuBox> kRecordBoxes
    = { MenuBox::categories, MenuBox::products, MenuBox::productAttributes, MenuBox::tags,
          MenuBox::productOptions, MenuBox::productOptionValues };

// Shared records (attributes, tags, options, option values) belong to no brand.
const QString kSharedBrand;

// Local time in ISO form with milliseconds and no zone offset. The checks here test whether a
// stamp exists, not how old it is.
QString writeStamp()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// A document of the server's form whose "data" is `resources`.
ServerDocument resourceList(Json resources)
{
    // The nested braces make an object with the key "data", not an array. Writing it out and
    // parsing it again gives callers the same type as a fresh server answer; an empty list becomes
    // {"data":[]}.
    return ServerDocument::parse(dumpJson(Json { { "data", std::move(resources) } }));
}

template<class Record> Json apiFormats(const QList<Record> &records)
{
    // Starts as an explicit array, since a default Json value is null and an empty list would then
    // be written as null instead of [].
    Json out = Json::array();
    for (const Record &record : records) {
        out.push_back(record.toApiFormat());
    }
    return out;
}

// Keeps the store's order, one record for each stored value. `Record` must be the type the box was
// filled with.
template<class Record> QList<Record> decodeAll(const QList<QByteArray> &stored)
{
    QList<Record> out;
    out.reserve(stored.size());
    for (const QByteArray &bytes : stored) {
        out.append(menu_record_codec::decode<Record>(bytes));
    }
    return out;
}

template<class Record> std::optional<Record> decodeOne(const std::optional<QByteArray> &stored)
{
    if (!stored) {
        return std::nullopt;
    }
    return menu_record_codec::decode<Record>(*stored);
}

// A whole decimal number that fits an int, nothing else.
std::optional<int> wholeNumber(const std::optional<QString> &text)
{
    // A missing entry and unusable text give the same empty result, so a caller cannot tell them
    // apart.
    if (!text) {
        return std::nullopt;
    }
    const QString t = *text;
    const qsizetype start = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Rejects "" (size 0, start 0) and a lone "-" (size 1, start 1). The digit check also refuses
    // "+5" and " 5", which toInt alone would accept.
    if (t.size() == start || !std::all_of(t.begin() + start, t.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        })) {
        return std::nullopt;
    }
    // Digits alone do not prove the value fits: "2147483648" passes the check above, but toInt
    // reports failure and the result is empty.
    bool ok = false;
    const int value = t.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QSet<QString> toIdSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

template<class Record>
MenuRecordToStore toStore(MenuBox box, bool shared, const Record &record,
    std::optional<QString> categoryId = std::nullopt, std::optional<qint64> position = std::nullopt)
{
    return MenuRecordToStore { box, shared, record.id, menu_record_codec::encode(record),
        std::move(categoryId), position };
}

// Whether `document` reads as a document of the server's form, checked on the reading thread.
QCoro::Task<void> requireReadable(QByteArray document)
{
    // The parsed document is dropped because callers store the original bytes. The parse is run
    // for its failure on text that cannot be read.
    auto parse = [document = std::move(document)] {
        (void)ServerDocument::parse(document);
        return true;
    };
    co_await reading_thread::run(std::move(parse));
}

} // namespace

MenuCacheService::MenuCacheService()
    : MenuCacheService([] {
        // Every service over the terminal's own file shares one open store.
        static std::weak_ptr<MenuCacheStore> shared;
        // The weak pointer does not keep the store alive: services hold the shared ownership, and
        // once the last one lets go, the next service creates a new store.
        std::shared_ptr<MenuCacheStore> store = shared.lock();
        if (!store) {
            store = std::make_shared<MenuCacheStore>(MenuCacheStore::defaultFilePath());
            shared = store;
        }
        return store;
    }())
{ }

MenuCacheService::MenuCacheService(std::shared_ptr<MenuCacheStore> store)
    : m_store(std::move(store))
{ }

MenuCacheService::~MenuCacheService() = default;

void MenuCacheService::useStore(std::shared_ptr<MenuCacheStore> store)
{
    // Ignored once the service is initialized, because the version check ran on the old store and
    // would not be repeated for the new one. A null store is ignored too, so m_store stays usable.
    if (!m_initialized && store) {
        m_store = std::move(store);
    }
}

void MenuCacheService::setBrandId(std::optional<QString> brandId)
{
    // Nothing is loaded or moved here. The cache calls copy the brand before they wait for the
    // reading thread, so a change during the wait does not redirect their writes.
    m_brandId = std::move(brandId);
}

// --- Lifecycle and version -------------------------------------------------------------------

void MenuCacheService::ensureInitialized()
{
    if (!m_initialized) {
        openAndCheckVersion();
    }
}

void MenuCacheService::openAndCheckVersion()
{
    m_store->open();
    const std::optional<QString> version = m_store->info(kVersionEntry);
    // A missing version also compares as different, so a new store goes through the same clearing
    // and marking as an outdated one.
    if (version != QLatin1String(cacheVersion)) {
        if (version) {
            qCInfo(lcMenuCache, "Menu cache format %s found, %s expected: emptying it",
                qPrintable(*version), cacheVersion);
        } else {
            qCDebug(lcMenuCache, "New menu cache: marking it format %s", cacheVersion);
        }
        // Clearing and marking share one transaction, so the store is not marked with the current
        // format while it still holds records of another.
        MenuCacheStore::Transaction transaction(*m_store);
        clearAll();
        m_store->putInfo(kVersionEntry, QLatin1String(cacheVersion));
        transaction.commit();
    }
    // Set last: if opening or clearing throws, the flag stays false and the next call tries again.
    m_initialized = true;
}

void MenuCacheService::clearAll()
{
    // Opens no transaction itself; a caller that must write something along with the clearing
    // wraps both in its own.
    m_store->clearRecordsAndMeta(kRecordBoxes);
}

QCoro::Task<void> MenuCacheService::initialize()
{
    // Lets a caller open the store ahead of time; the other calls would otherwise do it on first
    // use.
    ensureInitialized();
    co_return;
}

QCoro::Task<void> MenuCacheService::clearCache()
{
    ensureInitialized();
    clearAll();
    co_return;
}

// Returns true when another owner's content was thrown away. On a fresh store, claiming "A" gives
// false, "A" again gives false without a write, and then "B" empties the store and gives true.
QCoro::Task<bool> MenuCacheService::claimFor(QString ownerKey)
{
    ensureInitialized();
    const std::optional<QString> owner = m_store->info(kOwnerEntry);
    if (owner == ownerKey) {
        co_return false;
    }
    MenuCacheStore::Transaction transaction(*m_store);
    // A store without an owner keeps what it holds: the first claim adds the owner entry and
    // clears nothing.
    if (owner) {
        qCInfo(lcMenuCache, "The menu cache belonged to another terminal or server: emptying it");
        clearAll();
    }
    m_store->putInfo(kOwnerEntry, ownerKey);
    transaction.commit();
    // `owner` was read before the new key was written, so it still tells whether there was an
    // earlier owner.
    co_return owner.has_value();
}

std::optional<int> MenuCacheService::menuVersion() const
{
    // Does not open the store: until some other call has initialized the service, the version is
    // reported as unknown.
    if (!m_initialized) {
        return std::nullopt;
    }
    // Read on every request: a failing store must not fail the request.
    try {
        return wholeNumber(m_store->meta(brand(), kMenuVersion));
    } catch (const MenuCacheError &e) {
        qCWarning(lcMenuCache, "Cannot read the applied menu version: %s", e.what());
        return std::nullopt;
    }
}

QCoro::Task<void> MenuCacheService::setMenuVersion(int version)
{
    ensureInitialized();
    // Stored as plain decimal text, the form wholeNumber accepts when menuVersion reads it back.
    m_store->putMeta(brand(), kMenuVersion, QString(), QString::number(version));
    co_return;
}

// --- Stored documents ------------------------------------------------------------------------

void MenuCacheService::storeDocument(const QString &brandKey, const QByteArray &document,
    const QString &documentKind, const QString &stampKind, const QString &subject)
{
    // Valid UTF-8 comes back as the same bytes from toUtf8, which holdsProducts relies on when it
    // compares documents. The caller holds the transaction that keeps document and stamp together.
    m_store->putMeta(brandKey, documentKind, subject, QString::fromUtf8(document));
    m_store->putMeta(brandKey, stampKind, subject, writeStamp());
}

void MenuCacheService::storeRecords(
    const QString &brandKey, const QList<MenuRecordToStore> &records)
{
    for (const MenuRecordToStore &r : records) {
        // Shared records are filed without a brand, so the same attribute or option is found
        // whichever brand is selected. The caller supplies the transaction.
        m_store->putRecord(
            r.box, r.shared ? kSharedBrand : brandKey, r.id, r.bytes, r.categoryId, r.position);
    }
}

QCoro::Task<std::optional<ServerDocument>> MenuCacheService::storedDocument(
    QString kind, QString subject) const
{
    // The store is read on the calling side, with the brand selected at that moment; just the text
    // is handed to the reading thread for parsing.
    std::optional<QString> text = m_store->meta(brand(), kind, subject);
    if (!text) {
        co_return std::nullopt;
    }
    auto parse = [text = std::move(*text)] {
        return std::optional<ServerDocument>(ServerDocument::parse(text.toUtf8()));
    };
    co_return co_await reading_thread::run(std::move(parse));
}

// --- Categories ------------------------------------------------------------------------------

QCoro::Task<void> MenuCacheService::cacheCategories(QByteArray document)
{
    ensureInitialized();
    // Filed under the brand selected when asked, whatever is selected once the list is read.
    const std::optional<QString> brandId = m_brandId;
    // Every record is read, on the reading thread, before anything is written, so a bad list
    // changes nothing.
    auto read = [document = std::move(document)] {
        const ServerDocument doc = ServerDocument::parse(document);
        const QList<Resource> resources = doc.resources();
        QList<MenuRecordToStore> categories;
        categories.reserve(resources.size());
        for (qsizetype i = 0; i < resources.size(); ++i) {
            // The list index is passed as the position, so the server's order can be kept: the
            // third category gets 2.
            const CachedCategory c = CachedCategory::fromJson(resources[i], i);
            categories.append(toStore(MenuBox::categories, false, c, std::nullopt, c.position));
        }
        return categories;
    };
    const QList<MenuRecordToStore> categories = co_await reading_thread::run(std::move(read));
    const QString brandKey = brandId.value_or(QString());
    // Opened after the wait, so no transaction stays open while the coroutine is suspended and
    // other calls may use the store.
    MenuCacheStore::Transaction transaction(*m_store);
    // The old list goes in the same transaction as the new one arrives, so categories the server
    // no longer sends disappear and a failed write does not leave the brand half filled.
    m_store->removeRecords(MenuBox::categories, brandId);
    storeRecords(brandKey, categories);
    m_store->putMeta(brandKey, kCategoriesStamp, QString(), writeStamp());
    transaction.commit();
}

QCoro::Task<QList<CachedCategory>> MenuCacheService::getCachedCategories()
{
    ensureInitialized();
    co_return decodeAll<CachedCategory>(m_store->records(MenuBox::categories, m_brandId));
}

QCoro::Task<ServerDocument> MenuCacheService::getCategories()
{
    ensureInitialized();
    // Always rebuilt from the records, because cacheCategories keeps no copy of the category
    // document.
    co_return resourceList(
        apiFormats(decodeAll<CachedCategory>(m_store->records(MenuBox::categories, m_brandId))));
}

QCoro::Task<std::optional<CachedCategory>> MenuCacheService::getCachedCategory(QString categoryId)
{
    ensureInitialized();
    co_return decodeOne<CachedCategory>(m_store->record(MenuBox::categories, brand(), categoryId));
}

QCoro::Task<bool> MenuCacheService::areCategoriesCached()
{
    ensureInitialized();
    // Both are required: after an empty list was cached there is a stamp but no record, and the
    // categories count as not cached.
    co_return m_store->hasRecords(MenuBox::categories, m_brandId)
        && m_store->hasMeta(brand(), kCategoriesStamp);
}

// --- Products of a category ------------------------------------------------------------------

bool MenuCacheService::holdsProducts(const QString &categoryId, const QByteArray &document)
{
    ensureInitialized();
    const std::optional<QString> stored = m_store->meta(brand(), kCategoryDocument, categoryId);
    // Byte equality alone is not enough: the product records must exist too, or the document has
    // to be stored again to bring them back.
    return stored && stored->toUtf8() == document
        && m_store->hasRecords(MenuBox::products, m_brandId, categoryId);
}

// Returns true when the document was stored and false when the same one was already held.
QCoro::Task<bool> MenuCacheService::cacheProducts(QByteArray document, QString categoryId)
{
    ensureInitialized();
    if (holdsProducts(categoryId, document)) {
        // Unchanged content still gets a new stamp, which spares the parse and the rewriting of
        // all records.
        m_store->putMeta(brand(), kProductsStamp, categoryId, writeStamp());
        co_return false;
    }
    // Taken before the wait, so the products go to the brand selected when the call was made.
    const QString brandKey = brand();
    // The products and the records they include, read on the reading thread.
    auto read = [document, categoryId] {
        const ServerDocument doc = ServerDocument::parse(document);
        const QList<Resource> products = doc.resources();
        QList<MenuRecordToStore> records;
        records.reserve(products.size());
        for (qsizetype i = 0; i < products.size(); ++i) {
            const CachedProduct p = CachedProduct::fromJson(products[i], categoryId, i);
            records.append(toStore(MenuBox::products, false, p, p.categoryId, p.position));
        }
        // Counts every included element, whatever its type, so positions keep the document's order
        // but may have gaps: for a tag, an attribute and an option, the attribute gets 1 and the
        // option 2.
        qsizetype index = 0;
        for (const JsonValue element : doc.root()["included"].elements()) {
            const Resource resource(element);
            const QString type = resource.type().text();
            if (type == QLatin1String("product_attribute")) {
                const auto a = CachedProductAttribute::fromJson(resource, index);
                records.append(
                    toStore(MenuBox::productAttributes, true, a, std::nullopt, a.position));
            } else if (type == QLatin1String("tag")) {
                records.append(toStore(MenuBox::tags, true, CachedTag::fromJson(resource)));
            } else if (type == QLatin1String("product_option")) {
                const auto o = CachedProductOption::fromJson(resource, index);
                records.append(toStore(MenuBox::productOptions, true, o, std::nullopt, o.position));
            } else if (type == QLatin1String("product_option_value")) {
                records.append(toStore(MenuBox::productOptionValues, true,
                    CachedProductOptionValue::fromJson(resource)));
            }
            // Also reached for types that match no branch above; such elements are not stored as
            // records but remain in the stored document.
            ++index;
        }
        return records;
    };
    const QList<MenuRecordToStore> records = co_await reading_thread::run(std::move(read));
    MenuCacheStore::Transaction transaction(*m_store);
    storeRecords(brandKey, records);
    // Stores the original bytes, which is why the lambda above copies `document` instead of moving
    // it as cacheCategories does.
    storeDocument(brandKey, document, kCategoryDocument, kProductsStamp, categoryId);
    transaction.commit();
    co_return true;
}

QCoro::Task<std::optional<CachedProduct>> MenuCacheService::getCachedProduct(QString productId)
{
    ensureInitialized();
    co_return decodeOne<CachedProduct>(m_store->record(MenuBox::products, brand(), productId));
}

QCoro::Task<ServerDocument> MenuCacheService::getProductsForCategory(QString categoryId)
{
    ensureInitialized();
    // The stored document is preferred because it still carries its "included" resources; a list
    // rebuilt from records has just "data".
    std::optional<ServerDocument> stored = co_await storedDocument(kCategoryDocument, categoryId);
    if (stored) {
        co_return std::move(*stored);
    }
    qCDebug(lcMenuCache, "No stored document for category %s: listing its product records",
        qPrintable(categoryId));
    co_return resourceList(apiFormats(
        decodeAll<CachedProduct>(m_store->records(MenuBox::products, m_brandId, categoryId))));
}

QCoro::Task<std::optional<ServerDocument>> MenuCacheService::getCompleteApiResponse(
    QString categoryId)
{
    ensureInitialized();
    // Has no fallback to the records, so an empty result means that no complete document is held.
    co_return co_await storedDocument(kCategoryDocument, categoryId);
}

QCoro::Task<bool> MenuCacheService::areProductsCached(QString categoryId)
{
    ensureInitialized();
    // A category whose product list was empty has a stamp but no records and therefore reads as
    // not cached.
    co_return m_store->hasRecords(MenuBox::products, m_brandId, categoryId)
        && m_store->hasMeta(brand(), kProductsStamp, categoryId);
}

QCoro::Task<void> MenuCacheService::clearCategoryProducts(QString categoryId)
{
    ensureInitialized();
    MenuCacheStore::Transaction transaction(*m_store);
    // Records, stamp and document go together, so no check finds a remainder. Included attributes,
    // tags and options stay, as products of other categories may refer to them.
    m_store->removeRecords(MenuBox::products, m_brandId, categoryId);
    m_store->removeMeta(brand(), kProductsStamp, categoryId);
    m_store->removeMeta(brand(), kCategoryDocument, categoryId);
    transaction.commit();
    qCDebug(lcMenuCache, "Cleared the cached products of category %s", qPrintable(categoryId));
    co_return;
}

QCoro::Task<QSet<QString>> MenuCacheService::cachedCategoryIds()
{
    ensureInitialized();
    // Judged by the stored document alone, so a category with an empty product list is in this set
    // although areProductsCached says no.
    co_return toIdSet(m_store->metaSubjects(brand(), kCategoryDocument));
}

QCoro::Task<ServerDocument> MenuCacheService::getProductAttributes(QString productId)
{
    ensureInitialized();
    const std::optional<CachedProduct> product
        = decodeOne<CachedProduct>(m_store->record(MenuBox::products, brand(), productId));
    // Stays empty for an unknown product, and the answer is then a document with an empty "data"
    // list.
    QList<CachedProductAttribute> attributes;
    if (product) {
        for (const QString &id : product->attributeIds) {
            // An id without a stored attribute record is skipped, so the answer can be shorter
            // than attributeIds.
            if (auto a = decodeOne<CachedProductAttribute>(
                    m_store->record(MenuBox::productAttributes, kSharedBrand, id))) {
                attributes.append(std::move(*a));
            }
        }
    }
    // A missing position counts as 0, and the stable sort keeps the product's own order among
    // equals: positions 4, none, 2 come out as none, 2, 4.
    std::stable_sort(attributes.begin(), attributes.end(), [](const auto &a, const auto &b) {
        return a.position.value_or(0) < b.position.value_or(0);
    });
    co_return resourceList(apiFormats(attributes));
}

// --- Options ---------------------------------------------------------------------------------

QCoro::Task<void> MenuCacheService::cacheProductOptionsResponse(
    QByteArray document, QString optionKey)
{
    ensureInitialized();
    const QString brandKey = brand();
    // The options and their included values, read on the reading thread.
    auto read = [document] {
        const ServerDocument doc = ServerDocument::parse(document);
        const QList<Resource> options = doc.resources();
        QList<MenuRecordToStore> records;
        records.reserve(options.size());
        for (const Resource &resource : options) {
            // No index is passed, so the position argument is its default of 0, unlike in
            // cacheProducts.
            const auto o = CachedProductOption::fromJson(resource);
            records.append(toStore(MenuBox::productOptions, true, o, std::nullopt, o.position));
        }
        for (const JsonValue element : doc.root()["included"].elements()) {
            const Resource resource(element);
            // Option values are the one included type turned into records here; anything else is
            // kept in the stored document alone.
            if (resource.type().textView() == "product_option_value") {
                records.append(toStore(MenuBox::productOptionValues, true,
                    CachedProductOptionValue::fromJson(resource)));
            }
        }
        return records;
    };
    const QList<MenuRecordToStore> records = co_await reading_thread::run(std::move(read));
    MenuCacheStore::Transaction transaction(*m_store);
    // The document belongs to one brand and option key, while its records go to the shared boxes
    // under their own ids.
    m_store->putMeta(brandKey, kOptionsDocument, optionKey, QString::fromUtf8(document));
    storeRecords(brandKey, records);
    m_store->putMeta(brandKey, kOptionsStamp, optionKey, writeStamp());
    transaction.commit();
}

QCoro::Task<std::optional<ServerDocument>> MenuCacheService::getProductOptionsApiResponse(
    QString optionKey)
{
    ensureInitialized();
    co_return co_await storedDocument(kOptionsDocument, optionKey);
}

QCoro::Task<bool> MenuCacheService::areProductOptionsCached(QString optionKey)
{
    ensureInitialized();
    // Looks at the stamp alone, so an answer without any options still counts as cached.
    co_return m_store->hasMeta(brand(), kOptionsStamp, optionKey);
}

QCoro::Task<ServerDocument> MenuCacheService::getProductOptions()
{
    ensureInitialized();
    // Options are stored without a brand, so none is asked for; the result covers options from
    // every cached document, not those of one option key.
    co_return resourceList(apiFormats(
        decodeAll<CachedProductOption>(m_store->records(MenuBox::productOptions, std::nullopt))));
}

MenuCacheService::SearchSource MenuCacheService::readSearchSource(
    const QString &storeFile, const std::optional<QString> &brandId)
{
    // Works on its own read-only store and the brand passed in, and touches none of the service's
    // members.
    MenuCacheStore store(storeFile, MenuCacheStore::Access::readOnly);
    store.open();
    const QString brand = brandId.value_or(QString());
    // One transaction spans all the reads, so categories, products, attributes and options
    // describe the same state of the store.
    MenuCacheStore::Transaction reading(store);
    SearchSource source;
    for (CachedCategory &category :
        decodeAll<CachedCategory>(store.records(MenuBox::categories, brandId))) {
        SearchSource::Category entry;
        entry.document = store.meta(brand, kCategoryDocument, category.id);
        // Product records are fetched just where no document exists, the same preference as in
        // getProductsForCategory.
        if (!entry.document) {
            entry.productRecords = store.records(MenuBox::products, brandId, category.id);
        }
        // Moved last, because the lookups above still need category.id.
        entry.category = std::move(category);
        source.categories.append(std::move(entry));
    }
    // Kept as encoded bytes keyed by id, so nothing is decoded here and the user of the source can
    // decode what it needs.
    for (MenuCacheStore::KeyedRecord &r : store.keyedRecords(MenuBox::products, brand)) {
        source.products.insert(r.id, std::move(r.bytes));
    }
    for (MenuCacheStore::KeyedRecord &r :
        store.keyedRecords(MenuBox::productAttributes, kSharedBrand)) {
        source.attributes.insert(r.id, std::move(r.bytes));
    }
    source.options = store.records(MenuBox::productOptions, std::nullopt);
    // Ends the reading transaction; nothing was written.
    reading.commit();
    return source;
}

QCoro::Task<void> MenuCacheService::clearProductOptions(QSet<QString> optionKeys)
{
    ensureInitialized();
    MenuCacheStore::Transaction transaction(*m_store);
    for (const QString &key : optionKeys) {
        // Document and stamp are removed together, so areProductOptionsCached does not report an
        // answer that is gone. The shared option records stay.
        m_store->removeMeta(brand(), kOptionsDocument, key);
        m_store->removeMeta(brand(), kOptionsStamp, key);
    }
    transaction.commit();
    co_return;
}

QCoro::Task<void> MenuCacheService::clearOptionsAndDealLines()
{
    ensureInitialized();
    MenuCacheStore::Transaction transaction(*m_store);
    // Removes these kinds for every option key and deal id of the selected brand; product and deal
    // documents are left alone.
    for (const QString &kind :
        { kOptionsDocument, kOptionsStamp, kDealLinesDocument, kDealLinesStamp }) {
        m_store->removeMetaKind(brand(), kind);
    }
    transaction.commit();
    co_return;
}

// --- Deals -----------------------------------------------------------------------------------

QCoro::Task<void> MenuCacheService::cacheDeals(QByteArray document, QString dealKey)
{
    ensureInitialized();
    const QString brandKey = brand();
    // Only a readable document is kept: a stored answer must read like a fresh one.
    co_await requireReadable(document);
    // Begins after the check, so an unreadable document leaves the previously stored deals in
    // place.
    MenuCacheStore::Transaction transaction(*m_store);
    storeDocument(brandKey, document, kDealsDocument, kDealsStamp, dealKey);
    transaction.commit();
}

QCoro::Task<std::optional<ServerDocument>> MenuCacheService::getDealsApiResponse()
{
    ensureInitialized();
    co_return co_await storedDocument(kDealsDocument, kAllDeals);
}

QCoro::Task<bool> MenuCacheService::areDealsCached()
{
    ensureInitialized();
    co_return m_store->hasMeta(brand(), kDealsStamp, kAllDeals);
}

QCoro::Task<QSet<QString>> MenuCacheService::cachedDealKeys()
{
    ensureInitialized();
    // Lists every key deals were cached under, not just the "all" entry the two getters above use.
    co_return toIdSet(m_store->metaSubjects(brand(), kDealsDocument));
}

QCoro::Task<void> MenuCacheService::cacheDealLines(QByteArray document, QString dealId)
{
    ensureInitialized();
    const QString brandKey = brand();
    // Checked before the transaction, as for deals, so a bad answer does not replace a good one.
    co_await requireReadable(document);
    MenuCacheStore::Transaction transaction(*m_store);
    storeDocument(brandKey, document, kDealLinesDocument, kDealLinesStamp, dealId);
    transaction.commit();
}

QCoro::Task<std::optional<ServerDocument>> MenuCacheService::getDealLinesApiResponse(QString dealId)
{
    ensureInitialized();
    co_return co_await storedDocument(kDealLinesDocument, dealId);
}

QCoro::Task<bool> MenuCacheService::areDealLinesCached(QString dealId)
{
    ensureInitialized();
    // Tests the stamp, so a deal whose lines came back empty still counts as cached.
    co_return m_store->hasMeta(brand(), kDealLinesStamp, dealId);
}

QCoro::Task<void> MenuCacheService::clearDealLines()
{
    ensureInitialized();
    MenuCacheStore::Transaction transaction(*m_store);
    // Both kinds go in one transaction, for all deals of the selected brand; the deal documents
    // themselves remain.
    m_store->removeMetaKind(brand(), kDealLinesDocument);
    m_store->removeMetaKind(brand(), kDealLinesStamp);
    transaction.commit();
    co_return;
}
