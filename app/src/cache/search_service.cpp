/*
 * Answers product searches from an index held in memory, which is built from the cached menu and
 * also stored, so that a later start can load it. Reading, decoding and sorting run on the reading
 * thread, and swapIn() puts a finished index in place. A search then brings a snapshot of the
 * store's product and category records up to date, finds matching positions in the name-sorted
 * product list and makes each result on first use. Positions tie m_products, m_slotOf, m_made and
 * m_lastMatches together, so they must be replaced as one.
 */
#include "cache/search_service.h"

#include "cache/menu_cache_service.h"
#include "cache/menu_cache_store.h"
#include "cache/menu_record_codec.h"
#include "server/json/json_write.h"
#include "server/json/reading_thread.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <tuple>

SearchService::SearchService(std::shared_ptr<MenuCacheService> menu)
    : m_source(std::move(menu))
{ }

SearchService::~SearchService() = default;

QCoro::Task<void> SearchService::initialize()
{
    co_await ensureInitialized();
}

// Several callers can be suspended in here at once, because the flag is set only after the index
// has been loaded. Each of them may read the stored entries, but only the first to come back swaps
// its index in.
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
    // The stored entries are read, decoded and indexed on the reading thread.
    auto make = [file = m_store->store()->filePath()] {
        // The lambda captures the file path alone and opens its own read-only connection, so
        // nothing of this object is touched from the reading thread.
        MenuCacheStore reader(file, MenuCacheStore::Access::readOnly);
        reader.open();
        QMap<QString, SearchIndexEntry> stored;
        for (const QByteArray &bytes : reader.records(MenuBox::searchIndex, QString())) {
            const SearchIndexEntry entry = menu_record_codec::decode<SearchIndexEntry>(bytes);
            // The prefixes must stay the same as in collectEntries(): a build compares old and new
            // entries by these keys, and a different prefix would make every entry look changed.
            // They also keep a product and an option with the same id apart.
            const QString kind = entry.type == SearchEntryType::product ? QStringLiteral("product_")
                : entry.type == SearchEntryType::attribute ? QStringLiteral("attribute_")
                                                           : QStringLiteral("option_");
            stored.insert(kind + entry.id, entry);
        }
        return makeIndex(std::move(stored));
    };
    Index index = co_await reading_thread::run(std::move(make));
    if (m_initialized) {
        // Another caller finished the same work meanwhile.
        co_return;
    }
    swapIn(std::move(index));
    m_initialized = true;
}

// May be called before the first search: the brand is kept here and handed to m_store when that is
// created. The index is not rebuilt by this; followStore() notices the new brand at the next
// search and drops the snapshot and the results made from it.
void SearchService::setBrandId(std::optional<QString> brandId)
{
    m_brandId = brandId;
    if (m_store) {
        m_store->setBrandId(std::move(brandId));
    }
}

QMap<QString, SearchIndexEntry> SearchService::entries() const
{
    return m_stored;
}

QCoro::Task<void> SearchService::clearSearchIndex()
{
    co_await ensureInitialized();
    m_store->store()->removeRecords(MenuBox::searchIndex, std::nullopt);
    mirror({});
}

// A call made during a running build returns at once, before the index is up to date; the running
// build takes over the work. However many such calls arrive during one pass, they cause a single
// further pass.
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
            // Cleared before the menu is read, so a request that arrives during the awaits below
            // sets it again and is seen by the loop condition.
            m_buildAgain = false;
            co_await ensureInitialized();
            // The stored records are read, decoded, compared and indexed on the reading thread,
            // through a connection of its own. An index that came out the same (a rewrite that
            // changed nothing) is neither stored again nor swapped, so the results made for the
            // current one stay.
            auto make = [current = m_stored, file = m_store->store()->filePath(), brand = m_brandId,
                            indexedAt = QDateTime::currentDateTime()] {
                QMap<QString, SearchIndexEntry> collected
                    = collectEntries(MenuCacheService::readSearchSource(file, brand), indexedAt);
                std::optional<Index> index;
                QStringList changed;
                for (auto it = collected.begin(); it != collected.end(); ++it) {
                    const auto was = current.constFind(it.key());
                    if (was == current.cend() || !sameEntry(*was, *it)) {
                        changed.append(it.key());
                    } else {
                        *it = *was; // as stored, with when it was indexed
                    }
                }
                // The loop above walks only the new keys, so an entry that has vanished from the
                // menu shows up only by looking from the old side.
                const bool dropped = std::any_of(current.keyBegin(), current.keyEnd(),
                    [&collected](const QString &key) { return !collected.contains(key); });
                if (!changed.isEmpty() || dropped) {
                    index = makeIndex(std::move(collected));
                    index->changed = std::move(changed);
                    index->dropped = dropped;
                }
                return index;
            };
            std::optional<Index> index = co_await reading_thread::run(std::move(make));
            if (index) {
                // Stored before it is swapped in: if the write throws, the index in memory stays
                // the one that later builds compare with, and the differences are found again.
                storeEntries(index->stored, index->changed, index->dropped);
                swapIn(std::move(*index));
            }
        } while (m_buildAgain);
    } catch (...) {
        // Without this reset a failed build would leave m_building set, and every later call would
        // return early without building.
        m_building = false;
        m_buildAgain = false;
        throw;
    }
    m_building = false;
}

// Works only on the records passed in and touches no member, as it runs on the reading thread.
// Entries go into a map under prefixed ids, so a repeated id keeps the entry inserted last; an
// attribute shared by two products ends up with the one visited later.
QMap<QString, SearchIndexEntry> SearchService::collectEntries(
    MenuCacheService::SearchSource source, const QDateTime &indexedAt)
{
    QMap<QString, SearchIndexEntry> out;
    std::optional<CachedProduct> lastWithOptions;
    QString lastWithOptionsCategory;

    for (const MenuCacheService::SearchSource::Category &stored :
        std::as_const(source.categories)) {
        const CachedCategory &category = stored.category;
        // The category's products in the order its stored list gives them.
        QStringList productIds;
        // A stored document supplies just the ids and their order, and the contents come from
        // source.products. Without a document, the ids come from the category's own product
        // records.
        if (stored.document) {
            const ServerDocument products = ServerDocument::parse(stored.document->toUtf8());
            for (const Resource &resource : products.resources()) {
                productIds.append(resource.id().text());
            }
        } else {
            for (const QByteArray &bytes : stored.productRecords) {
                productIds.append(menu_record_codec::decode<CachedProduct>(bytes).id);
            }
        }
        for (const QString &productId : std::as_const(productIds)) {
            const auto record = source.products.constFind(productId);
            // The list can name a product that has no record; it gets no entry, and neither do its
            // attributes on its account.
            if (record == source.products.cend()) {
                continue;
            }
            const CachedProduct product = menu_record_codec::decode<CachedProduct>(*record);
            SearchIndexEntry entry;
            entry.id = productId;
            entry.name = product.name;
            entry.type = SearchEntryType::product;
            entry.categoryId = category.id;
            entry.productId = productId;
            entry.price = product.price;
            entry.searchTerms = SearchIndexEntry::generateSearchTerms(
                product.name, { product.description, product.prodType, category.name });
            entry.tagIds = product.tagIds;
            entry.indexedAt = indexedAt;
            out.insert(QStringLiteral("product_") + productId, entry);

            QList<CachedProductAttribute> attributes;
            for (const QString &id : product.attributeIds) {
                const auto bytes = source.attributes.constFind(id);
                if (bytes != source.attributes.cend()) {
                    attributes.append(menu_record_codec::decode<CachedProductAttribute>(*bytes));
                }
            }
            std::stable_sort(
                attributes.begin(), attributes.end(), [](const auto &a, const auto &b) {
                    return a.position.value_or(0) < b.position.value_or(0);
                });
            for (const CachedProductAttribute &attribute : std::as_const(attributes)) {
                SearchIndexEntry a;
                a.id = attribute.id;
                a.name = attribute.name;
                a.type = SearchEntryType::attribute;
                a.categoryId = category.id;
                a.productId = productId;
                a.price = attribute.price;
                a.searchTerms = SearchIndexEntry::generateSearchTerms(
                    a.name, { product.name, category.name });
                a.indexedAt = indexedAt;
                out.insert(QStringLiteral("attribute_") + a.id, a);
            }
            if (product.hasOptions) {
                lastWithOptions = product;
                lastWithOptionsCategory = category.name;
            }
        }
    }
    if (lastWithOptions) {
        for (const QByteArray &bytes : std::as_const(source.options)) {
            const CachedProductOption option
                = menu_record_codec::decode<CachedProductOption>(bytes);
            SearchIndexEntry o;
            o.id = option.id;
            o.name = option.name;
            o.type = SearchEntryType::option;
            o.categoryId = lastWithOptions->categoryId;
            o.productId = lastWithOptions->id;
            o.searchTerms = SearchIndexEntry::generateSearchTerms(
                o.name, { lastWithOptions->name, lastWithOptionsCategory });
            o.indexedAt = indexedAt;
            out.insert(QStringLiteral("option_") + o.id, o);
        }
    }
    return out;
}

// Writes inside one transaction. With rewrite set, all entries are replaced; otherwise only the
// changed keys are written, which can add or update entries but never remove one. That is why a
// build passes its dropped flag as rewrite.
void SearchService::storeEntries(
    const QMap<QString, SearchIndexEntry> &entries, const QStringList &changed, bool rewrite)
{
    MenuCacheStore &store = *m_store->store();
    MenuCacheStore::Transaction transaction(store);
    if (rewrite) {
        store.removeRecords(MenuBox::searchIndex, std::nullopt);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            store.putRecord(
                MenuBox::searchIndex, QString(), it.key(), menu_record_codec::encode(*it));
        }
    } else {
        // Only what changed: a category written again touches its own products' entries.
        for (const QString &key : changed) {
            store.putRecord(MenuBox::searchIndex, QString(), key,
                menu_record_codec::encode(entries.value(key)));
        }
    }
    transaction.commit();
}

// Compares everything except the time of indexing. Each build stamps its entries with the current
// time, so comparing that too would make every entry count as changed and every build rewrite the
// store.
bool SearchService::sameEntry(const SearchIndexEntry &a, const SearchIndexEntry &b)
{
    SearchIndexEntry left = a;
    left.indexedAt = b.indexedAt;
    return left == b;
}

// Both callers run this on the reading thread, so it must not use members. Only products become
// searchable here; attribute and option entries are carried along in index.stored for saving and
// comparing.
SearchService::Index SearchService::makeIndex(QMap<QString, SearchIndexEntry> entries)
{
    Index index;
    for (const SearchIndexEntry &entry : std::as_const(entries)) {
        if (entry.type != SearchEntryType::product) {
            continue;
        }
        // The name and the terms are joined by line breaks so that one contains() call covers them
        // all: the name "Cola Zero" with the terms "cola" and "drink" gives "cola zero", "cola"
        // and "drink" on three lines.
        const QString lowerName = entry.name.toLower();
        index.products.append({ entry, lowerName,
            lowerName + QLatin1Char('\n') + entry.searchTerms.join(QLatin1Char('\n')) });
    }
    // Sorted once here, so that a query only has to move the exact names to the front.
    std::stable_sort(index.products.begin(), index.products.end(),
        [](const Indexed &a, const Indexed &b) { return a.entry.name < b.entry.name; });
    // Filled after the sort, because it maps a product id to its final position in the list.
    index.slotOf.reserve(index.products.size());
    for (qsizetype i = 0; i < index.products.size(); ++i) {
        index.slotOf.insert(index.products.at(i).entry.id, i);
    }
    // Moved last, since the loop above still reads the entries.
    index.stored = std::move(entries);
    return index;
}

void SearchService::swapIn(Index index)
{
    // The index it replaces is freed on the reading thread: taking apart thousands of entries
    // would hold the screen as long as making them.
    auto old = std::make_shared<std::tuple<QMap<QString, SearchIndexEntry>, QList<Indexed>,
        QHash<QString, qsizetype>, std::vector<Made>>>(
        std::exchange(m_stored, std::move(index.stored)),
        std::exchange(m_products, std::move(index.products)),
        std::exchange(m_slotOf, std::move(index.slotOf)), std::move(m_made));
    // The reset inside the function releases the old data while it runs on the reading thread,
    // whenever the runnable itself is destroyed.
    reading_thread::start(QRunnable::create([old = std::move(old)]() mutable { old.reset(); }));
    // One empty slot for each product, at the same position as in m_products. The old results
    // belonged to old positions and cannot be carried over.
    m_made.assign(std::size_t(m_products.size()), Made {});
    // The remembered matches are positions in the replaced list; narrowing them for the next query
    // would pick wrong products or reach past the end.
    m_lastQuery.clear();
    m_lastMatches.clear();
}

void SearchService::refreshSnapshot()
{
    try {
        followStore();
    } catch (...) {
        // Half followed, the copy could keep a product the store no longer has: start over.
        m_snapshot = Snapshot {};
        // The results go with the snapshot, as the failure may have come before the changed ones
        // were rechecked. The next search finds the snapshot invalid and reads everything again.
        m_made.assign(m_made.size(), Made {});
        throw;
    }
}

void SearchService::followStore()
{
    const MenuCacheStore &store = *m_store->store();
    const QString brand = m_brandId.value_or(QString());
    // Both revisions are taken before any record is read, and these values are the ones remembered
    // below. A write that raises them afterwards is therefore noticed by the next search.
    const quint64 products = store.revision(MenuBox::products);
    const quint64 categories = store.revision(MenuBox::categories);
    // An invalid snapshot counts as another brand, so the first search and the one after a failure
    // take the full path.
    const bool sameBrand = m_snapshot.valid && m_snapshot.brand == brand;
    if (sameBrand && m_snapshot.productsRevision == products
        && m_snapshot.categoriesRevision == categories) {
        return;
    }
    // Product ids may mean other records under the new brand, so no result made for the former one
    // is kept.
    if (!sameBrand) {
        m_snapshot = Snapshot {};
        m_made.assign(m_made.size(), Made {});
    }

    // A write usually names the categories it touched: only those are read again, and only the
    // results of their products are checked.
    bool everyProduct = !sameBrand;
    QSet<QString> changedProducts;
    if (sameBrand && m_snapshot.productsRevision != products) {
        // An empty optional means the store cannot name the categories written since that
        // revision, and all products are read again.
        const std::optional<QSet<QString>> written
            = store.categoriesChangedSince(MenuBox::products, m_snapshot.productsRevision);
        if (written) {
            for (const QString &categoryId : *written) {
                rereadCategory(categoryId, changedProducts);
            }
        } else {
            everyProduct = true;
        }
    }
    // All three maps are emptied together, because addProduct() appends to the lists of ids and
    // would otherwise list products twice.
    if (everyProduct) {
        m_snapshot.products.clear();
        m_snapshot.productCategory.clear();
        m_snapshot.categoryProducts.clear();
        for (const MenuCacheStore::KeyedRecord &r : store.keyedRecords(MenuBox::products, brand)) {
            addProduct(r.id, r.categoryId, r.bytes);
        }
    }

    QSet<QString> renamed; // categories whose record changed
    if (!sameBrand || m_snapshot.categoriesRevision != categories) {
        QHash<QString, QByteArray> next;
        for (const MenuCacheStore::KeyedRecord &r :
            store.keyedRecords(MenuBox::categories, brand)) {
            next.insert(r.id, r.bytes);
        }
        // Both sides are walked so that added and removed categories count too, a missing one
        // comparing as empty bytes. With A and B before, and a changed B and a new C now, the set
        // becomes A, B and C.
        for (const QHash<QString, QByteArray> *side : { &m_snapshot.categories, &next }) {
            for (auto it = side->cbegin(); it != side->cend(); ++it) {
                if (m_snapshot.categories.value(it.key()) != next.value(it.key())) {
                    renamed.insert(it.key());
                }
            }
        }
        m_snapshot.categories = std::move(next);
        // Names are decoded on demand by categoryName(); forgetting these makes the rechecks below
        // see the new ones.
        for (const QString &categoryId : std::as_const(renamed)) {
            m_snapshot.categoryNames.remove(categoryId);
        }
    }
    m_snapshot.brand = brand;
    m_snapshot.productsRevision = products;
    m_snapshot.categoriesRevision = categories;
    m_snapshot.valid = true;

    // The rechecks come last because they compare the results with the new product records and
    // category names, both of which must be in place by now.
    if (everyProduct) {
        for (qsizetype i = 0; i < m_products.size(); ++i) {
            recheck(i);
        }
        return;
    }
    for (const QString &id : std::as_const(changedProducts)) {
        // A product added since the last build has no position yet and gives -1; it becomes
        // searchable with the next build.
        if (const qsizetype i = m_slotOf.value(id, -1); i >= 0) {
            recheck(i);
        }
    }
    if (!renamed.isEmpty()) {
        for (qsizetype i = 0; i < m_products.size(); ++i) {
            // Goes by the category in the index entry, since that is the one resultFor() puts into
            // the result.
            if (renamed.contains(m_products.at(i).entry.categoryId)) {
                recheck(i);
            }
        }
    }
}

void SearchService::addProduct(
    const QString &id, const QString &categoryId, const QByteArray &record)
{
    m_snapshot.products.insert(id, record);
    m_snapshot.productCategory.insert(id, categoryId);
    m_snapshot.categoryProducts[categoryId].append(id);
}

void SearchService::rereadCategory(const QString &categoryId, QSet<QString> &changed)
{
    for (const QString &id : m_snapshot.categoryProducts.take(categoryId)) {
        // Makes the order of categories irrelevant when a product moves from A to B. If B is read
        // first, the product is already under B when A's old list is walked, and it stays. If A is
        // first, it is removed here and added again with B.
        if (m_snapshot.productCategory.value(id) == categoryId) {
            m_snapshot.products.remove(id);
            m_snapshot.productCategory.remove(id);
            changed.insert(id);
        }
    }
    for (const MenuCacheStore::KeyedRecord &r :
        m_store->store()->keyedRecords(MenuBox::products, m_snapshot.brand, categoryId)) {
        // A product that moved here stays listed under its former category, which checks
        // where the product is before dropping it.
        addProduct(r.id, r.categoryId, r.bytes);
        changed.insert(r.id);
    }
}

// Drops a made result whose product bytes or category name no longer match the snapshot, so that
// resultFor() makes it anew. A product that is absent compares as empty bytes: a slot made empty
// stays so until the product returns, and a result is dropped when its product goes.
void SearchService::recheck(qsizetype index)
{
    Made &made = m_made[std::size_t(index)];
    if (!made.made) {
        return;
    }
    const SearchIndexEntry &entry = m_products.at(index).entry;
    const QByteArray record = m_snapshot.products.value(entry.id);
    if (record != made.record || (made.result && categoryName(entry.categoryId) != made.category)) {
        made = Made {};
    } else {
        made.record = record; // shares the snapshot's bytes, so older ones can go
    }
}

// Decodes a category's name once and keeps it until its record changes. A category without a
// record is shown by its id. The reference points into the hash, so copy it before another name
// may be inserted.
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
    // Built aside and moved into the slot at the end, so a record that fails to decode leaves the
    // slot unmade instead of half filled.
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
    // Set even when the product has no record: the empty result is remembered too, and the product
    // is not looked up again until recheck() clears the slot.
    fresh.made = true;
    made = std::move(fresh);
    return made.result;
}

// Returns positions in m_products in ascending order, which is name order. Expects q in lower case
// and not empty, as searchProductsOnly() passes it.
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
        // The old query may sit anywhere in the new one: after "ola", the query "cola" tests only
        // the products found for "ola". Positions are kept in order, so the result is the same as
        // from a full pass.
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
    // Query and matches are replaced together; the shortcut above is right only while the list
    // belongs to exactly this query.
    m_lastQuery = q;
    m_lastMatches = out;
    return out;
}

QCoro::Task<QList<ProductSearchResult>> SearchService::searchProductsOnly(QString query)
{
    co_await ensureInitialized();
    QList<ProductSearchResult> results;
    // Every text contains the empty string, so without this check an empty query would return the
    // whole menu.
    if (query.isEmpty()) {
        co_return results;
    }
    // Nothing below suspends, so the positions found stay good until the results are collected. A
    // co_await added after this point could let a finished build swap the lists in between.
    refreshSnapshot();
    const QString q = query.toLower();
    const std::vector<qsizetype> found = matches(q);
    // m_products is in name order: exact names first, each part keeping that order.
    results.reserve(qsizetype(found.size()));
    // Two passes put exact names first: for "cola", the matches Cherry Cola, Cola and Cola Zero
    // come out as Cola, Cherry Cola, Cola Zero.
    for (const bool exactPart : { true, false }) {
        for (const qsizetype i : found) {
            if ((m_products.at(i).lowerName == q) != exactPart) {
                continue;
            }
            // Products removed from the store since the last build are still in the index but have
            // an empty result, and are left out here.
            if (const ProductSearchResult &result = resultFor(i)) {
                results.append(result);
            }
        }
    }
    co_return results;
}
