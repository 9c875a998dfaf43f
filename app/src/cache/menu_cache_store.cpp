/*
 * Keeps menu records, meta entries and store-wide values in one SQLite file and counts the changes
 * made to each box of records. A read-write store has to be opened first: that checks the file,
 * creates the tables and, when the file proves damaged, sets it aside and starts a new one, while
 * a locked file is only tried again. Every later read or write passes a check that the store is
 * open and then runs through one shared statement helper, which throws on failure. Transactions
 * nest by a depth counter held in the store. Record writes also raise in-memory revision numbers,
 * from which a reader learns which categories to read again.
 */
#include "cache/menu_cache_store.h"

#include "utils/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

// The text is kept as UTF-8, which is how open() turns what() back into a QString for its log
// line.
MenuCacheError::MenuCacheError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

// These names are the values of the "box" column, so changing one leaves the rows already stored
// under the old name out of every query. The switch has no default, and a value outside the
// enumeration gives "".
const char *menuBoxName(MenuBox box)
{
    switch (box) {
    case MenuBox::categories:
        return "categories";
    case MenuBox::products:
        return "products";
    case MenuBox::productAttributes:
        return "product_attributes";
    case MenuBox::tags:
        return "tags";
    case MenuBox::productOptions:
        return "product_options";
    case MenuBox::productOptionValues:
        return "product_option_values";
    case MenuBox::searchIndex:
        return "search_index";
    case MenuBox::navigationHistory:
        return "navigation_history";
    }
    return "";
}

namespace {

// Run one by one at each read-write open, since the SQLite driver takes a single statement per
// call. IF NOT EXISTS leaves a table that is already there as it is, so a column added here does
// not reach existing files. The primary key of records includes the brand: the same id can stand
// once per box under each brand.
const char *const kMenuCacheSchema[] = {
    "CREATE TABLE IF NOT EXISTS store_info ("
    " name TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS records ("
    " box TEXT NOT NULL, brand TEXT NOT NULL, id TEXT NOT NULL, category_id TEXT,"
    " position INTEGER, data BLOB NOT NULL, PRIMARY KEY (box, brand, id))",
    "CREATE INDEX IF NOT EXISTS records_by_category ON records (box, category_id)",
    "CREATE TABLE IF NOT EXISTS meta ("
    " brand TEXT NOT NULL, kind TEXT NOT NULL, subject TEXT NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY (brand, kind, subject))",
};

// SQLite keeps a null QString as NULL; every key column holds text, "" included.
QString sqlText(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Keeps two cases apart: no value becomes SQL NULL, while a present but null QString becomes "".
// Without sqlText the second would be stored as NULL too.
QVariant nullableSql(const std::optional<QString> &text)
{
    return text ? QVariant(sqlText(*text)) : QVariant();
}

QVariant nullableSql(const std::optional<qint64> &number)
{
    return number ? QVariant(*number) : QVariant();
}

// The WHERE clause of a record selection and its values, in binding order.
struct RecordFilter
{
    QString clause;
    QVariantList values;
};

// An absent brand or category leaves its condition out and so matches all; a present "" matches
// only rows stored with "". For the tags box, brand "b1" and category "7" the clause is " WHERE
// box = ? AND brand = ? AND category_id = ?" with the values "tags", "b1", "7". Conditions and
// values must be added in the same order, because binding goes by position.
RecordFilter recordFilter(MenuBox box, const std::optional<QString> &brandFilter,
    const std::optional<QString> &categoryId)
{
    RecordFilter f { QStringLiteral(" WHERE box = ?"), { QString::fromLatin1(menuBoxName(box)) } };
    if (brandFilter) {
        f.clause += QStringLiteral(" AND brand = ?");
        f.values.append(sqlText(*brandFilter));
    }
    if (categoryId) {
        f.clause += QStringLiteral(" AND category_id = ?");
        f.values.append(sqlText(*categoryId));
    }
    return f;
}

} // namespace

// The connection name holds the object's address in hexadecimal, so two stores alive at the same
// time never share a connection, even over the same file. A store at address 0x7f10 gets
// "pos-menu-cache-7f10".
MenuCacheStore::MenuCacheStore(QString filePath, Access access)
    : m_path(std::move(filePath))
    , m_access(access)
    , m_connection(QStringLiteral("pos-menu-cache-%1").arg(quintptr(this), 0, 16))
{ }

MenuCacheStore::~MenuCacheStore()
{
    closeConnection();
}

QString MenuCacheStore::defaultFilePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("menu_cache.sqlite"));
}

// Does nothing on a store already open. A busy file is tried up to kOpenAttempts times and the
// last failure is passed on with the file untouched. Any other failure moves the file aside and
// tries once more with a fresh one; an error from that second try leaves this function, because it
// is thrown inside the handler and not in the try block.
void MenuCacheStore::open()
{
    if (m_open) {
        return;
    }
    if (m_access == Access::readOnly) {
        openForReading();
        return;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    for (int attempt = 1; !m_open; ++attempt) {
        try {
            // The busy case is caught ahead of the general one, so that a file merely locked by
            // another user is not moved away as damaged.
            tryOpen();
        } catch (const MenuCacheBusyError &e) {
            closeConnection();
            if (attempt == kOpenAttempts) {
                qCWarning(lcMenuCache,
                    "The menu cache is in use elsewhere (%s); it is left as it is and opened "
                    "again at its next use",
                    e.what());
                throw;
            }
        } catch (const MenuCacheError &e) {
            closeConnection();
            moveDamagedFileAside(QString::fromUtf8(e.what()));
            tryOpen();
        }
    }
    // The file may hold other rows than at the last open, so revisions handed out before must no
    // longer count as current.
    touchAll();
}

// m_open is set only at the very end, so a failure at any step leaves the store closed for
// require(). The local queries are gone by the time open() catches the error, which lets it drop
// the connection.
void MenuCacheStore::tryOpen()
{
    // The name can still be registered after an earlier try that failed without closing; adding it
    // again would replace a connection in use.
    if (!QSqlDatabase::contains(m_connection)) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    }
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
    if (!m_db.open()) {
        throwOpenFailure(QStringLiteral("cannot open the menu cache"), m_db.lastError());
    }
    QSqlQuery check(m_db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
        throwOpenFailure(QStringLiteral("the menu cache is damaged"), check.lastError());
    }
    // quick_check answers a sound file with the single row "ok"; anything else is the first
    // problem it found and goes into the error text.
    if (!check.next() || check.value(0).toString() != QLatin1String("ok")) {
        throw MenuCacheError(
            QStringLiteral("the menu cache is damaged: %1").arg(check.value(0).toString()));
    }
    // A statement still open keeps the journal mode from changing.
    check.finish();
    QSqlQuery setup(m_db);
    // Write-ahead logging keeps a long menu write from blocking reads and makes bulk writes
    // cheap; a lost last transaction after a power cut only means fetching the menu again.
    for (const char *pragma : { "PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL" }) {
        if (!setup.exec(QString::fromLatin1(pragma)) && isBusy(setup.lastError())) {
            throwOpenFailure(QStringLiteral("cannot prepare the menu cache"), setup.lastError());
        }
    }
    for (const char *statement : kMenuCacheSchema) {
        if (!setup.exec(QString::fromLatin1(statement))) {
            throwOpenFailure(QStringLiteral("cannot prepare the menu cache"), setup.lastError());
        }
    }
    m_open = true;
}

// Opens the file as it is: no integrity check, no table creation, no retry and no moving aside.
// The file and its tables must therefore exist already, as a read-only connection creates neither.
void MenuCacheStore::openForReading()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
    if (!m_db.open()) {
        // Copied before closing, because closeConnection() replaces m_db and its last error with
        // it.
        const QSqlError error = m_db.lastError();
        closeConnection();
        throwOpenFailure(QStringLiteral("cannot read the menu cache"), error);
    }
    m_open = true;
}

bool MenuCacheStore::isBusy(const QSqlError &error)
{
    // SQLITE_BUSY (5) and SQLITE_LOCKED (6), also as the low byte of their extended codes.
    bool numeric = false;
    // The low byte holds the primary code: the extended busy code 261 is 256 + 5 and gives 5, and
    // 262 gives 6. When the driver supplies no number, numeric is false and the message text
    // decides.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    return (numeric && (code == 5 || code == 6))
        || error.text().contains(QLatin1String("database is locked"), Qt::CaseInsensitive);
}

// Picks the exception type, and with it what open() does next: wait and retry for a lock, replace
// the file for the rest.
void MenuCacheStore::throwOpenFailure(const QString &what, const QSqlError &error)
{
    const QString message = QStringLiteral("%1: %2").arg(what, error.text());
    if (isBusy(error)) {
        throw MenuCacheBusyError(message);
    }
    throw MenuCacheError(message);
}

// Can be called in any state, also after a half-finished open. The order matters: m_db must give
// up its handle before removeDatabase, since Qt expects no QSqlDatabase or query to use a
// connection being removed.
void MenuCacheStore::closeConnection()
{
    m_open = false;
    if (m_db.isValid()) {
        m_db.close();
    }
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// The connection must be closed before this runs. Two damaged files within the same second stay
// apart through a counter: the first ends in the time stamp, the next in the stamp plus "-2".
void MenuCacheStore::moveDamagedFileAside(const QString &reason)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside
            = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    qCWarning(lcMenuCache, "The menu cache could not be opened (%s); it is moved to %s and rebuilt",
        qPrintable(reason), qPrintable(aside));
    QDir().rename(m_path, aside);
    // The journal files belong to the damaged file; a fresh file must not replay them.
    for (const char *suffix : { "-wal", "-shm", "-journal" }) {
        const QString journal = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(journal)) {
            QDir().rename(journal, aside + QLatin1String(suffix));
        }
    }
}

void MenuCacheStore::require() const
{
    if (!m_open) {
        throw MenuCacheError(QStringLiteral("the menu cache is not open"));
    }
}

namespace {

// Returns the executed query standing before its first row, so callers need next() before value().
// Both a failed prepare and a failed execution throw.
QSqlQuery runMenuSql(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        throw MenuCacheError(
            QStringLiteral("menu cache statement failed: %1").arg(query.lastError().text()));
    }
    for (const QVariant &value : values) {
        // Key texts are never NULL: a null QString is bound as "".
        const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
        query.addBindValue(nullText ? QVariant(QStringLiteral("")) : value);
    }
    if (!query.exec()) {
        throw MenuCacheError(
            QStringLiteral("menu cache statement failed: %1").arg(query.lastError().text()));
    }
    return query;
}

} // namespace

// --- Transactions ----------------------------------------------------------------------------

MenuCacheStore::Transaction::Transaction(MenuCacheStore &store)
    : m_store(store)
{
    store.require();
    m_outermost = store.m_transactionDepth++ == 0;
    if (m_outermost && !store.m_db.transaction()) {
        // The destructor does not run for an object whose constructor throws, so the depth is
        // taken back here.
        --store.m_transactionDepth;
        throw MenuCacheError(QStringLiteral("cannot start a menu cache transaction: %1")
                                 .arg(store.m_db.lastError().text()));
    }
}

// Leaving the scope without commit(), as an exception does, rolls back if this is the outermost
// one. An inner one undoes nothing by itself: its writes stay pending until the outermost commits
// or rolls back, so an error has to travel on to that one.
MenuCacheStore::Transaction::~Transaction()
{
    if (!m_done) {
        --m_store.m_transactionDepth;
        if (m_outermost) {
            m_store.m_db.rollback();
            // Rows may have been read, and revisions noted, while the undone writes were still
            // visible on this connection. Raising every box makes such readers start over.
            m_store.touchAll();
        }
    }
}

void MenuCacheStore::Transaction::commit()
{
    // Set first, so that the destructor does not lower the depth a second time when the commit
    // below throws.
    m_done = true;
    --m_store.m_transactionDepth;
    if (m_outermost && !m_store.m_db.commit()) {
        // Read before the rollback, which may overwrite the last error.
        const QString problem = m_store.m_db.lastError().text();
        m_store.m_db.rollback();
        m_store.touchAll();
        throw MenuCacheError(QStringLiteral("cannot save to the menu cache: %1").arg(problem));
    }
}

// With a category, only that category is marked with the new revision; without one, the whole box
// is. Older category marks may stay after a whole-box change, because the comparison with wholeBox
// comes first when they are read.
void MenuCacheStore::touch(MenuBox box, const std::optional<QString> &categoryId)
{
    Revisions &r = m_revisions.at(std::size_t(box));
    ++r.revision;
    if (categoryId) {
        r.categories.insert(*categoryId, r.revision);
    } else {
        r.wholeBox = r.revision;
    }
}

void MenuCacheStore::touchAll()
{
    for (std::size_t box = 0; box < m_revisions.size(); ++box) {
        touch(MenuBox(box));
    }
}

// An absent result means that everything must be read again; an empty set means that nothing
// changed. Say the box is at 5, then "a" is touched (6) and "b" (7): since 5 gives both, since 6
// gives "b", since 7 gives the empty set. A whole-box change (8) then makes 7 give no result.
std::optional<QSet<QString>> MenuCacheStore::categoriesChangedSince(
    MenuBox box, quint64 since) const
{
    const Revisions &r = m_revisions.at(std::size_t(box));
    // A number above the current revision cannot have come from this object's present count, so it
    // is treated as unknown.
    if (r.wholeBox > since || since > r.revision) {
        return std::nullopt;
    }
    QSet<QString> changed;
    for (auto it = r.categories.cbegin(); it != r.categories.cend(); ++it) {
        if (it.value() > since) {
            changed.insert(it.key());
        }
    }
    return changed;
}

// --- Records ---------------------------------------------------------------------------------

void MenuCacheStore::putRecord(MenuBox box, const QString &brand, const QString &id,
    const QByteArray &bytes, const std::optional<QString> &categoryId,
    const std::optional<qint64> &position)
{
    require();
    // Raised before the statement runs; if that fails, the only cost is a needless second read.
    touch(box, categoryId);
    // Replacing a row deletes the old one and inserts a new one with a new rowid, so among equal
    // positions a rewritten record moves behind the others.
    runMenuSql(m_db,
        QStringLiteral(
            "INSERT OR REPLACE INTO records (box, brand, id, category_id, position, data)"
            " VALUES (?, ?, ?, ?, ?, ?)"),
        { QString::fromLatin1(menuBoxName(box)), brand, id, nullableSql(categoryId),
            nullableSql(position), bytes });
}

std::optional<QByteArray> MenuCacheStore::record(
    MenuBox box, const QString &brand, const QString &id) const
{
    require();
    QSqlQuery q = runMenuSql(m_db,
        QStringLiteral("SELECT data FROM records WHERE box = ? AND brand = ? AND id = ?"),
        { QString::fromLatin1(menuBoxName(box)), brand, id });
    if (!q.next()) {
        return std::nullopt;
    }
    return q.value(0).toByteArray();
}

QList<QByteArray> MenuCacheStore::records(MenuBox box, const std::optional<QString> &brandFilter,
    const std::optional<QString> &categoryId) const
{
    require();
    const RecordFilter f = recordFilter(box, brandFilter, categoryId);
    // A record without a position sorts as 0, and equal positions follow the order of insertion
    // through rowid.
    QSqlQuery q = runMenuSql(m_db,
        QStringLiteral("SELECT data FROM records") + f.clause
            + QStringLiteral(" ORDER BY COALESCE(position, 0), rowid"),
        f.values);
    QList<QByteArray> out;
    while (q.next()) {
        out.append(q.value(0).toByteArray());
    }
    return out;
}

// The rows come in no promised order, unlike those of records(). A record stored without a
// category gives a null categoryId text.
QList<MenuCacheStore::KeyedRecord> MenuCacheStore::keyedRecords(
    MenuBox box, const QString &brand, const std::optional<QString> &categoryId) const
{
    require();
    const RecordFilter f = recordFilter(box, brand, categoryId);
    QSqlQuery q = runMenuSql(
        m_db, QStringLiteral("SELECT id, category_id, data FROM records") + f.clause, f.values);
    QList<KeyedRecord> out;
    while (q.next()) {
        out.append({ q.value(0).toString(), q.value(1).toString(), q.value(2).toByteArray() });
    }
    return out;
}

// EXISTS stops at the first matching row and reads no record data, which makes this cheaper than
// asking for the list.
bool MenuCacheStore::hasRecords(MenuBox box, const std::optional<QString> &brandFilter,
    const std::optional<QString> &categoryId) const
{
    require();
    const RecordFilter f = recordFilter(box, brandFilter, categoryId);
    QSqlQuery q = runMenuSql(m_db,
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM records") + f.clause + QStringLiteral(")"),
        f.values);
    return q.next() && q.value(0).toInt() != 0;
}

// Without a category the whole box is marked as changed, even when the brand filter limits the
// deletion to one brand, because revisions are not kept per brand.
void MenuCacheStore::removeRecords(MenuBox box, const std::optional<QString> &brandFilter,
    const std::optional<QString> &categoryId)
{
    require();
    const RecordFilter f = recordFilter(box, brandFilter, categoryId);
    touch(box, categoryId);
    runMenuSql(m_db, QStringLiteral("DELETE FROM records") + f.clause, f.values);
}

qsizetype MenuCacheStore::recordCount(MenuBox box) const
{
    require();
    QSqlQuery q = runMenuSql(m_db, QStringLiteral("SELECT COUNT(*) FROM records WHERE box = ?"),
        { QString::fromLatin1(menuBoxName(box)) });
    return q.next() ? q.value(0).toLongLong() : 0;
}

std::optional<qint64> MenuCacheStore::lowestPosition(MenuBox box) const
{
    require();
    QSqlQuery q
        = runMenuSql(m_db, QStringLiteral("SELECT MIN(position) FROM records WHERE box = ?"),
            { QString::fromLatin1(menuBoxName(box)) });
    // MIN over no rows still returns one row, holding NULL, so the null check is what detects an
    // empty box. Records without a position are ignored by MIN, and a box with only such records
    // also gives no value.
    if (!q.next() || q.value(0).isNull()) {
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<qint64> MenuCacheStore::highestPosition(MenuBox box) const
{
    require();
    QSqlQuery q
        = runMenuSql(m_db, QStringLiteral("SELECT MAX(position) FROM records WHERE box = ?"),
            { QString::fromLatin1(menuBoxName(box)) });
    if (!q.next() || q.value(0).isNull()) {
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// Removes every record at that position, whatever its brand. Their categories are not looked up,
// so the whole box is marked as changed.
void MenuCacheStore::removeAtPosition(MenuBox box, qint64 position)
{
    require();
    touch(box);
    runMenuSql(m_db, QStringLiteral("DELETE FROM records WHERE box = ? AND position = ?"),
        { QString::fromLatin1(menuBoxName(box)), position });
}

// --- Meta entries ----------------------------------------------------------------------------

std::optional<QString> MenuCacheStore::meta(
    const QString &brand, const QString &kind, const QString &subject) const
{
    require();
    QSqlQuery q = runMenuSql(m_db,
        QStringLiteral("SELECT value FROM meta WHERE brand = ? AND kind = ? AND subject = ?"),
        { brand, kind, subject });
    if (!q.next()) {
        return std::nullopt;
    }
    return q.value(0).toString();
}

bool MenuCacheStore::hasMeta(
    const QString &brand, const QString &kind, const QString &subject) const
{
    require();
    QSqlQuery q = runMenuSql(m_db,
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM meta WHERE brand = ? AND kind = ?"
                       " AND subject = ?)"),
        { brand, kind, subject });
    return q.next() && q.value(0).toInt() != 0;
}

// Replaces an earlier value under the same brand, kind and subject. Meta writes raise no revision,
// so categoriesChangedSince() does not show them.
void MenuCacheStore::putMeta(
    const QString &brand, const QString &kind, const QString &subject, const QString &value)
{
    require();
    runMenuSql(m_db,
        QStringLiteral("INSERT OR REPLACE INTO meta (brand, kind, subject, value)"
                       " VALUES (?, ?, ?, ?)"),
        { brand, kind, subject, value });
}

void MenuCacheStore::removeMeta(const QString &brand, const QString &kind, const QString &subject)
{
    require();
    runMenuSql(m_db,
        QStringLiteral("DELETE FROM meta WHERE brand = ? AND kind = ? AND subject = ?"),
        { brand, kind, subject });
}

QStringList MenuCacheStore::metaSubjects(const QString &brand, const QString &kind) const
{
    require();
    QSqlQuery q = runMenuSql(m_db,
        QStringLiteral("SELECT subject FROM meta WHERE brand = ? AND kind = ? ORDER BY subject"),
        { brand, kind });
    QStringList out;
    while (q.next()) {
        out.append(q.value(0).toString());
    }
    return out;
}

void MenuCacheStore::removeMetaKind(const QString &brand, const QString &kind)
{
    require();
    runMenuSql(
        m_db, QStringLiteral("DELETE FROM meta WHERE brand = ? AND kind = ?"), { brand, kind });
}

qsizetype MenuCacheStore::metaCount() const
{
    require();
    QSqlQuery q = runMenuSql(m_db, QStringLiteral("SELECT COUNT(*) FROM meta"), {});
    return q.next() ? q.value(0).toLongLong() : 0;
}

// --- Store-wide entries ----------------------------------------------------------------------

std::optional<QString> MenuCacheStore::info(const QString &name) const
{
    require();
    QSqlQuery q
        = runMenuSql(m_db, QStringLiteral("SELECT value FROM store_info WHERE name = ?"), { name });
    if (!q.next()) {
        return std::nullopt;
    }
    return q.value(0).toString();
}

void MenuCacheStore::putInfo(const QString &name, const QString &value)
{
    require();
    runMenuSql(m_db,
        QStringLiteral("INSERT OR REPLACE INTO store_info (name, value) VALUES (?, ?)"),
        { name, value });
}

// Empties the given boxes for all brands and the whole meta table; store_info is left alone.
// Called inside another transaction it joins that one, and an exception before commit() leaves the
// undoing to the outermost.
void MenuCacheStore::clearRecordsAndMeta(const QList<MenuBox> &boxes)
{
    Transaction transaction(*this);
    for (const MenuBox box : boxes) {
        removeRecords(box, std::nullopt);
    }
    runMenuSql(m_db, QStringLiteral("DELETE FROM meta"), {});
    transaction.commit();
}
