#include "peripheral/printing/print_delivery_store.h"

#include "config/preferences_store.h"
#include "peripheral/print_delivery_exceptions.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <numeric>

namespace {

constexpr qint64 kStaleOpenSeconds = 24 * 60 * 60;
constexpr qint64 kCompletedKeptSeconds = 7 * 24 * 60 * 60;
// {"version":1,"records":[]}
constexpr qint64 kEmptyLedgerBytes = 26;
const QString kKeyPrefix = QStringLiteral("print.delivery.v1.");

// Keys of records whose send runs in this process, shared by every store instance.
QSet<QString> &activeKeys()
{
    static QSet<QString> keys;
    return keys;
}

QString activeKey(const QString &storageKey, const QString &id)
{
    return QString::fromUtf8(dumpJson(Json::array({ jsonText(storageKey), jsonText(id) })));
}

QDateTime nowUtc()
{
    return Clock::instance().now().toUTC();
}

QByteArray encode(const QList<PrintDeliveryRecord> &records)
{
    QByteArray out = QByteArrayLiteral("{\"version\":1,\"records\":[");
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += records[i].toJson();
    }
    out += "]}";
    return out;
}

void requireIdentifiers(const QString &job, const QString &destination, const QString &document)
{
    const char *empty = job.isEmpty() ? "job"
        : destination.isEmpty()       ? "destination"
        : document.isEmpty()          ? "document"
                                      : nullptr;
    if (empty) {
        throw ArgumentError(QString::fromLatin1(empty),
            QStringLiteral("Print delivery identifiers must not be empty"), QString());
    }
}

qsizetype indexOf(const QList<PrintDeliveryRecord> &records, const QString &id)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (records[i].id() == id) {
            return i;
        }
    }
    return -1;
}

bool mentionsQuota(const QString &failure)
{
    const QString text = failure.toLower();
    return text.contains(QLatin1String("quotaexceedederror"))
        || text.contains(QLatin1String("ns_error_dom_quota_reached"))
        || text.contains(QLatin1String("quota exceeded"));
}

} // namespace

PrefsPrintDeliveryPersistence::PrefsPrintDeliveryPersistence(
    std::shared_ptr<PreferencesStore> prefs)
    : m_prefs(std::move(prefs))
{ }

std::optional<QString> PrefsPrintDeliveryPersistence::read(const QString &key)
{
    try {
        m_prefs->reload();
        return m_prefs->text(key);
    } catch (const std::exception &) {
        throw StateError("Could not read print delivery history");
    }
}

void PrefsPrintDeliveryPersistence::write(const QString &key, const QString &value)
{
    QString failure;
    try {
        if (m_prefs->setText(key, value)) {
            return;
        }
        failure = QStringLiteral("the preferences store refused the write");
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (mentionsQuota(failure)) {
        throw PrintDeliveryQuotaException();
    }
    throw StateError("Could not persist print delivery status");
}

PrintDeliveryStore::PrintDeliveryStore(
    std::shared_ptr<PrintDeliveryPersistence> persistence, PrintDeliveryLimits limits)
    : m_persistence(std::move(persistence))
    , m_limits(limits)
{ }

QString PrintDeliveryStore::storageKey(const QString &scope)
{
    if (scope.isEmpty()) {
        throw ArgumentError(QStringLiteral("scope"), QStringLiteral("Must not be empty"), scope);
    }
    // What a URI component leaves as it is: letters, digits and - _ . ! ~ * ' ( )
    return kKeyPrefix + QString::fromLatin1(QUrl::toPercentEncoding(scope, "!~*'()"));
}

QString PrintDeliveryStore::backupKeyPrefix(const QString &storageKey)
{
    return QStringLiteral("print.delivery.unreadable.") + storageKey.mid(kKeyPrefix.size()) + '.';
}

QString PrintDeliveryStore::newJobId()
{
    QString id;
    id.reserve(32);
    for (int i = 0; i < 16; ++i) {
        id += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QChar('0'));
    }
    return id;
}

PrintDeliveryStore::Records PrintDeliveryStore::decode(
    const QString &text, const QString &key) const
{
    try {
        const QByteArray bytes = text.toUtf8();
        const ParsedJson json = ParsedJson::parse(bytes);
        const JsonValue root = json.root();
        if (!root.isObject() || !root["version"].isInteger() || root["version"].toInt() != 1
            || !root["records"].isArray()) {
            throw std::runtime_error("Unsupported print delivery ledger version");
        }
        Records records;
        QSet<QString> ids;
        for (const JsonValue v : root["records"].elements()) {
            PrintDeliveryRecord r = PrintDeliveryRecord::fromJson(v);
            if (ids.contains(r.id())) {
                throw std::runtime_error("Duplicate print delivery records");
            }
            if (storageKey(r.scope) != key) {
                throw std::runtime_error("Print delivery scope does not match storage");
            }
            ids.insert(r.id());
            records.append(std::move(r));
        }
        return records;
    } catch (const std::exception &) {
        throw PrintDeliveryFormatError();
    }
}

PrintDeliveryStore::Records PrintDeliveryStore::load(const QString &key)
{
    const std::optional<QString> text = m_persistence->read(key);
    if (!text) {
        return {};
    }
    Records records;
    try {
        records = decode(*text, key);
    } catch (const PrintDeliveryFormatError &) {
        // Refuse this step, but move the unreadable text aside and start an empty ledger, so
        // printing does not stay blocked and the old text can still be examined.
        const QString backup = backupKeyPrefix(key) + QString::number(nowUtc().toMSecsSinceEpoch());
        try {
            m_persistence->write(backup, *text);
            m_persistence->write(key, QString::fromLatin1(encode({})));
        } catch (const std::exception &) {
            // Nothing was lost: the ledger stays as it is and keeps printing blocked.
        }
        qCWarning(lcPrinter).noquote() << "Unreadable print history moved aside to" << backup;
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        throw;
    }
    bool changed = false;
    for (PrintDeliveryRecord &r : records) {
        if (r.status == PrintDeliveryStatus::sending
            && !activeKeys().contains(activeKey(key, r.id()))) {
            r = r.withStatus(PrintDeliveryStatus::uncertain);
            changed = true;
        }
    }
    if (changed) {
        save(key, records);
    }
    return records;
}

QList<qsizetype> PrintDeliveryStore::evictionOrder(const Records &records, qsizetype skip) const
{
    const QDateTime staleBefore = nowUtc().addSecs(-kStaleOpenSeconds);
    QList<qsizetype> completed;
    QList<qsizetype> stale;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i == skip) {
            continue;
        }
        const PrintDeliveryRecord &r = records[i];
        if (isCompletedPrintDelivery(r.status)) {
            completed.append(i);
        } else if (isOpenPrintDelivery(r.status) && r.updated < staleBefore) {
            stale.append(i);
        }
    }
    const auto byAge
        = [&records](qsizetype a, qsizetype b) { return records[a].updated < records[b].updated; };
    std::stable_sort(completed.begin(), completed.end(), byAge);
    std::stable_sort(stale.begin(), stale.end(), byAge);
    return completed + stale;
}

void PrintDeliveryStore::admit(Records &records, const PrintDeliveryRecord &record) const
{
    const QDateTime expiredBefore = nowUtc().addSecs(-kCompletedKeptSeconds);
    records.removeIf([&expiredBefore](const PrintDeliveryRecord &r) {
        return isCompletedPrintDelivery(r.status) && r.updated < expiredBefore;
    });
    records.append(record);
    QList<qint64> sizes;
    sizes.reserve(records.size());
    qint64 total = kEmptyLedgerBytes + records.size() - 1;
    for (const PrintDeliveryRecord &r : records) {
        sizes.append(r.toJson().size());
        total += sizes.last();
    }
    const qint64 budget = m_limits.bytes - m_limits.admissionReserve;
    const QList<qsizetype> order = evictionOrder(records, records.size() - 1);
    QSet<qsizetype> removed;
    qsizetype next = 0;
    qsizetype count = records.size();
    while (count > m_limits.records || total > budget) {
        if (next == order.size()) {
            if (count == 1) {
                throw StateError("Print job is larger than the print history budget");
            }
            throw PrintDeliveryHistoryFullException();
        }
        const qsizetype victim = order[next++];
        removed.insert(victim);
        total -= sizes[victim] + 1;
        --count;
    }
    if (!removed.isEmpty()) {
        Records kept;
        kept.reserve(count);
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (!removed.contains(i)) {
                kept.append(records[i]);
            }
        }
        records = std::move(kept);
    }
}

void PrintDeliveryStore::save(const QString &key, Records records, const QString &protectedId)
{
    for (;;) {
        const QByteArray text = encode(records);
        if (text.size() > m_limits.bytes) {
            throw StateError("Print delivery storage limit exceeded");
        }
        try {
            m_persistence->write(key, QString::fromUtf8(text));
            return;
        } catch (const PrintDeliveryQuotaException &) {
            const QList<qsizetype> order = evictionOrder(records);
            const auto victim = std::find_if(order.begin(), order.end(), [&](qsizetype i) {
                const QString id = records[i].id();
                return id != protectedId && !activeKeys().contains(activeKey(key, id));
            });
            if (victim == order.end()) {
                throw;
            }
            records.removeAt(*victim);
        }
    }
}

PrintDeliveryRecord PrintDeliveryStore::prepareNow(const PrintDeliveryRequest &request)
{
    requireIdentifiers(request.job, request.destination, request.document);
    const QString key = storageKey(request.scope);
    Records records = load(key);
    const qsizetype at
        = indexOf(records, PrintDeliveryRecord::idOf(request.job, request.destination));
    if (at >= 0) {
        return records[at];
    }
    PrintDeliveryRecord r;
    r.job = request.job;
    r.scope = request.scope;
    r.destination = request.destination;
    r.document = request.document;
    r.order = request.order;
    r.payload = request.payload;
    r.target = request.target;
    r.printerName = request.printerName;
    r.status = PrintDeliveryStatus::prepared;
    r.attempts = 0;
    r.updated = nowUtc();
    admit(records, r);
    save(key, records);
    return r;
}

QCoro::Task<PrintDeliveryRecord> PrintDeliveryStore::prepare(PrintDeliveryRequest request)
{
    co_return prepareNow(request);
}

PrintDeliveryRecord PrintDeliveryStore::claim(
    const PrintDeliveryRequest &request, bool confirmed, bool &claimed)
{
    claimed = false;
    const QString key = storageKey(request.scope);
    Records records = load(key);
    const QString id = PrintDeliveryRecord::idOf(request.job, request.destination);
    const qsizetype at = indexOf(records, id);
    if (at >= 0) {
        const PrintDeliveryStatus s = records[at].status;
        if (s == PrintDeliveryStatus::sending || isCompletedPrintDelivery(s)
            || (s == PrintDeliveryStatus::uncertain && !confirmed)) {
            return records[at];
        }
    }
    PrintDeliveryRecord r;
    if (at >= 0) {
        r = records[at];
    } else {
        r.document = request.document;
        r.order = request.order;
        r.payload = request.payload;
        r.target = request.target;
        r.printerName = request.printerName;
    }
    r.job = request.job;
    r.destination = request.destination;
    r.scope = request.scope;
    r.attempts = (at >= 0 ? records[at].attempts : 0) + 1;
    r.status = PrintDeliveryStatus::sending;
    r.updated = nowUtc();
    if (at >= 0) {
        records[at] = r;
    } else {
        admit(records, r);
    }
    save(key, records);
    activeKeys().insert(activeKey(key, id));
    claimed = true;
    return r;
}

PrintDeliveryRecord PrintDeliveryStore::finish(
    const PrintDeliveryRecord &claimed, PrintDispatchOutcome outcome)
{
    const QString key = storageKey(claimed.scope);
    Records records = load(key);
    const qsizetype at = indexOf(records, claimed.id());
    if (at < 0) {
        throw StateError("Active print delivery record disappeared");
    }
    records[at] = claimed.withStatus(printDeliveryStatusFor(outcome));
    save(key, records);
    return records[at];
}

QCoro::Task<PrintDeliveryRecord> PrintDeliveryStore::deliver(
    PrintDeliveryRequest request, Send send, bool operatorConfirmedReprint)
{
    requireIdentifiers(request.job, request.destination, request.document);
    const QString key = storageKey(request.scope);
    const QString active
        = activeKey(key, PrintDeliveryRecord::idOf(request.job, request.destination));
    bool claimed = false;
    const PrintDeliveryRecord sending = claim(request, operatorConfirmedReprint, claimed);
    if (!claimed) {
        co_return sending;
    }
    PrintDispatchOutcome outcome = PrintDispatchOutcome::uncertain;
    try {
        outcome = co_await send();
    } catch (...) {
        // Bytes may have left before the failure: only staff can tell whether it printed.
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
    try {
        PrintDeliveryRecord done = finish(sending, outcome);
        activeKeys().remove(active);
        co_return done;
    } catch (...) {
        activeKeys().remove(active);
        throw;
    }
}

QCoro::Task<PrintDeliveryRecord> PrintDeliveryStore::bindTarget(
    QString destination, QString job, QString scope, QString target)
{
    if (target.isEmpty()) {
        throw ArgumentError(QStringLiteral("target"), QStringLiteral("Must not be empty"), target);
    }
    const QString key = storageKey(scope);
    Records records = load(key);
    const qsizetype at = indexOf(records, PrintDeliveryRecord::idOf(job, destination));
    if (at < 0) {
        throw StateError("Print delivery record does not exist");
    }
    PrintDeliveryRecord &r = records[at];
    const bool mayChange = r.status == PrintDeliveryStatus::notSent
        || (r.status == PrintDeliveryStatus::prepared && !r.hasTarget());
    if (!mayChange) {
        throw StateError("Print delivery target cannot be changed");
    }
    r.target = target;
    r.updated = nowUtc();
    const PrintDeliveryRecord rebound = r;
    save(key, records);
    co_return rebound;
}

QCoro::Task<PrintDeliveryRecord> PrintDeliveryStore::resolve(
    QString destination, QString job, QString scope)
{
    const QString key = storageKey(scope);
    Records records = load(key);
    const QString id = PrintDeliveryRecord::idOf(job, destination);
    const qsizetype at = indexOf(records, id);
    if (at < 0) {
        throw StateError("Print delivery record does not exist");
    }
    if (!isOpenPrintDelivery(records[at].status)) {
        throw StateError("Only unresolved inactive print deliveries can be resolved");
    }
    records[at] = records[at].withStatus(PrintDeliveryStatus::resolved);
    const PrintDeliveryRecord resolved = records[at];
    save(key, records, id);
    co_return resolved;
}

QCoro::Task<int> PrintDeliveryStore::resolveAll(QString scope)
{
    const QString key = storageKey(scope);
    Records records = load(key);
    int changed = 0;
    for (PrintDeliveryRecord &r : records) {
        if (isOpenPrintDelivery(r.status) && !activeKeys().contains(activeKey(key, r.id()))) {
            r = r.withStatus(PrintDeliveryStatus::resolved);
            ++changed;
        }
    }
    if (changed > 0) {
        save(key, records);
    }
    co_return changed;
}

QList<PrintDeliveryRecord> PrintDeliveryStore::listNow(const QString &scope)
{
    return load(storageKey(scope));
}

QCoro::Task<QList<PrintDeliveryRecord>> PrintDeliveryStore::list(QString scope)
{
    co_return listNow(scope);
}
