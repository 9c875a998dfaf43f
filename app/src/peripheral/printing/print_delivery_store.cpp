#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/print_delivery_store_rules.h"

#include "config/config_errors.h"
#include "peripheral/print_delivery_exceptions.h"
#include "server/json/json_value.h"
#include "server/json/json_write.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

using namespace print_delivery_rules;

namespace {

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

// A new record of the request's copy, its state still to be set.
PrintDeliveryRecord recordOf(const PrintDeliveryRequest &request)
{
    PrintDeliveryRecord r;
    r.job = request.job;
    r.scope = request.scope;
    r.destination = request.destination;
    r.document = request.document;
    r.order = request.order;
    r.payload = request.payload;
    r.target = request.target;
    r.printerName = request.printerName;
    return r;
}

// Whether the ledger holds a copy of the run of `requests` that starts at `from` (its requests of
// one scope in a row) that was sent or tried: the run was recorded whole before its first copy
// left, so a copy of it the ledger no longer holds was taken out to make room.
bool anySentBefore(
    const StoredPrintLedger &ledger, const QList<PrintDeliveryRequest> &requests, qsizetype from)
{
    // The run's destinations by job: one pass over the ledger, however long the run.
    QHash<QString, QSet<QString>> run;
    for (qsizetype i = from; i < requests.size() && requests.at(i).scope == requests.at(from).scope;
         ++i) {
        run[requests.at(i).job].insert(requests.at(i).destination);
    }
    return std::any_of(
        ledger.records.cbegin(), ledger.records.cend(), [&run](const PrintDeliveryRecord &r) {
            if (r.attempts == 0) {
                return false;
            }
            const auto job = run.constFind(r.job);
            return job != run.cend() && job->contains(r.destination);
        });
}

// A copy taken out of the ledger to make room after its run was under way: it printed, or staff
// were told it was lost and reprint it from the order. Either way nothing sends it again by
// itself, so it stands as closed, and is not recorded again.
PrintDeliveryRecord madeRoom(const PrintDeliveryRequest &request)
{
    PrintDeliveryRecord r = recordOf(request);
    r.payload.reset();
    r.status = PrintDeliveryStatus::resolved;
    r.attempts = 0;
    r.updated = nowUtc();
    return r;
}

// The copy as one that may have printed already: in doubt, as if sent once, for staff to check.
PrintDeliveryRecord asInDoubt(PrintDeliveryRecord r)
{
    r.status = PrintDeliveryStatus::uncertain;
    r.attempts = std::max<qint64>(r.attempts, 1);
    r.updated = nowUtc();
    r.stateLost = true;
    return r;
}

} // namespace

void StoredPrintLedger::append(PrintDeliveryRecord record)
{
    bodies.append(record.toJson());
    records.append(std::move(record));
}

void StoredPrintLedger::set(qsizetype at, PrintDeliveryRecord record)
{
    bodies[at] = record.toJson();
    records[at] = std::move(record);
}

void StoredPrintLedger::removeAt(qsizetype at)
{
    bodies.removeAt(at);
    records.removeAt(at);
}

qsizetype StoredPrintLedger::indexOf(const QString &job, const QString &destination) const
{
    // From the newest: the copies a step looks for are mostly the ones just admitted.
    for (qsizetype i = records.size() - 1; i >= 0; --i) {
        if (records[i].job == job && records[i].destination == destination) {
            return i;
        }
    }
    return -1;
}

QByteArray StoredPrintLedger::departedForm(const PrintDeliveryRecord &record)
{
    PrintDeliveryRecord closed = record;
    closed.payload.reset();
    closed.status = PrintDeliveryStatus::resolved;
    closed.updated = nowUtc();
    // Its time stays the last member: a reader of a damaged file's raw bytes ends a form there.
    QByteArray form = closed.toJson();
    const qsizetype time = form.lastIndexOf(",\"updated\":");
    form.insert(time, ",\"departed\":true");
    return form;
}

bool StoredPrintLedger::isDepartedForm(const JsonValue &form)
{
    const JsonValue mark = form["departed"];
    return mark.isBool() && mark.toBool();
}

qsizetype StoredPrintLedger::indexOf(const QString &id) const
{
    const auto [job, destination] = PrintDeliveryRecord::partsOfId(id);
    return indexOf(job, destination);
}

qint64 StoredPrintLedger::totalBytes() const
{
    qint64 total = kEmptyLedgerBytes + std::max<qsizetype>(records.size() - 1, 0);
    for (const QByteArray &body : bodies) {
        total += body.size();
    }
    return total;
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

QString PrintDeliveryStore::scopeOfKey(const QString &storageKey)
{
    return QUrl::fromPercentEncoding(storageKey.mid(kKeyPrefix.size()).toLatin1());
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

PrintDeliveryStore::Ledger PrintDeliveryStore::load(const QString &key)
{
    Ledger ledger = m_persistence->load(key);
    if (ledger.damaged) {
        // What could be read is kept; copies whose state is unknown wait for staff as uncertain.
        qCWarning(lcPrinter).noquote()
            << "Part of the print history could not be read; unknown copies wait for staff";
    }
    Changes changes;
    for (qsizetype i = 0; i < ledger.records.size(); ++i) {
        const PrintDeliveryRecord &r = ledger.records[i];
        if (r.status == PrintDeliveryStatus::sending
            && !activeKeys().contains(activeKey(key, r.id()))) {
            changes.write(r.id());
            ledger.set(i, r.withStatus(PrintDeliveryStatus::uncertain));
        }
    }
    if (!changes.changed.isEmpty()) {
        save(key, ledger, std::move(changes));
    }
    return ledger;
}

void PrintDeliveryStore::save(
    const QString &key, Ledger &ledger, Changes changes, const QString &protectedId, bool durable)
{
    forgetDepartedOfGoneJobs(ledger, changes);
    for (;;) {
        if (ledger.totalBytes() > m_limits.bytes) {
            throw StateError("Print delivery storage limit exceeded");
        }
        try {
            if (durable) {
                m_persistence->saveDurably(key, ledger, changes.changed, changes.removed);
            } else {
                m_persistence->save(key, ledger, changes.changed, changes.removed);
            }
        } catch (const PrintDeliveryQuotaException &) {
            const QList<qsizetype> order = evictionOrder(ledger);
            const auto victim = std::find_if(order.begin(), order.end(), [&](qsizetype i) {
                const QString id = ledger.records[i].id();
                return id != protectedId && !activeKeys().contains(activeKey(key, id));
            });
            if (victim == order.end()) {
                // Nothing was removed: the copies taken out for room are still held.
                throw;
            }
            evict(ledger, *victim, changes);
            forgetDepartedOfGoneJobs(ledger, changes);
            continue;
        }
        // Saved: what the step took out to make room is gone now, and staff are to hear of it.
        for (const PrintDeliveryRecord &r : std::as_const(changes.recorded)) {
            m_persistence->lostForRoom().recordedAgain(key, r);
        }
        for (const PrintDeliveryRecord &r : std::as_const(changes.dropped)) {
            m_droppedUnprinted.append(r);
            m_droppedJobs.insert(r.job);
            m_persistence->lostForRoom().note(key, r);
        }
        return;
    }
}

QString CopiesLostForRoom::Copy::id() const
{
    return QString::fromUtf8(dumpJson(Json::array(
        { jsonText(key), jsonText(order), jsonText(document), jsonText(destination) })));
}

PrintDeliveryRecord PrintDeliveryStore::prepareNow(const PrintDeliveryRequest &request)
{
    return prepareAllNow({ request }).first();
}

QList<PrintDeliveryRecord> PrintDeliveryStore::prepareAllNow(
    const QList<PrintDeliveryRequest> &requests)
{
    for (const PrintDeliveryRequest &request : requests) {
        requireIdentifiers(request.job, request.destination, request.document);
    }
    QList<PrintDeliveryRecord> prepared;
    prepared.reserve(requests.size());
    qsizetype next = 0;
    while (next < requests.size()) {
        // The requests of one scope in a row make one step of its ledger.
        const QString scope = requests.at(next).scope;
        const QString key = storageKey(scope);
        Ledger ledger = load(key);
        Changes changes;
        bool admitted = false;
        const bool sentBefore = anySentBefore(ledger, requests, next);
        try {
            for (; next < requests.size() && requests.at(next).scope == scope; ++next) {
                const PrintDeliveryRequest &request = requests.at(next);
                const qsizetype at = ledger.indexOf(request.job, request.destination);
                if (at >= 0) {
                    detailLostCopy(ledger, at, request, changes);
                    prepared.append(ledger.records[at]);
                    continue;
                }
                // A copy the ledger let go while its job stayed left on purpose, whatever the
                // damage took since.
                const bool lost = m_stateLost.contains(request.job);
                if ((sentBefore && !lost)
                    || (lost
                        && ledger.departed.contains(
                            PrintDeliveryRecord::idOf(request.job, request.destination)))) {
                    prepared.append(madeRoom(request));
                    continue;
                }
                PrintDeliveryRecord r = recordOf(request);
                // A paused printer's copy is held: recorded, never sent but by staff.
                r.status = paused(ledger, r.target) ? PrintDeliveryStatus::notSent
                                                    : PrintDeliveryStatus::prepared;
                r.attempts = 0;
                r.updated = nowUtc();
                if (lost) {
                    r = asInDoubt(std::move(r));
                }
                admit(ledger, r, changes);
                if (lost) {
                    m_heldInDoubt.append(r);
                }
                admitted = true;
                prepared.append(std::move(r));
            }
        } catch (...) {
            // The copies admitted before the one refused stay recorded; a refused first copy
            // writes nothing.
            if (admitted) {
                save(key, ledger, std::move(changes));
            }
            throw;
        }
        if (changes.changed.isEmpty() && changes.removed.isEmpty()) {
            m_persistence->keep(key, std::move(ledger));
        } else {
            save(key, ledger, std::move(changes));
        }
    }
    return prepared;
}

QCoro::Task<PrintDeliveryRecord> PrintDeliveryStore::prepare(PrintDeliveryRequest request)
{
    co_return prepareNow(request);
}

bool PrintDeliveryStore::detailLostCopy(
    Ledger &ledger, qsizetype at, const PrintDeliveryRequest &request, Changes &changes)
{
    const PrintDeliveryRecord &stored = ledger.records[at];
    if (stored.status != PrintDeliveryStatus::uncertain || stored.payload || !request.payload) {
        return false;
    }
    PrintDeliveryRecord r = recordOf(request);
    r.status = stored.status;
    r.attempts = stored.attempts;
    r.updated = stored.updated;
    r.stateLost = stored.stateLost;
    ledger.set(at, r);
    changes.write(r.id());
    m_heldInDoubt.append(r);
    return true;
}

PrintDeliveryRecord PrintDeliveryStore::claimIn(Ledger &ledger, const PrintDeliveryRequest &request,
    bool confirmed, Changes &changes, bool &claimed, bool holdWhenPaused)
{
    claimed = false;
    const qsizetype at = ledger.indexOf(request.job, request.destination);
    if (at >= 0) {
        const PrintDeliveryRecord &stored = ledger.records[at];
        const PrintDeliveryStatus s = stored.status;
        if (!confirmed && detailLostCopy(ledger, at, request, changes)) {
            return ledger.records[at];
        }
        if (s == PrintDeliveryStatus::sending || isCompletedPrintDelivery(s)
            || (s == PrintDeliveryStatus::uncertain && !confirmed)
            || (holdWhenPaused && stored.isHeld())) {
            return stored;
        }
        if (holdWhenPaused && paused(ledger, stored.target)) {
            if (s != PrintDeliveryStatus::prepared) {
                return stored;
            }
            const PrintDeliveryRecord held = stored.withStatus(PrintDeliveryStatus::notSent);
            ledger.set(at, held);
            changes.write(held.id());
            return held;
        }
    } else if (m_stateLost.contains(request.job)
        && ledger.departed.contains(PrintDeliveryRecord::idOf(request.job, request.destination))) {
        return madeRoom(request);
    } else if (m_stateLost.contains(request.job)) {
        const PrintDeliveryRecord lost = asInDoubt(recordOf(request));
        admit(ledger, lost, changes);
        m_heldInDoubt.append(lost);
        return lost;
    } else if (holdWhenPaused && paused(ledger, request.target)) {
        PrintDeliveryRecord held = recordOf(request);
        held.status = PrintDeliveryStatus::notSent;
        held.attempts = 0;
        held.updated = nowUtc();
        admit(ledger, held, changes);
        return held;
    }
    PrintDeliveryRecord r;
    if (at >= 0) {
        r = ledger.records[at];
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
    r.attempts = (at >= 0 ? ledger.records[at].attempts : 0) + 1;
    r.status = PrintDeliveryStatus::sending;
    r.updated = nowUtc();
    r.stateLost = false;
    if (at >= 0) {
        const bool counted = countsAgainstRecords(
            ledger.records[at], msecsOf(nowUtc().addSecs(-kStaleOpenSeconds)));
        ledger.set(at, r);
        changes.write(r.id());
        if (!counted) {
            // Now on its way out it counts against the records: what may go makes room for it,
            // but the other copies of its job, which Print history shows with it. It was
            // admitted already, so it goes out whether or not room is made.
            makeRoom(ledger, ledger.indexOf(r.job, r.destination), changes, false, r.job);
        }
    } else {
        admit(ledger, r, changes);
    }
    claimed = true;
    return r;
}

PrintDeliveryRecord PrintDeliveryStore::claim(
    const PrintDeliveryRequest &request, bool confirmed, bool &claimed, bool holdWhenPaused)
{
    const QString key = storageKey(request.scope);
    Ledger ledger = load(key);
    Changes changes;
    PrintDeliveryRecord r = claimIn(ledger, request, confirmed, changes, claimed, holdWhenPaused);
    if (changes.changed.isEmpty() && changes.removed.isEmpty()) {
        m_persistence->keep(key, std::move(ledger));
        return r;
    }
    save(key, ledger, std::move(changes), {}, claimed);
    if (!claimed) {
        return r;
    }
    activeKeys().insert(activeKey(key, r.id()));
    return r;
}

PrintDeliveryRecord PrintDeliveryStore::finish(const PrintDeliveryRecord &claimed,
    PrintDispatchOutcome outcome, const PrintDeliveryRequest *next,
    std::optional<PrintDeliveryRecord> *nextRecord, bool *nextClaimed)
{
    const QString key = storageKey(claimed.scope);
    Ledger ledger = load(key);
    const qsizetype at = ledger.indexOf(claimed.job, claimed.destination);
    if (at < 0) {
        throw StateError("Active print delivery record disappeared");
    }
    const PrintDeliveryRecord done = claimed.withStatus(printDeliveryStatusFor(outcome));
    ledger.set(at, done);
    Changes changes;
    changes.write(done.id());
    // Only a copy already recorded joins the step: admitting a new one may refuse it, and the
    // outcome must be recorded all the same.
    bool claimedNext = false;
    if (next && next->scope == claimed.scope && ledger.indexOf(next->job, next->destination) >= 0) {
        *nextRecord = claimIn(ledger, *next, false, changes, claimedNext, true);
    }
    save(key, ledger, std::move(changes), {}, claimedNext);
    if (claimedNext) {
        activeKeys().insert(activeKey(key, (*nextRecord)->id()));
        *nextClaimed = true;
    }
    return done;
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

QCoro::Task<QList<PrintDeliveryRecord>> PrintDeliveryStore::deliverInTurn(
    QList<PrintDeliveryRequest> requests, SendAt send, BeforeClaim beforeClaim)
{
    QList<PrintDeliveryRecord> delivered;
    delivered.reserve(requests.size());
    // The copy sent last, whose outcome is not recorded yet, and that outcome.
    std::optional<PrintDeliveryRecord> sent;
    PrintDispatchOutcome outcome = PrintDispatchOutcome::uncertain;
    // Records the outcome of `sent` (claiming `next` in the same step when it can).
    const auto finishSent = [&](const PrintDeliveryRequest *next,
                                std::optional<PrintDeliveryRecord> *nextRecord, bool *nextClaimed) {
        const QString active = activeKey(storageKey(sent->scope), sent->id());
        try {
            delivered.append(finish(*sent, outcome, next, nextRecord, nextClaimed));
        } catch (...) {
            activeKeys().remove(active);
            throw;
        }
        activeKeys().remove(active);
        sent.reset();
    };
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const PrintDeliveryRequest &request = requests.at(i);
        std::exception_ptr refused;
        try {
            if (beforeClaim) {
                beforeClaim(request);
            }
            requireIdentifiers(request.job, request.destination, request.document);
        } catch (...) {
            refused = std::current_exception();
        }
        if (refused) {
            if (sent) {
                finishSent(nullptr, nullptr, nullptr);
            }
            std::rethrow_exception(refused);
        }
        std::optional<PrintDeliveryRecord> record;
        bool claimed = false;
        if (sent) {
            finishSent(&request, &record, &claimed);
        }
        if (!record) {
            record = claim(request, false, claimed, true);
        }
        if (!claimed) {
            delivered.append(*record);
            continue;
        }
        sent = std::move(record);
        outcome = PrintDispatchOutcome::uncertain;
        try {
            outcome = co_await send(i);
        } catch (...) {
            // Bytes may have left before the failure: only staff can tell whether it printed.
            utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        }
    }
    if (sent) {
        finishSent(nullptr, nullptr, nullptr);
    }
    co_return delivered;
}

QCoro::Task<PrintDeliveryRecord> PrintDeliveryStore::bindTarget(
    QString destination, QString job, QString scope, QString target)
{
    if (target.isEmpty()) {
        throw ArgumentError(QStringLiteral("target"), QStringLiteral("Must not be empty"), target);
    }
    const QString key = storageKey(scope);
    Ledger ledger = load(key);
    const qsizetype at = ledger.indexOf(job, destination);
    if (at < 0) {
        throw StateError("Print delivery record does not exist");
    }
    PrintDeliveryRecord r = ledger.records[at];
    // Never sent, or not sent: nothing of it reached the printer it named.
    const bool mayChange = r.status == PrintDeliveryStatus::notSent
        || (r.status == PrintDeliveryStatus::prepared && (!r.hasTarget() || r.attempts == 0));
    if (!mayChange) {
        throw StateError("Print delivery target cannot be changed");
    }
    r.target = target;
    r.updated = nowUtc();
    ledger.set(at, r);
    Changes changes;
    changes.write(r.id());
    save(key, ledger, std::move(changes));
    co_return r;
}

QCoro::Task<PrintDeliveryRecord> PrintDeliveryStore::resolve(
    QString destination, QString job, QString scope)
{
    const QString key = storageKey(scope);
    Ledger ledger = load(key);
    const QString id = PrintDeliveryRecord::idOf(job, destination);
    const qsizetype at = ledger.indexOf(job, destination);
    if (at < 0) {
        throw StateError("Print delivery record does not exist");
    }
    if (!isOpenPrintDelivery(ledger.records[at].status)) {
        throw StateError("Only unresolved inactive print deliveries can be resolved");
    }
    const PrintDeliveryRecord resolved
        = ledger.records[at].withStatus(PrintDeliveryStatus::resolved);
    ledger.set(at, resolved);
    Changes changes;
    changes.write(id);
    save(key, ledger, std::move(changes), id);
    co_return resolved;
}

QCoro::Task<int> PrintDeliveryStore::resolveAll(QString scope)
{
    const QString key = storageKey(scope);
    Ledger ledger = load(key);
    Changes changes;
    for (qsizetype i = 0; i < ledger.records.size(); ++i) {
        const PrintDeliveryRecord &r = ledger.records[i];
        if (isOpenPrintDelivery(r.status) && !activeKeys().contains(activeKey(key, r.id()))) {
            changes.write(r.id());
            ledger.set(i, r.withStatus(PrintDeliveryStatus::resolved));
        }
    }
    const int changed = int(changes.changed.size());
    if (changed > 0) {
        save(key, ledger, std::move(changes));
    } else {
        m_persistence->keep(key, std::move(ledger));
    }
    co_return changed;
}

QList<PrintDeliveryRecord> PrintDeliveryStore::listNow(const QString &scope)
{
    const QString key = storageKey(scope);
    Ledger ledger = load(key);
    QList<PrintDeliveryRecord> records = ledger.records;
    m_persistence->keep(key, std::move(ledger));
    return records;
}

QList<PrintDeliveryRecord> PrintDeliveryStore::listSetAsideNow(const QString &scope)
{
    const QString own = storageKey(scope);
    QList<PrintDeliveryRecord> open;
    for (const QString &key : m_persistence->keys()) {
        if (key == own || !key.startsWith(kKeyPrefix)) {
            continue;
        }
        try {
            Ledger ledger = load(key);
            for (const PrintDeliveryRecord &r : std::as_const(ledger.records)) {
                if (isOpenPrintDelivery(r.status)) {
                    open.append(r);
                }
            }
            m_persistence->keep(key, std::move(ledger));
        } catch (const std::exception &e) {
            qCWarning(lcPrinter) << "The print history of an earlier pairing could not be read:"
                                 << e.what();
        }
    }
    return open;
}

PrintDeliveryRecord PrintDeliveryStore::holdNow(const PrintDeliveryRecord &record)
{
    const QString key = storageKey(record.scope);
    Ledger ledger = load(key);
    const qsizetype at = ledger.indexOf(record.job, record.destination);
    // A copy its printer refused before is held alike: none of it printed, and once staff are
    // told it waits for them, a later print of its order must not send it behind their backs. One
    // held already stays as it is: written again, it would look newer than it is.
    const auto holdable = [](const PrintDeliveryRecord &r) {
        return (r.status == PrintDeliveryStatus::prepared && r.attempts == 0)
            || (r.status == PrintDeliveryStatus::notSent && !r.isHeld());
    };
    const bool unsent = at >= 0 && holdable(ledger.records[at]);
    if (!unsent || activeKeys().contains(activeKey(key, ledger.records[at].id()))) {
        PrintDeliveryRecord stored = at >= 0 ? ledger.records[at] : record;
        m_persistence->keep(key, std::move(ledger));
        return stored;
    }
    PrintDeliveryRecord held = ledger.records[at].withStatus(PrintDeliveryStatus::notSent);
    held.attempts = 0;
    ledger.set(at, held);
    Changes changes;
    changes.write(held.id());
    save(key, ledger, std::move(changes), held.id());
    return held;
}

QCoro::Task<QList<PrintDeliveryRecord>> PrintDeliveryStore::list(QString scope)
{
    co_return listNow(scope);
}
