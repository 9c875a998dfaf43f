// The print ledger's room: what counts against its limits, what makes room and in what order,
// and which printers are paused while they hold too many copies in doubt.
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/print_delivery_store_rules.h"

#include "utils/clock.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace print_delivery_rules {

QDateTime nowUtc()
{
    return Clock::instance().now().toUTC();
}

// A date as a number to compare; a missing date is older than any.
qint64 msecsOf(const QDateTime &at)
{
    return at.isValid() ? at.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Which part of the eviction order a copy belongs to: 0 completed, 1 open and a day old, 2 never
// sent; none for a copy no eviction may take. A copy that never left for its printer goes last:
// nothing of it printed, and its document is printed again in full when its printer answers, so
// a printer that refuses everything cannot fill the ledger and stop the printers that work.
std::optional<int> evictionGroup(PrintDeliveryStatus status, qint64 updated, qint64 staleBefore)
{
    if (isCompletedPrintDelivery(status)) {
        return 0;
    }
    if (isOpenPrintDelivery(status) && updated < staleBefore) {
        return 1;
    }
    if (status == PrintDeliveryStatus::notSent) {
        return 2;
    }
    return std::nullopt;
}

// Whether the copy counts against the ledger's record limit. A copy recorded in the last day and
// never sent yet does not: it is on its way out, not in doubt, and a job of many copies (a run of
// labels) is recorded whole before its first copy leaves. Its bytes count against the byte
// limit.
bool countsAgainstRecords(const PrintDeliveryRecord &r, qint64 staleBefore)
{
    // Nor does a copy a damaged ledger lost track of: there are no more of them than the ledger
    // held before, and the prints of the printers that work must go on beside them.
    return !r.stateLost
        && !(r.status == PrintDeliveryStatus::prepared && r.attempts == 0
            && msecsOf(r.updated) >= staleBefore);
}

bool inDoubt(PrintDeliveryStatus status)
{
    return status == PrintDeliveryStatus::uncertain || status == PrintDeliveryStatus::sending;
}

} // namespace print_delivery_rules

using namespace print_delivery_rules;

QList<qsizetype> PrintDeliveryStore::evictionOrder(const Ledger &ledger, qsizetype skip) const
{
    const qint64 staleBefore = msecsOf(nowUtc().addSecs(-kStaleOpenSeconds));
    // Each group by age, copies of the same age in ledger order; ages are compared as numbers
    // (comparing dates is most of the cost of a step in a full ledger).
    using Aged = std::pair<qint64, qsizetype>;
    std::array<std::vector<Aged>, 3> groups;
    for (qsizetype i = 0; i < ledger.records.size(); ++i) {
        if (i == skip) {
            continue;
        }
        const PrintDeliveryRecord &r = ledger.records[i];
        const qint64 updated = msecsOf(r.updated);
        if (const std::optional<int> group = evictionGroup(r.status, updated, staleBefore)) {
            groups.at(std::size_t(*group)).emplace_back(updated, i);
        }
    }
    QList<qsizetype> order;
    order.reserve(qsizetype(groups[0].size() + groups[1].size() + groups[2].size()));
    for (std::vector<Aged> &group : groups) {
        std::sort(group.begin(), group.end());
        for (const Aged &aged : group) {
            order.append(aged.second);
        }
    }
    return order;
}

void PrintDeliveryStore::admit(Ledger &ledger, const PrintDeliveryRecord &record, Changes &changes)
{
    const qint64 expiredBefore = msecsOf(nowUtc().addSecs(-kCompletedKeptSeconds));
    for (qsizetype i = ledger.records.size() - 1; i >= 0; --i) {
        const PrintDeliveryRecord &r = ledger.records[i];
        if (isCompletedPrintDelivery(r.status) && msecsOf(r.updated) < expiredBefore) {
            takeOut(ledger, i, changes);
        }
    }
    ledger.append(record);
    makeRoom(ledger, ledger.records.size() - 1, changes, true);
    // Recorded again: its record takes the place it held as departed.
    ledger.departed.remove(record.id());
    if (record.order && !m_persistence->lostForRoom().isEmpty()) {
        changes.recorded.append(record);
    }
    changes.write(record.id());
    // What no eviction can free: the copies left out of the eviction order.
    const qint64 budget = m_limits.bytes - m_limits.admissionReserve;
    const qint64 staleBefore = msecsOf(nowUtc().addSecs(-kStaleOpenSeconds));
    qint64 blockingBytes = ledger.totalBytes();
    qsizetype blocking = 0;
    for (qsizetype i = 0; i < ledger.records.size(); ++i) {
        const PrintDeliveryRecord &r = ledger.records[i];
        if (evictionGroup(r.status, msecsOf(r.updated), staleBefore)) {
            blockingBytes -= ledger.bodies[i].size() + 1;
        } else if (countsAgainstRecords(r, staleBefore)) {
            ++blocking;
        }
    }
    m_nearlyFull = blocking >= m_limits.records * m_limits.warnShare
        || blockingBytes >= budget * m_limits.warnShare;
}

void PrintDeliveryStore::makeRoom(
    Ledger &ledger, qsizetype kept, Changes &changes, bool refuse, const QString &sparedJob)
{
    const qint64 budget = m_limits.bytes - m_limits.admissionReserve;
    const QList<qsizetype> order = evictionOrder(ledger, kept);
    const qint64 staleBefore = msecsOf(nowUtc().addSecs(-kStaleOpenSeconds));
    const auto ofSparedJob
        = [&](qsizetype i) { return !sparedJob.isEmpty() && ledger.records[i].job == sparedJob; };
    const auto printedOfSparedJob = [&](qsizetype i) {
        return ofSparedJob(i) && isCompletedPrintDelivery(ledger.records[i].status);
    };
    // The copies to take out, in eviction order. The job making room keeps its copies, so that
    // Print history shows it whole; with `printedGiveWay` its printed ones give way, oldest
    // first, before any other job's copy that is still open would. Empty with `full` set when
    // even all of them would not make room.
    struct Pick
    {
        QSet<qsizetype> removed;
        bool full = false;
        bool takesAnOpenCopy = false;
    };
    const auto pick = [&](bool printedGiveWay) {
        Pick out;
        qint64 total = ledger.totalBytes();
        qsizetype count = std::count_if(ledger.records.cbegin(), ledger.records.cend(),
            [staleBefore](
                const PrintDeliveryRecord &r) { return countsAgainstRecords(r, staleBefore); });
        QList<qsizetype> candidates;
        if (printedGiveWay) {
            for (const qsizetype i : order) {
                if (!isCompletedPrintDelivery(ledger.records[i].status)) {
                    break;
                }
                if (!ofSparedJob(i)) {
                    candidates.append(i);
                }
            }
            for (const qsizetype i : order) {
                if (printedOfSparedJob(i)) {
                    candidates.append(i);
                }
            }
            for (const qsizetype i : order) {
                if (!isCompletedPrintDelivery(ledger.records[i].status) && !ofSparedJob(i)) {
                    candidates.append(i);
                }
            }
        } else {
            for (const qsizetype i : order) {
                if (!ofSparedJob(i)) {
                    candidates.append(i);
                }
            }
        }
        qsizetype next = 0;
        while (count > m_limits.records || total > budget) {
            if (next == candidates.size()) {
                out.full = true;
                return out;
            }
            const qsizetype victim = candidates[next++];
            const bool counted = countsAgainstRecords(ledger.records[victim], staleBefore);
            if (!counted && total <= budget) {
                continue; // taking it out would free no record
            }
            out.removed.insert(victim);
            out.takesAnOpenCopy
                = out.takesAnOpenCopy || !isCompletedPrintDelivery(ledger.records[victim].status);
            total -= ledger.bodies[victim].size() + 1;
            count -= counted ? 1 : 0;
        }
        return out;
    };
    Pick chosen = pick(false);
    // A job larger than the ledger may keep more than its records while nobody else loses a copy
    // for it; only when another copy still open would give way, or a refusal would follow, do its
    // printed copies make the room instead.
    if (!sparedJob.isEmpty() && (chosen.takesAnOpenCopy || (chosen.full && refuse))) {
        chosen = pick(true);
    }
    if (chosen.full) {
        if (!refuse) {
            return;
        }
        const bool alone = ledger.records.size() - chosen.removed.size() == 1;
        ledger.removeAt(kept);
        if (alone) {
            throw StateError("Print job is larger than the print history budget");
        }
        throw PrintDeliveryHistoryFullException();
    }
    QList<qsizetype> victims(chosen.removed.begin(), chosen.removed.end());
    std::sort(victims.begin(), victims.end(), std::greater<>());
    for (const qsizetype victim : victims) {
        evict(ledger, victim, changes);
    }
}

void PrintDeliveryStore::evict(Ledger &ledger, qsizetype at, Changes &changes)
{
    const PrintDeliveryRecord &r = ledger.records[at];
    if (isOpenPrintDelivery(r.status)) {
        changes.dropped.append(r);
    }
    takeOut(ledger, at, changes);
}

void PrintDeliveryStore::takeOut(Ledger &ledger, qsizetype at, Changes &changes)
{
    const PrintDeliveryRecord r = ledger.records[at];
    changes.drop(r.id());
    ledger.removeAt(at);
    const bool jobStays = std::any_of(ledger.records.cbegin(), ledger.records.cend(),
        [&r](const PrintDeliveryRecord &other) { return other.job == r.job; });
    if (jobStays) {
        ledger.departed.insert(r.id(), { r.job, StoredPrintLedger::departedForm(r) });
    }
}

void PrintDeliveryStore::forgetDepartedOfGoneJobs(Ledger &ledger, Changes &changes)
{
    if (ledger.departed.isEmpty()) {
        return;
    }
    QSet<QString> jobs;
    for (const PrintDeliveryRecord &r : std::as_const(ledger.records)) {
        jobs.insert(r.job);
    }
    for (auto it = ledger.departed.begin(); it != ledger.departed.end();) {
        if (jobs.contains(it->job)) {
            ++it;
        } else {
            changes.drop(it.key());
            it = ledger.departed.erase(it);
        }
    }
}

bool PrintDeliveryStore::paused(const Ledger &ledger, const std::optional<QString> &target) const
{
    const QString printer = target.value_or(QString());
    QHash<QString, int> held;
    int all = 0;
    for (const PrintDeliveryRecord &r : ledger.records) {
        // What a damaged ledger lost tells nothing of the printer.
        if (inDoubt(r.status) && !r.stateLost) {
            ++all;
            ++held[r.target.value_or(QString())];
        }
    }
    const int mine = held.value(printer);
    // Over the shared share, the printers holding at least an even part of it are paused: those
    // that keep failing, never a working printer holding one copy in doubt beside them.
    return mine >= m_limits.inDoubtPerPrinter
        || (mine > 0 && all >= m_limits.records * m_limits.inDoubtShare
            && qint64(mine) * held.size() >= all);
}

// Copies the ledger dropped for room, kept to name them to staff and to print them again.
void CopiesLostForRoom::note(const QString &key, const PrintDeliveryRecord &record)
{
    if (!record.order) {
        return; // no order to print it again from
    }
    const Copy copy { key, *record.order, record.document, record.destination };
    if (m_ids.contains(copy.id())) {
        return;
    }
    if (m_copies.size() >= kKept) {
        m_ids.remove(m_copies.takeFirst().id());
    }
    m_ids.insert(copy.id());
    m_copies.append(copy);
}

void CopiesLostForRoom::recordedAgain(const QString &key, const PrintDeliveryRecord &record)
{
    if (!record.order) {
        return;
    }
    const QString id = Copy { key, *record.order, record.document, record.destination }.id();
    if (m_ids.remove(id)) {
        m_copies.removeIf([&id](const Copy &c) { return c.id() == id; });
    }
}

QSet<QString> CopiesLostForRoom::destinations(
    const QString &key, const QString &order, const QString &document) const
{
    QSet<QString> found;
    for (const Copy &c : m_copies) {
        if (c.key == key && c.order == order && c.document == document) {
            found.insert(c.destination);
        }
    }
    return found;
}

void CopiesLostForRoom::forget(const QString &key, const QString &order, const QString &document)
{
    m_copies.removeIf([&](const Copy &c) {
        if (c.key == key && c.order == order && c.document == document) {
            m_ids.remove(c.id());
            return true;
        }
        return false;
    });
}

QSet<QString> PrintDeliveryStore::lostForRoom(
    const QString &scope, const QString &order, const QString &document) const
{
    return m_persistence->lostForRoom().destinations(storageKey(scope), order, document);
}

void PrintDeliveryStore::forgetLostForRoom(
    const QString &scope, const QString &order, const QString &document)
{
    m_persistence->lostForRoom().forget(storageKey(scope), order, document);
}

QList<PrintDeliveryRecord> PrintDeliveryStore::takeDroppedUnprinted()
{
    return std::exchange(m_droppedUnprinted, {});
}

QSet<QString> PrintDeliveryStore::takeDroppedJobs()
{
    return std::exchange(m_droppedJobs, {});
}

QList<PrintDeliveryRecord> PrintDeliveryStore::takeHeldInDoubt()
{
    return std::exchange(m_heldInDoubt, {});
}
