#pragma once

#include "cache/menu_cache_records.h"
#include "cache/menu_cache_service.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// One product the search found: the product's server resource with "category", "categoryId" and
// "search_type" added. Shared and never changed: while the menu stays as it is, every search hands
// out the results it made before rather than copies, so a keystroke that finds thousands of
// products costs no more than a pointer each.
using ProductSearchResult = std::shared_ptr<const nlohmann::ordered_json>;

// Product search over the offline menu of the selected brand, without the server. The index is
// kept in the store's "search_index" box (one for the terminal, describing the brand it was last
// built for) and mirrored in memory, where every query is answered.
class SearchService
{
public:
    // Reads the menu through its own service over the store of `menu` (taken at initialisation,
    // so that start-up may still pick the store file).
    explicit SearchService(std::shared_ptr<MenuCacheService> menu);
    ~SearchService();

    QCoro::Task<void> initialize();
    void setBrandId(std::optional<QString> brandId);
    QCoro::Task<void> clearSearchIndex();
    // One build at a time: a build asked for while one runs is run once more after it.
    QCoro::Task<void> buildSearchIndex();
    bool isBuilding() const { return m_building; }
    bool isInitialized() const { return m_initialized; }
    // Products whose name or search terms contain the query (ignoring case): exact names first,
    // then by name in character-code order. An empty query finds nothing.
    QCoro::Task<QList<ProductSearchResult>> searchProductsOnly(QString query);

    // The stored index by key ("product_12", "attribute_3", "option_7").
    QMap<QString, SearchIndexEntry> entries() const;

private:
    struct Indexed
    {
        SearchIndexEntry entry;
        QString lowerName;
        QString haystack; // the lower-cased name and terms, one per line
    };

    // The product and category records of the selected brand, read in one go and kept while the
    // store reports no write to them (and the brand stays): a keystroke then reads no database.
    // After a write only the categories it named are read again.
    struct Snapshot
    {
        bool valid = false;
        QString brand;
        quint64 productsRevision = 0;
        quint64 categoriesRevision = 0;
        QHash<QString, QByteArray> products;
        // The category each product's record is stored under, and the products stored under
        // each category (which may still name one that moved to another category since).
        QHash<QString, QString> productCategory;
        QHash<QString, QStringList> categoryProducts;
        QHash<QString, QByteArray> categories;
        QHash<QString, QString> categoryNames; // decoded as hits need them
    };

    // The result made for one indexed product and what it was made from, so that a new snapshot
    // keeps it when neither the product's record nor its category's name changed.
    struct Made
    {
        bool made = false;
        QByteArray record; // empty: the product was gone
        QString category;
        ProductSearchResult result; // none: the product is gone
    };

    QCoro::Task<void> ensureInitialized();
    void refreshSnapshot();
    void followStore();
    void addProduct(const QString &id, const QString &categoryId, const QByteArray &record);
    // Reads the products of one category again; `changed` gets the ids it dropped or read.
    void rereadCategory(const QString &categoryId, QSet<QString> &changed);
    // Keeps the result made for m_products[index] only while its record and category name stay.
    void recheck(qsizetype index);
    // The result for m_products[index], made once; none when the product is gone.
    const ProductSearchResult &resultFor(qsizetype index);
    const QString &categoryName(const QString &categoryId);
    // The indexes into m_products, in order, that the lower-cased query matches.
    std::vector<qsizetype> matches(const QString &q);
    // The entries the stored records make (run on the reading thread: it touches no member).
    static QMap<QString, SearchIndexEntry> collectEntries(
        MenuCacheService::SearchSource source, const QDateTime &indexedAt);
    // Writes the entries of `index` that differ from the stored ones (all of them when one was
    // dropped).
    void storeEntries(
        const QMap<QString, SearchIndexEntry> &entries, const QStringList &changed, bool rewrite);

    // The index a query is answered from, made whole (on the reading thread after a build) and
    // swapped in at once, so that a keystroke during a build is answered by the previous one.
    struct Index
    {
        QMap<QString, SearchIndexEntry> stored;
        QList<Indexed> products; // by name in character-code order, stable
        QHash<QString, qsizetype> slotOf; // a product's index in products
        QStringList changed; // keys whose entry is new or differs from the previous index
        bool dropped = false; // an entry of the previous index is gone
    };
    static Index makeIndex(QMap<QString, SearchIndexEntry> entries);
    // Whether two indexes hold the same entries, apart from when each was indexed.
    static bool sameEntry(const SearchIndexEntry &a, const SearchIndexEntry &b);
    void swapIn(Index index);
    void mirror(const QMap<QString, SearchIndexEntry> &entries) { swapIn(makeIndex(entries)); }

    std::shared_ptr<MenuCacheService> m_source;
    std::shared_ptr<MenuCacheService> m_store;
    std::optional<QString> m_brandId;
    bool m_initialized = false;
    bool m_building = false;
    bool m_buildAgain = false;
    QMap<QString, SearchIndexEntry> m_stored;
    QList<Indexed> m_products; // by name in character-code order, stable
    Snapshot m_snapshot;
    std::vector<Made> m_made; // beside m_products
    QHash<QString, qsizetype> m_slotOf; // a product's index in m_products
    // The last query and what it matched: a query that contains it can only match a part of
    // that, so typing on scans only the previous hits.
    QString m_lastQuery;
    std::vector<qsizetype> m_lastMatches;
};
