#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <stdexcept>

class QSqlError;

// A failure of the menu store's database (it cannot be opened, a statement fails).
class MenuCacheError : public std::runtime_error
{
public:
    explicit MenuCacheError(const QString &message);
};

// The file is in use by another connection or process ("database is locked"): nothing is wrong
// with it, so it is left as it is and opened again at its next use.
class MenuCacheBusyError : public MenuCacheError
{
public:
    using MenuCacheError::MenuCacheError;
};

// The boxes of typed records the store keeps.
enum class MenuBox {
    categories,
    products,
    productAttributes,
    tags,
    productOptions,
    productOptionValues,
    searchIndex,
    navigationHistory,
};
// "categories", "products", "product_attributes", "tags", "product_options",
// "product_option_values", "search_index", "navigation_history".
const char *menuBoxName(MenuBox box);

// The SQLite file behind the offline menu. Every key is a set of columns, never a text made by
// joining parts, so one brand's entries cannot be reached through another brand's key:
//
//   records    (box, brand, id) -> the record's bytes, with the product's category id and the
//              record's position beside them for the lookups that filter or sort by them
//   meta       (brand, kind, subject) -> text: stored server documents, their stamps, the
//              applied menu version
//   store_info (name) -> text: the format version and the owner, shared by every brand
//
// Records shared by every brand (attributes, tags, options, option values) and the entries made
// while no brand is selected are kept under the brand "". A brand filter of none means every
// brand. One store is opened once and shared by every service reading the same file; it lives on
// the thread that opened it. Every operation throws MenuCacheError when the database fails.
//
// A store opened for reading only is a second connection to a file the writing store keeps: it
// is made, used and destroyed on one other thread (the reading thread), so that a large read does
// not hold the screen. It never checks, repairs or writes the file; inside a Transaction it reads
// what was committed when its first statement ran, whatever the writer commits meanwhile.
class MenuCacheStore
{
public:
    enum class Access { readWrite, readOnly };
    explicit MenuCacheStore(QString filePath, Access access = Access::readWrite);
    ~MenuCacheStore();
    MenuCacheStore(const MenuCacheStore &) = delete;
    MenuCacheStore &operator=(const MenuCacheStore &) = delete;

    // The file in the application's data folder that the running terminal uses.
    static QString defaultFilePath();

    // Opens the file and makes its tables; does nothing when open. A file that cannot be opened
    // or fails the integrity check is moved aside (renamed with ".damaged-<time>") with a warning
    // and a fresh one is made; a failure of the fresh one is thrown. A file that another
    // connection holds locked is not damaged: the open is tried kOpenAttempts times, each waiting
    // up to kBusyWaitMs for the lock, then MenuCacheBusyError is thrown and the file stays.
    void open();
    static constexpr int kOpenAttempts = 3;
    static constexpr int kBusyWaitMs = 200;
    bool isOpen() const { return m_open; }
    const QString &filePath() const { return m_path; }

    // All writes between its construction and commit() land together or not at all. Nested
    // transactions join the outermost one.
    class Transaction
    {
    public:
        explicit Transaction(MenuCacheStore &store);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        MenuCacheStore &m_store;
        bool m_outermost = false;
        bool m_done = false;
    };

    // --- Records ------------------------------------------------------------------------------
    void putRecord(MenuBox box, const QString &brand, const QString &id, const QByteArray &bytes,
        const std::optional<QString> &categoryId = std::nullopt,
        const std::optional<qint64> &position = std::nullopt);
    std::optional<QByteArray> record(MenuBox box, const QString &brand, const QString &id) const;
    // Ascending by position (none counts as 0), optionally only those of one category.
    QList<QByteArray> records(MenuBox box, const std::optional<QString> &brandFilter,
        const std::optional<QString> &categoryId = std::nullopt) const;
    // A record with the keys it is stored under.
    struct KeyedRecord
    {
        QString id;
        QString categoryId; // empty when stored without one
        QByteArray bytes;
    };
    // Every record of one box stored under exactly `brand` (optionally only those of one
    // category), with its id: what record() would give for each id, read in one go.
    QList<KeyedRecord> keyedRecords(MenuBox box, const QString &brand,
        const std::optional<QString> &categoryId = std::nullopt) const;
    bool hasRecords(MenuBox box, const std::optional<QString> &brandFilter,
        const std::optional<QString> &categoryId = std::nullopt) const;
    void removeRecords(MenuBox box, const std::optional<QString> &brandFilter,
        const std::optional<QString> &categoryId = std::nullopt);
    qsizetype recordCount(MenuBox box) const;
    // Grows with every write that may change a box's records (and with every rolled-back
    // transaction or reopening, which may change any box): readers that keep a copy of a box in
    // memory compare it to know the copy is still current.
    quint64 revision(MenuBox box) const { return m_revisions.at(std::size_t(box)).revision; }
    // The categories whose records of `box` may have changed since the box was at revision
    // `since`: those named by the writes since then (a record written under one category may
    // have left another: readers that follow only these categories key records by id). None
    // when a write since then may have changed records of any category (one that named none, a
    // rolled-back transaction, a reopening).
    std::optional<QSet<QString>> categoriesChangedSince(MenuBox box, quint64 since) const;
    // For boxes used as an appended log, keyed by increasing positions: the lowest and highest
    // position held, and removing the entry at one position.
    std::optional<qint64> lowestPosition(MenuBox box) const;
    std::optional<qint64> highestPosition(MenuBox box) const;
    void removeAtPosition(MenuBox box, qint64 position);

    // --- Meta entries -------------------------------------------------------------------------
    std::optional<QString> meta(
        const QString &brand, const QString &kind, const QString &subject = QString()) const;
    bool hasMeta(
        const QString &brand, const QString &kind, const QString &subject = QString()) const;
    void putMeta(
        const QString &brand, const QString &kind, const QString &subject, const QString &value);
    void removeMeta(const QString &brand, const QString &kind, const QString &subject = QString());
    // The subjects stored under one kind for one brand, sorted.
    QStringList metaSubjects(const QString &brand, const QString &kind) const;
    void removeMetaKind(const QString &brand, const QString &kind);
    qsizetype metaCount() const;

    // --- Store-wide entries -------------------------------------------------------------------
    std::optional<QString> info(const QString &name) const;
    void putInfo(const QString &name, const QString &value);

    // Empties the given record boxes and every meta entry of every brand; store-wide entries
    // stay.
    void clearRecordsAndMeta(const QList<MenuBox> &boxes);

private:
    void tryOpen();
    void openForReading();
    // MenuCacheBusyError when another connection holds the file, else MenuCacheError.
    [[noreturn]] static void throwOpenFailure(const QString &what, const QSqlError &error);
    static bool isBusy(const QSqlError &error);
    void closeConnection();
    void moveDamagedFileAside(const QString &reason);
    void require() const;
    // A write to the box, to the records of one category when it names one.
    void touch(MenuBox box, const std::optional<QString> &categoryId = std::nullopt);
    void touchAll();

    QString m_path;
    Access m_access;
    QString m_connection;
    QSqlDatabase m_db;
    bool m_open = false;
    int m_transactionDepth = 0;
    struct Revisions
    {
        quint64 revision = 0;
        quint64 wholeBox = 0; // of the last write that named no category
        QHash<QString, quint64> categories; // of the last write naming each category
    };
    std::array<Revisions, std::size_t(MenuBox::navigationHistory) + 1> m_revisions {};
};
