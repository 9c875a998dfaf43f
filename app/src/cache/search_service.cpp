#include "cache/search_service.h"

#include "cache/menu_cache_service.h"
#include "cache/menu_cache_store.h"
#include "cache/menu_record_codec.h"
#include "server/json/json_write.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace {

// The attribute's price when the server gave it as text.
std::optional<QString> textOrNone(JsonValue value)
{
    return value.isText() ? std::optional<QString>(value.text()) : std::nullopt;
}

} // namespace

SearchService::SearchService(std::shared_ptr<MenuCacheService> menu)
    : m_source(std::move(menu))
{ }

SearchService::~SearchService() = default;

QCoro::Task<void> SearchService::initialize() { co_await ensureInitialized(); }

QCoro::Task<void> SearchService::ensureInitialized()
{
    if (m_initialized) {
        co_return;
    }
    if (!m_store) {
        m_store = std::make_shared<MenuCacheService>(m_source->store());
        m_store->setBrandId(m_brandId);
    }
    co_await m_store->initialize();
    QMap<QString, SearchIndexEntry> stored;
    const std::shared_ptr<MenuCacheStore> &store = m_store->store();
    for (const QByteArray &bytes : store->records(MenuBox::searchIndex, QString())) {
        const SearchIndexEntry entry = menu_record_codec::decode<SearchIndexEntry>(bytes);
        const QString kind = entry.type == SearchEntryType::product ? QStringLiteral("product_")
            : entry.type == SearchEntryType::attribute              ? QStringLiteral("attribute_")
                                                                    : QStringLiteral("option_");
        stored.insert(kind + entry.id, entry);
    }
    mirror(stored);
    m_initialized = true;
}

void SearchService::setBrandId(std::optional<QString> brandId)
{
    m_brandId = brandId;
    if (m_store) {
        m_store->setBrandId(std::move(brandId));
    }
}

QMap<QString, SearchIndexEntry> SearchService::entries() const { return m_stored; }

QCoro::Task<void> SearchService::clearSearchIndex()
{
    co_await ensureInitialized();
    m_store->store()->removeRecords(MenuBox::searchIndex, std::nullopt);
    mirror({});
}

QCoro::Task<void> SearchService::buildSearchIndex()
{
    if (m_building) {
        // The menu changed while the running build read it: read it once more afterwards.
        m_buildAgain = true;
        co_return;
    }
    m_building = true;
    try {
        do {
            m_buildAgain = false;
            co_await ensureInitialized();
            const QMap<QString, SearchIndexEntry> collected = co_await collectEntries();
            storeEntries(collected);
        } while (m_buildAgain);
    } catch (...) {
        m_building = false;
        m_buildAgain = false;
        throw;
    }
    m_building = false;
}

QCoro::Task<QMap<QString, SearchIndexEntry>> SearchService::collectEntries()
{
    const QDateTime indexedAt = QDateTime::currentDateTime();
    QMap<QString, SearchIndexEntry> out;
    std::optional<CachedProduct> lastWithOptions;
    QString lastWithOptionsCategory;

    for (const CachedCategory &category : co_await m_store->getCachedCategories()) {
        const ServerDocument products = co_await m_store->getProductsForCategory(category.id);
        for (const Resource &resource : products.resources()) {
            const QString productId = resource.id().text();
            const std::optional<CachedProduct> product = co_await m_store->getCachedProduct(productId);
            if (!product) {
                continue;
            }
            SearchIndexEntry entry;
            entry.id = productId;
            entry.name = product->name;
            entry.type = SearchEntryType::product;
            entry.categoryId = category.id;
            entry.productId = productId;
            entry.price = product->price;
            entry.searchTerms = SearchIndexEntry::generateSearchTerms(
                product->name, { product->description, product->prodType, category.name });
            entry.tagIds = product->tagIds;
            entry.indexedAt = indexedAt;
            out.insert(QStringLiteral("product_") + productId, entry);

            const ServerDocument attributes = co_await m_store->getProductAttributes(productId);
            for (const Resource &attribute : attributes.resources()) {
                SearchIndexEntry a;
                a.id = attribute.id().text();
                a.name = attribute.attributes()["name"].text();
                a.type = SearchEntryType::attribute;
                a.categoryId = category.id;
                a.productId = productId;
                a.price = textOrNone(attribute.attributes()["price"]);
                a.searchTerms = SearchIndexEntry::generateSearchTerms(
                    a.name, { product->name, category.name });
                a.indexedAt = indexedAt;
                out.insert(QStringLiteral("attribute_") + a.id, a);
            }
            if (product->hasOptions) {
                lastWithOptions = product;
                lastWithOptionsCategory = category.name;
            }
        }
    }
    if (lastWithOptions) {
        const ServerDocument options = co_await m_store->getProductOptions();
        for (const Resource &option : options.resources()) {
            SearchIndexEntry o;
            o.id = option.id().text();
            o.name = option.attributes()["name"].text();
            o.type = SearchEntryType::option;
            o.categoryId = lastWithOptions->categoryId;
            o.productId = lastWithOptions->id;
            o.searchTerms = SearchIndexEntry::generateSearchTerms(
                o.name, { lastWithOptions->name, lastWithOptionsCategory });
            o.indexedAt = indexedAt;
            out.insert(QStringLiteral("option_") + o.id, o);
        }
    }
    co_return out;
}

void SearchService::storeEntries(const QMap<QString, SearchIndexEntry> &entries)
{
    MenuCacheStore &store = *m_store->store();
    MenuCacheStore::Transaction transaction(store);
    store.removeRecords(MenuBox::searchIndex, std::nullopt);
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        store.putRecord(MenuBox::searchIndex, QString(), it.key(), menu_record_codec::encode(*it));
    }
    transaction.commit();
    mirror(entries);
}

void SearchService::mirror(const QMap<QString, SearchIndexEntry> &entries)
{
    m_stored = entries;
    m_products.clear();
    for (const SearchIndexEntry &entry : entries) {
        if (entry.type != SearchEntryType::product) {
            continue;
        }
        const QString lowerName = entry.name.toLower();
        m_products.append({ entry, lowerName,
            lowerName + QLatin1Char('\n') + entry.searchTerms.join(QLatin1Char('\n')) });
    }
    // Sorted once here, so that a query only has to move the exact names to the front.
    std::stable_sort(m_products.begin(), m_products.end(),
        [](const Indexed &a, const Indexed &b) { return a.entry.name < b.entry.name; });
    m_made.assign(std::size_t(m_products.size()), Made {});
    m_lastQuery.clear();
    m_lastMatches.clear();
}

void SearchService::refreshSnapshot()
{
    const MenuCacheStore &store = *m_store->store();
    const QString brand = m_brandId.value_or(QString());
    const quint64 products = store.revision(MenuBox::products);
    const quint64 categories = store.revision(MenuBox::categories);
    if (m_snapshot.valid && m_snapshot.brand == brand && m_snapshot.productsRevision == products
        && m_snapshot.categoriesRevision == categories) {
        return;
    }
    const bool sameBrand = m_snapshot.valid && m_snapshot.brand == brand;
    Snapshot next;
    next.products = sameBrand && m_snapshot.productsRevision == products
        ? std::move(m_snapshot.products)
        : store.recordsById(MenuBox::products, brand);
    if (sameBrand && m_snapshot.categoriesRevision == categories) {
        next.categories = std::move(m_snapshot.categories);
        next.categoryNames = std::move(m_snapshot.categoryNames);
    } else {
        next.categories = store.recordsById(MenuBox::categories, brand);
    }
    next.brand = brand;
    next.productsRevision = products;
    next.categoriesRevision = categories;
    next.valid = true;
    m_snapshot = std::move(next);

    // A write usually touches one category: the results of every other product stay as made.
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        Made &made = m_made[std::size_t(i)];
        if (!made.made) {
            continue;
        }
        const Indexed &indexed = m_products.at(i);
        const QByteArray record = m_snapshot.products.value(indexed.entry.id);
        if (!sameBrand || record != made.record
            || (made.result && categoryName(indexed.entry.categoryId) != made.category)) {
            made = Made {};
        } else {
            made.record = record; // shares the new snapshot's bytes, so the old ones can go
        }
    }
}

const QString &SearchService::categoryName(const QString &categoryId)
{
    auto name = m_snapshot.categoryNames.constFind(categoryId);
    if (name == m_snapshot.categoryNames.constEnd()) {
        const auto bytes = m_snapshot.categories.constFind(categoryId);
        name = m_snapshot.categoryNames.insert(categoryId,
            bytes == m_snapshot.categories.constEnd()
                ? categoryId
                : menu_record_codec::decode<CachedCategory>(*bytes).name);
    }
    return *name;
}

const ProductSearchResult &SearchService::resultFor(qsizetype index)
{
    Made &made = m_made[std::size_t(index)];
    if (made.made) {
        return made.result;
    }
    const SearchIndexEntry &entry = m_products.at(index).entry;
    const auto bytes = m_snapshot.products.constFind(entry.id);
    Made fresh;
    if (bytes != m_snapshot.products.constEnd()) { // else removed since the last build
        fresh.record = *bytes;
        fresh.category = categoryName(entry.categoryId);
        auto resource = std::make_shared<nlohmann::ordered_json>(
            menu_record_codec::decode<CachedProduct>(*bytes).toApiFormat());
        (*resource)["category"] = fresh.category.toStdString();
        (*resource)["categoryId"] = entry.categoryId.toStdString();
        (*resource)["search_type"] = "product";
        fresh.result = std::move(resource);
    }
    fresh.made = true;
    made = std::move(fresh);
    return made.result;
}

std::vector<qsizetype> SearchService::matches(const QString &q)
{
    // A query with a line break could otherwise match across two terms.
    const bool joined = !q.contains(QLatin1Char('\n'));
    const auto found = [&](const Indexed &indexed) {
        if (joined) {
            return indexed.haystack.contains(q);
        }
        return indexed.lowerName.contains(q)
            || std::any_of(indexed.entry.searchTerms.cbegin(), indexed.entry.searchTerms.cend(),
                [&q](const QString &term) { return term.contains(q); });
    };
    std::vector<qsizetype> out;
    // What contains q contains every part of q: while the operator types on, only the previous
    // query's matches can match.
    if (!m_lastQuery.isEmpty() && q.contains(m_lastQuery)) {
        out.reserve(m_lastMatches.size());
        for (const qsizetype i : m_lastMatches) {
            if (found(m_products.at(i))) {
                out.push_back(i);
            }
        }
    } else {
        for (qsizetype i = 0; i < m_products.size(); ++i) {
            if (found(m_products.at(i))) {
                out.push_back(i);
            }
        }
    }
    m_lastQuery = q;
    m_lastMatches = out;
    return out;
}

QCoro::Task<QList<ProductSearchResult>> SearchService::searchProductsOnly(QString query)
{
    co_await ensureInitialized();
    QList<ProductSearchResult> results;
    if (query.isEmpty()) {
        co_return results;
    }
    refreshSnapshot();
    const QString q = query.toLower();
    const std::vector<qsizetype> found = matches(q);
    // m_products is in name order: exact names first, each part keeping that order.
    results.reserve(qsizetype(found.size()));
    for (const bool exactPart : { true, false }) {
        for (const qsizetype i : found) {
            if ((m_products.at(i).lowerName == q) != exactPart) {
                continue;
            }
            if (const ProductSearchResult &result = resultFor(i)) {
                results.append(result);
            }
        }
    }
    co_return results;
}
