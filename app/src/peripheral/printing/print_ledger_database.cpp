#include "peripheral/printing/print_ledger_database.h"

#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "peripheral/print_delivery_exceptions.h"
#include "peripheral/printing/print_ledger_text.h"
#include "server/json/parsed_json.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

// SQLite's result codes for a full disk or a file past its size limit.
const QStringList kFullCodes { QStringLiteral("13"), QStringLiteral("27") };

const char *const kSchema = "CREATE TABLE IF NOT EXISTS print_deliveries ("
                            " ledger TEXT NOT NULL, job TEXT NOT NULL, destination TEXT NOT NULL,"
                            " position INTEGER NOT NULL, body TEXT NOT NULL,"
                            " PRIMARY KEY (ledger, job, destination))";

// How many pages the log holds before it is moved into the file: once the file holds the pages,
// the log goes on in its own room, so on a nearly full disk printing does not stop for it.
constexpr int kLogPages = 8;
// The most the log may keep on the disk after a step: past it, the log is moved into the file and
// emptied at once. On a small disk the room the log keeps is room the orders do not get.
constexpr qint64 kLogSizeLimit = 64 * 1024;

bool meansFull(const QSqlError &error)
{
    if (kFullCodes.contains(error.nativeErrorCode())) {
        return true;
    }
    const QString text = error.databaseText().toLower();
    return text.contains(QLatin1String("database or disk is full"))
        || text.contains(QLatin1String("file too large"));
}

// Reads one stored row; a body that does not read, or names another copy, gives the copy of
// unknown state its row still names. `departed`: the row is that of a copy that left the ledger
// (StoredPrintLedger::departed), not one of its records.
PrintDeliveryRecord readRow(const QString &key, const QString &job, const QString &destination,
    const QString &body, bool &damaged, bool &departed)
{
    departed = false;
    try {
        const QByteArray bytes = body.toUtf8();
        const ParsedJson json = ParsedJson::parse(bytes);
        PrintDeliveryRecord r = PrintDeliveryRecord::fromJson(json.root());
        if (r.job == job && r.destination == destination
            && PrintDeliveryStore::storageKey(r.scope) == key) {
            departed = StoredPrintLedger::isDepartedForm(json.root());
            return r;
        }
    } catch (const std::exception &) { }
    damaged = true;
    return print_ledger_text::unknownCopy(key, job, destination, body);
}

} // namespace

PrintLedgerDatabase::PrintLedgerDatabase(QString path, std::weak_ptr<PreferencesStore> legacy)
    : m_path(std::move(path))
    , m_connection(QStringLiteral("print-ledger-%1").arg(quintptr(this), 0, 16))
    , m_legacy(std::move(legacy))
{
    open();
}

PrintLedgerDatabase::~PrintLedgerDatabase()
{
    close();
}

QString PrintLedgerDatabase::fileNameBeside(const QString &preferencesFile)
{
    return QFileInfo(preferencesFile).dir().filePath(QStringLiteral("print_ledger.sqlite"));
}

std::shared_ptr<PrintLedgerDatabase> PrintLedgerDatabase::forPreferences(
    const std::shared_ptr<PreferencesStore> &prefs)
{
    struct Entry
    {
        std::weak_ptr<PreferencesStore> prefs;
        std::shared_ptr<PrintLedgerDatabase> ledger;
    };
    // Never destroyed: at exit the SQL driver's own registry may already be gone, and closing a
    // connection then crashes; the process's end closes the files.
    static auto *const kept = new std::vector<Entry>();
    std::vector<Entry> &entries = *kept;
    std::erase_if(entries, [](const Entry &e) { return e.prefs.expired(); });
    for (const Entry &e : entries) {
        if (e.prefs.lock() == prefs) {
            return e.ledger;
        }
    }
    const auto *file = dynamic_cast<const SettingsPreferencesStore *>(prefs.get());
    const QString path = file ? fileNameBeside(file->filePath()) : QStringLiteral(":memory:");
    auto ledger = std::make_shared<PrintLedgerDatabase>(path, prefs);
    entries.push_back({ prefs, ledger });
    return ledger;
}

void PrintLedgerDatabase::open()
{
    if (m_path != QLatin1String(":memory:")) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        // The copies' bytes hold customer details: the file, and the journal files SQLite gives
        // the same permissions, are readable by this user only.
        QFile file(m_path);
        if (file.open(QIODevice::ReadWrite)) {
            file.close();
        }
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    try {
        tryOpen();
    } catch (const StateError &e) {
        if (m_path == QLatin1String(":memory:") || !QFileInfo::exists(m_path)) {
            throw;
        }
        close();
        const QString stamp
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = m_path + QStringLiteral(".damaged-") + stamp;
        for (int n = 2; QFileInfo::exists(aside); ++n) {
            aside = m_path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
        }
        qCWarning(lcPrinter, "The print ledger could not be opened (%s); it is moved to %s",
            e.what(), qPrintable(aside));
        QDir().rename(m_path, aside);
        for (const char *suffix : { "-wal", "-shm", "-journal" }) {
            if (QFileInfo::exists(m_path + QLatin1String(suffix))) {
                QDir().rename(m_path + QLatin1String(suffix), aside + QLatin1String(suffix));
            }
        }
        tryOpen();
        carryOverRows(aside);
    }
}

void PrintLedgerDatabase::tryOpen()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path);
    if (!m_db.open()) {
        throw StateError(QStringLiteral("cannot open the print ledger: %1")
                             .arg(m_db.lastError().text())
                             .toStdString());
    }
    QSqlQuery check(m_db);
    if (!check.exec(QStringLiteral("PRAGMA quick_check")) || !check.next()
        || check.value(0).toString() != QLatin1String("ok")) {
        throw StateError("the print ledger is damaged");
    }
    // A statement still open keeps the journal mode from changing.
    check.finish();
    QSqlQuery setup(m_db);
    // Write-ahead logging: a step's commit appends its rows to the log and survives the program
    // being killed at any point; only a power cut may lose the last steps (the file stays
    // whole). Waiting for the disk at every step would hold the screen for milliseconds each, so
    // only the steps that claim a copy for sending wait for it (saveDurably).
    const bool wal = setup.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && setup.next()
        && setup.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    if (!wal && m_path != QLatin1String(":memory:")) {
        qCWarning(lcPrinter,
            "The print ledger keeps a rollback journal: every step waits for "
            "the disk");
    }
    setup.finish();
    setSynchronous("NORMAL");
    // The log keeps every version of the pages written since it was last moved into the file.
    // Left to grow it takes the last of a nearly full disk, and a terminal that stops without
    // closing the file leaves it long: it is moved in often and at every start, and kept short
    // after each move.
    for (const QString &pragma : { QStringLiteral("PRAGMA wal_autocheckpoint=%1").arg(kLogPages),
             QStringLiteral("PRAGMA journal_size_limit=%1").arg(kLogSizeLimit) }) {
        if (!setup.exec(pragma)) {
            qCWarning(lcPrinter, "The print ledger's log could not be kept short: %s",
                qPrintable(setup.lastError().text()));
        }
        setup.finish();
    }
    // A new file has no log to move, and SQLite refuses the move on a file that has never been
    // written: asked for, it would only warn of a failure.
    if (QFileInfo(m_path + QStringLiteral("-wal")).size() > 0) {
        checkpoint();
    }
    if (!setup.exec(QString::fromLatin1(kSchema))) {
        throw StateError("cannot prepare the print ledger");
    }
    QSqlQuery last(m_db);
    if (last.exec(QStringLiteral("SELECT MAX(position) FROM print_deliveries")) && last.next()) {
        m_nextPosition = last.value(0).toLongLong() + 1;
    }
    // A step's statements are made once: reading their text again at every step would cost as
    // much as running them.
    m_put.emplace(m_db);
    m_drop.emplace(m_db);
    if (!m_put->prepare(QStringLiteral(
            "INSERT INTO print_deliveries (ledger, job, destination, position, body) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT (ledger, job, destination) DO UPDATE SET body = "
            "excluded.body"))
        || !m_drop->prepare(QStringLiteral("DELETE FROM print_deliveries WHERE ledger = ? AND "
                                           "job = ? AND destination = ?"))) {
        throw StateError("cannot prepare the print ledger");
    }
}

void PrintLedgerDatabase::close()
{
    m_put.reset();
    m_drop.reset();
    if (m_db.isValid()) {
        m_db.close();
    }
    m_db = QSqlDatabase();
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase::removeDatabase(m_connection);
    }
}

void PrintLedgerDatabase::carryOverRows(const QString &damagedPath)
{
    // Every copy the damaged file still names is kept. The rows SQLite can still read keep their
    // state, one row at a time, so that a bad page loses only its own rows; then the raw bytes of
    // the file and its log are searched for the stored forms of the rest. A copy found only that
    // way may have changed since the form found (a newer one was on a lost page): unless it had
    // printed or been closed, which is final, it waits for staff as in doubt.
    struct Kept
    {
        QString key;
        PrintDeliveryRecord record;
        // The stored form of a departed copy's row, kept as it was.
        QByteArray departedForm;
    };
    struct Named
    {
        QString key;
        QString job;
        QString destination;
    };
    QList<Kept> kept;
    QList<Named> named;
    QSet<QString> seen;
    const auto idOf = [](const QString &key, const PrintDeliveryRecord &r) {
        return key + QLatin1Char('\n') + r.id();
    };
    const QString name = m_connection + QStringLiteral("-damaged");
    int unreadable = 0;
    {
        QSqlDatabase damaged = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        damaged.setDatabaseName(damagedPath);
        damaged.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (damaged.open()) {
            // A file cut short still says in its header how many pages it had, and SQLite
            // refuses all of it for the pages missing: read as the schema stands, only what is
            // still there is read, and a row or index entry on a missing page fails alone.
            QSqlQuery(damaged).exec(QStringLiteral("PRAGMA writable_schema=ON"));
            QSqlQuery row(damaged);
            row.setForwardOnly(true);
            const bool prepared = row.prepare(
                QStringLiteral("SELECT rowid, ledger, job, destination, body FROM print_deliveries "
                               "WHERE rowid > ? ORDER BY rowid LIMIT 1"));
            // The row after `after`: its rowid, or none past the end; a read that fails (a bad
            // page on its way) is told apart from the end.
            const auto rowAfter = [&](qint64 after, bool &failed) -> std::optional<qint64> {
                failed = false;
                row.addBindValue(after);
                if (!row.exec()) {
                    failed = true;
                    return std::nullopt;
                }
                if (!row.next()) {
                    failed = row.lastError().isValid();
                    return std::nullopt;
                }
                const qint64 id = row.value(0).toLongLong();
                const QString key = row.value(1).toString();
                bool damagedRow = false;
                bool departed = false;
                const QString body = row.value(4).toString();
                PrintDeliveryRecord r = readRow(key, row.value(2).toString(),
                    row.value(3).toString(), body, damagedRow, departed);
                row.finish();
                if (!seen.contains(idOf(key, r))) {
                    seen.insert(idOf(key, r));
                    kept.append({ key, std::move(r), departed ? body.toUtf8() : QByteArray() });
                }
                return id;
            };
            qint64 after = std::numeric_limits<qint64>::min();
            for (int guard = 0; prepared && guard < 1'000'000; ++guard) {
                bool failed = false;
                const std::optional<qint64> next = rowAfter(after, failed);
                if (next) {
                    after = *next;
                    continue;
                }
                if (!failed) {
                    break;
                }
                ++unreadable;
                // A bad page: step over it, doubling the stride until a read succeeds, then
                // narrow back down to the first start that reads, losing no readable row.
                qint64 bad = std::max<qint64>(after, 0);
                std::optional<qint64> good;
                for (qint64 stride = 1; stride > 0 && stride < (qint64(1) << 62); stride *= 2) {
                    bool f = false;
                    rowAfter(bad + stride, f);
                    if (!f) {
                        good = bad + stride;
                        break;
                    }
                    bad += stride;
                }
                if (!good) {
                    break;
                }
                qint64 low = bad;
                qint64 high = *good;
                while (high - low > 1) {
                    const qint64 mid = low + (high - low) / 2;
                    bool f = false;
                    rowAfter(mid, f);
                    (f ? low : high) = mid;
                }
                // The rows after `high` are read on (those already kept are not kept twice).
                after = high;
            }
            if (!prepared) {
                ++unreadable;
            }
            row.finish();
            // The identities the file's index still holds: it lives on pages of its own, so it
            // may name copies whose rows were lost. A missing page of it ends a read in key order
            // there, so it is read from both ends.
            for (const char *order : { "ASC", "DESC" }) {
                QSqlQuery index(damaged);
                index.setForwardOnly(true);
                if (!index.exec(QStringLiteral("SELECT ledger, job, destination FROM "
                                               "print_deliveries ORDER BY ledger %1, job %1, "
                                               "destination %1")
                                    .arg(QLatin1String(order)))) {
                    continue;
                }
                while (index.next()) {
                    named.append({ index.value(0).toString(), index.value(1).toString(),
                        index.value(2).toString() });
                }
                if (index.lastError().isValid()) {
                    ++unreadable;
                }
            }
            damaged.close();
        } else {
            ++unreadable;
        }
    }
    QSqlDatabase::removeDatabase(name);

    // The raw bytes: the file and its log, newest whole form of each copy first.
    QHash<QString, print_ledger_text::Found> raw;
    for (const QString &path : { damagedPath, damagedPath + QStringLiteral("-wal") }) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (print_ledger_text::Found &f : print_ledger_text::scan(file.readAll())) {
            const QString id = idOf(f.storageKey, f.record);
            if (seen.contains(id)) {
                continue;
            }
            const auto known = raw.find(id);
            const bool better = known == raw.end() || (f.whole && !known->whole)
                || (f.whole == known->whole && isCompletedPrintDelivery(f.record.status)
                    && !isCompletedPrintDelivery(known->record.status))
                || (f.whole == known->whole
                    && isCompletedPrintDelivery(f.record.status)
                        == isCompletedPrintDelivery(known->record.status)
                    && f.record.updated > known->record.updated);
            if (better) {
                raw.insert(id, std::move(f));
            }
        }
    }
    QList<print_ledger_text::Found> rest = raw.values();
    std::sort(rest.begin(), rest.end(),
        [](const auto &a, const auto &b) { return a.record.updated < b.record.updated; });
    for (print_ledger_text::Found &f : rest) {
        PrintDeliveryRecord r = std::move(f.record);
        if (!isCompletedPrintDelivery(r.status)) {
            // Dated now: staff are told of it at the start (open copies of the last day).
            r = r.withStatus(PrintDeliveryStatus::uncertain);
            r.attempts = std::max<qint64>(r.attempts, 1);
            r.stateLost = true;
        }
        seen.insert(idOf(f.storageKey, r));
        kept.append({ f.storageKey, std::move(r), f.departedForm });
    }
    // Named by the index alone: nothing tells whether it printed, so it waits for staff.
    qsizetype onlyNamed = 0;
    for (const Named &n : std::as_const(named)) {
        PrintDeliveryRecord r = print_ledger_text::unknownCopy(n.key, n.job, n.destination, {});
        if (n.job.isEmpty() || n.destination.isEmpty() || seen.contains(idOf(n.key, r))) {
            continue;
        }
        seen.insert(idOf(n.key, r));
        kept.append({ n.key, std::move(r), {} });
        ++onlyNamed;
    }

    QSqlQuery insert(m_db);
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO print_deliveries "
                                  "(ledger, job, destination, position, body) "
                                  "VALUES (?, ?, ?, ?, ?)"));
    m_db.transaction();
    for (const Kept &k : std::as_const(kept)) {
        insert.addBindValue(k.key);
        insert.addBindValue(k.record.job);
        insert.addBindValue(k.record.destination);
        insert.addBindValue(m_nextPosition++);
        insert.addBindValue(
            QString::fromUtf8(k.departedForm.isEmpty() ? k.record.toJson() : k.departedForm));
        insert.exec();
    }
    m_db.commit();
    m_rebuilt = true;
    qCWarning(lcPrinter,
        "Print ledger recovered from its damaged file: %lld copies kept (%lld found only in its "
        "raw bytes, now waiting for staff unless printed; %lld named only by its index, waiting "
        "for staff), %d unreadable parts",
        qlonglong(kept.size()), qlonglong(rest.size()), qlonglong(onlyNamed), unreadable);
}

StoredPrintLedger PrintLedgerDatabase::readLedger(const QString &key)
{
    StoredPrintLedger ledger;
    QSqlQuery rows(m_db);
    rows.setForwardOnly(true);
    rows.prepare(QStringLiteral(
        "SELECT job, destination, body FROM print_deliveries WHERE ledger = ? ORDER BY position"));
    rows.addBindValue(key);
    if (!rows.exec()) {
        throw StateError("Could not read print delivery history");
    }
    while (rows.next()) {
        bool departed = false;
        const QString body = rows.value(2).toString();
        PrintDeliveryRecord r = readRow(key, rows.value(0).toString(), rows.value(1).toString(),
            body, ledger.damaged, departed);
        if (departed) {
            ledger.departed.insert(r.id(), { r.job, body.toUtf8() });
        } else {
            ledger.append(std::move(r));
        }
    }
    return ledger;
}

void PrintLedgerDatabase::carryOverLegacy(const QString &key, StoredPrintLedger &ledger)
{
    const std::shared_ptr<PreferencesStore> prefs = m_legacy.lock();
    if (!prefs) {
        return;
    }
    std::optional<QString> text;
    try {
        prefs->reload();
        text = prefs->text(key);
    } catch (const std::exception &) {
        qCWarning(lcPrinter) << "The print history kept in the preferences could not be read";
        return;
    }
    if (!text) {
        return;
    }
    const print_ledger_text::Reading reading = print_ledger_text::read(*text, key);
    QSet<QString> added;
    for (const PrintDeliveryRecord &r : reading.records) {
        if (ledger.indexOf(r.id()) < 0) {
            ledger.append(r);
            added.insert(r.id());
        }
    }
    ledger.damaged = ledger.damaged || reading.damaged;
    write(key, ledger, added, {});
    if (reading.damaged) {
        // The text stays for examination under a key of its own.
        prefs->setText(PrintDeliveryStore::backupKeyPrefix(key)
                + QString::number(Clock::instance().now().toMSecsSinceEpoch()),
            *text);
    }
    // Carried over: the rows are the ledger from now on. Should the removal fail, the next start
    // carries the same records over again and keeps the rows already stored.
    prefs->remove(key);
}

StoredPrintLedger PrintLedgerDatabase::load(const QString &key)
{
    // Handed over, not copied: the step gives it back by save() or keep().
    const auto found = m_ledgers.find(key);
    if (found != m_ledgers.end()) {
        StoredPrintLedger ledger = std::move(*found);
        m_ledgers.erase(found);
        return ledger;
    }
    StoredPrintLedger ledger = readLedger(key);
    carryOverLegacy(key, ledger);
    if (ledger.damaged) {
        // Rewrite what was salvaged, so it reads whole from now on.
        QSet<QString> all;
        for (const PrintDeliveryRecord &r : ledger.records) {
            all.insert(r.id());
        }
        write(key, ledger, all, {});
    }
    return ledger;
}

QStringList PrintLedgerDatabase::keys()
{
    QStringList keys = m_ledgers.keys();
    QSqlQuery rows(m_db);
    rows.setForwardOnly(true);
    if (!rows.exec(QStringLiteral("SELECT DISTINCT ledger FROM print_deliveries"))) {
        throw StateError("Could not read print delivery history");
    }
    while (rows.next()) {
        const QString key = rows.value(0).toString();
        if (!keys.contains(key)) {
            keys.append(key);
        }
    }
    return keys;
}

void PrintLedgerDatabase::keep(const QString &key, StoredPrintLedger ledger)
{
    // A ledger saved since it was loaded is newer than this one.
    if (!m_ledgers.contains(key)) {
        ledger.damaged = false;
        m_ledgers.insert(key, std::move(ledger));
    }
}

void PrintLedgerDatabase::save(const QString &key, const StoredPrintLedger &ledger,
    const QSet<QString> &changed, const QSet<QString> &removed)
{
    write(key, ledger, changed, removed);
    StoredPrintLedger kept = ledger;
    kept.damaged = false;
    m_ledgers.insert(key, std::move(kept));
}

void PrintLedgerDatabase::saveDurably(const QString &key, const StoredPrintLedger &ledger,
    const QSet<QString> &changed, const QSet<QString> &removed)
{
    write(key, ledger, changed, removed, true);
    StoredPrintLedger kept = ledger;
    kept.damaged = false;
    m_ledgers.insert(key, std::move(kept));
}

void PrintLedgerDatabase::setSynchronous(const char *level)
{
    QSqlQuery pragma(m_db);
    if (!pragma.exec(QStringLiteral("PRAGMA synchronous=") + QLatin1String(level))) {
        qCWarning(lcPrinter, "The print ledger's disk syncing could not be set to %s: %s", level,
            qPrintable(pragma.lastError().text()));
    }
}

bool PrintLedgerDatabase::checkpoint()
{
    QSqlQuery pragma(m_db);
    // Its row says whether a reader kept it from finishing (1) and how far it got.
    if (!pragma.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !pragma.next()
        || pragma.value(0).toInt() != 0) {
        qCWarning(lcPrinter, "The print ledger's log could not be moved into its file: %s",
            qPrintable(pragma.lastError().text()));
        return false;
    }
    return true;
}

void PrintLedgerDatabase::write(const QString &key, const StoredPrintLedger &ledger,
    const QSet<QString> &changed, const QSet<QString> &removed, bool durable)
{
    try {
        writeOnce(key, ledger, changed, removed, durable);
    } catch (const PrintDeliveryQuotaException &) {
        // The log may hold many versions of each page; in the file they take the room of one.
        // A statement of the refused step still open would keep the log where it is.
        m_put->finish();
        m_drop->finish();
        if (!checkpoint()) {
            throw;
        }
        writeOnce(key, ledger, changed, removed, durable);
    }
    keepLogShort();
}

void PrintLedgerDatabase::keepLogShort()
{
    if (m_path == QLatin1String(":memory:")) {
        return;
    }
    // A step larger than the log's usual room (a run of labels) leaves it long until the next
    // move into the file; it is moved and emptied now.
    if (QFileInfo(m_path + QStringLiteral("-wal")).size() > kLogSizeLimit) {
        m_put->finish();
        m_drop->finish();
        checkpoint();
    }
}

void PrintLedgerDatabase::writeOnce(const QString &key, const StoredPrintLedger &ledger,
    const QSet<QString> &changed, const QSet<QString> &removed, bool durable)
{
    if (changed.isEmpty() && removed.isEmpty()) {
        return;
    }
    // FULL syncs the log at this commit; the level applies to the connection's next commits,
    // so it is set back once this one is done, whatever its end.
    if (durable) {
        setSynchronous("FULL");
    }
    struct Restore
    {
        PrintLedgerDatabase *db;
        bool on;
        ~Restore()
        {
            if (on) {
                db->setSynchronous("NORMAL");
            }
        }
    } restore { this, durable };
    if (!m_db.transaction()) {
        fail(m_db.lastError(), "begin");
    }
    const auto rollback = [this](const QSqlError &error, const char *what) {
        m_db.rollback();
        fail(error, what);
    };
    QSqlQuery &drop = *m_drop;
    QSqlQuery &put = *m_put;
    qint64 next = m_nextPosition;
    for (const QString &id : removed) {
        const auto [job, destination] = PrintDeliveryRecord::partsOfId(id);
        if (const auto departed = ledger.departed.constFind(id);
            departed != ledger.departed.cend()) {
            // Its row stays, in the form it left in, where the copy stood.
            put.addBindValue(key);
            put.addBindValue(job);
            put.addBindValue(destination);
            put.addBindValue(next++);
            put.addBindValue(QString::fromUtf8(departed->form));
            if (!put.exec()) {
                rollback(put.lastError(), "write");
            }
            continue;
        }
        drop.addBindValue(key);
        drop.addBindValue(job);
        drop.addBindValue(destination);
        if (!drop.exec()) {
            rollback(drop.lastError(), "remove");
        }
    }
    // New rows take positions in the ledger's order.
    QList<qsizetype> rows;
    rows.reserve(changed.size());
    for (const QString &id : changed) {
        const auto [job, destination] = PrintDeliveryRecord::partsOfId(id);
        if (const qsizetype at = ledger.indexOf(job, destination); at >= 0) {
            rows.append(at);
        }
    }
    std::sort(rows.begin(), rows.end());
    for (const qsizetype at : rows) {
        const PrintDeliveryRecord &r = ledger.records[at];
        put.addBindValue(key);
        put.addBindValue(r.job);
        put.addBindValue(r.destination);
        put.addBindValue(next++);
        put.addBindValue(QString::fromUtf8(ledger.bodies.at(at)));
        if (!put.exec()) {
            rollback(put.lastError(), "write");
        }
    }
    if (!m_db.commit()) {
        rollback(m_db.lastError(), "commit");
    }
    m_nextPosition = next;
}

void PrintLedgerDatabase::fail(const QSqlError &error, const char *what)
{
    qCWarning(lcPrinter, "The print ledger could not %s: %s", what, qPrintable(error.text()));
    if (meansFull(error)) {
        throw PrintDeliveryQuotaException();
    }
    throw StateError("Could not persist print delivery status");
}
