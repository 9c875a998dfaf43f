#pragma once

#include "cache/menu_cache_records.h"
#include "server/json/server_document.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class MenuCacheStore;
struct MenuRecordToStore;

// The offline copy of the menu, per virtual brand: the server's menu documents as they arrived
// (each with a stamp saying it is complete) and the typed records built from them. Nothing
// expires; entries are replaced or cleared by the menu synchronisation, a refresh, a change of the
// store's format version or a claim by another owner.
//
// Several services may share one store (the menu services and product search do); each has its
// own brand and its own initialisation. Every operation but menuVersion first completes the
// initialisation. Each write runs in one transaction: a document that fails to read leaves the
// store as it was, and its stamp is never written. Lists of resources come back as a document
// whose "data" is that list, readable by the server records' own readers.
class MenuCacheService
{
public:
    // The format version of the stored entries; a store with another one is emptied on opening.
    static constexpr const char *cacheVersion = "5";

    // A service over the terminal's own store file, opened on first use.
    MenuCacheService();
    explicit MenuCacheService(std::shared_ptr<MenuCacheStore> store);
    ~MenuCacheService();

    const std::shared_ptr<MenuCacheStore> &store() const { return m_store; }
    // Puts the service over another store file; only before its initialisation (start-up picks
    // the file), ignored afterwards.
    void useStore(std::shared_ptr<MenuCacheStore> store);

    // --- Lifecycle and version ----------------------------------------------------------------
    // Opens the store; an entry of another format version empties it, its owner kept. A store
    // that cannot be opened fails here and is tried again by the next operation.
    QCoro::Task<void> initialize();
    bool isInitialized() const { return m_initialized; }
    // Empties the records and documents of every brand; the format version and owner stay.
    QCoro::Task<void> clearCache();
    // Records `ownerKey` (terminal and server) as the store's owner. A store recorded for another
    // owner is emptied first; true only when an earlier owner was replaced.
    QCoro::Task<bool> claimFor(QString ownerKey);
    // The menu version applied for the brand; none before initialisation, when absent or when
    // the stored text is not a whole number.
    std::optional<int> menuVersion() const;
    QCoro::Task<void> setMenuVersion(int version);

    // The selected brand; none keeps entries under no brand and lists the records of all.
    const std::optional<QString> &brandId() const { return m_brandId; }
    void setBrandId(std::optional<QString> brandId);

    // --- Categories ---------------------------------------------------------------------------
    // Replaces the brand's category records with those of the list document's "data".
    QCoro::Task<void> cacheCategories(QByteArray document);
    QCoro::Task<QList<CachedCategory>> getCachedCategories();
    QCoro::Task<ServerDocument> getCategories();
    QCoro::Task<std::optional<CachedCategory>> getCachedCategory(QString categoryId);
    QCoro::Task<bool> areCategoriesCached();

    // --- Products of a category ---------------------------------------------------------------
    // Stores the category's product document, a product record for each entry of its "data" and
    // the attribute, tag, option and option-value records of its "included".
    // Whether anything changed: a rewrite of the very document the category's products were
    // stored from only moves its stamp on, so readers that follow the store (the product search)
    // see no write.
    QCoro::Task<bool> cacheProducts(QByteArray document, QString categoryId);
    // Whether the category's products are stored from exactly this document.
    bool holdsProducts(const QString &categoryId, const QByteArray &document);
    QCoro::Task<std::optional<CachedProduct>> getCachedProduct(QString productId);
    // The stored document when there is one, else the product records of the category.
    QCoro::Task<ServerDocument> getProductsForCategory(QString categoryId);
    QCoro::Task<std::optional<ServerDocument>> getCompleteApiResponse(QString categoryId);
    QCoro::Task<bool> areProductsCached(QString categoryId);
    // Removes the category's product records, its document and its stamp.
    QCoro::Task<void> clearCategoryProducts(QString categoryId);
    QCoro::Task<QSet<QString>> cachedCategoryIds();
    QCoro::Task<ServerDocument> getProductAttributes(QString productId);

    // --- Options ------------------------------------------------------------------------------
    // optionKey: "p_" + product id or "pa_" + attribute id.
    QCoro::Task<void> cacheProductOptionsResponse(QByteArray document, QString optionKey);
    QCoro::Task<std::optional<ServerDocument>> getProductOptionsApiResponse(QString optionKey);
    QCoro::Task<bool> areProductOptionsCached(QString optionKey);
    // Every option record of every brand, by position.
    QCoro::Task<ServerDocument> getProductOptions();
    // Forgets the stored documents and stamps of those keys; the records stay.
    QCoro::Task<void> clearProductOptions(QSet<QString> optionKeys);
    QCoro::Task<void> clearOptionsAndDealLines();

    // --- Deals --------------------------------------------------------------------------------
    // The full deal list is stored under the key "all".
    QCoro::Task<void> cacheDeals(QByteArray document, QString dealKey);
    QCoro::Task<std::optional<ServerDocument>> getDealsApiResponse();
    QCoro::Task<bool> areDealsCached();
    QCoro::Task<QSet<QString>> cachedDealKeys();
    QCoro::Task<void> cacheDealLines(QByteArray document, QString dealId);
    QCoro::Task<std::optional<ServerDocument>> getDealLinesApiResponse(QString dealId);
    QCoro::Task<bool> areDealLinesCached(QString dealId);
    QCoro::Task<void> clearDealLines();

    // --- The product search's sources ---------------------------------------------------------
    // What the product search is made of, as stored, in a few statements.
    struct SearchSource
    {
        struct Category
        {
            CachedCategory category;
            // The category's stored product list; without one, its product records by position.
            std::optional<QString> document;
            QList<QByteArray> productRecords;
        };
        QList<Category> categories; // by position
        QHash<QString, QByteArray> products; // the brand's product records by id
        QHash<QString, QByteArray> attributes; // the shared attribute records by id
        QList<QByteArray> options; // every option record of every brand, by position
    };
    // Read on the reading thread through a connection of its own to the store's file (which an
    // initialised service has made): one read transaction, so the source is whole even while the
    // writer goes on.
    static SearchSource readSearchSource(
        const QString &storeFile, const std::optional<QString> &brandId);

private:
    void ensureInitialized();
    void openAndCheckVersion();
    void clearAll();
    QString brand() const { return m_brandId.value_or(QString()); }
    void storeDocument(const QString &brandKey, const QByteArray &document,
        const QString &documentKind, const QString &stampKind, const QString &subject);
    void storeRecords(const QString &brandKey, const QList<MenuRecordToStore> &records);
    // Parsed on the reading thread.
    QCoro::Task<std::optional<ServerDocument>> storedDocument(QString kind, QString subject) const;

    std::shared_ptr<MenuCacheStore> m_store;
    bool m_initialized = false;
    std::optional<QString> m_brandId;
};
