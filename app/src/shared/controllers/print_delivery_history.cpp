/*
 * Turns stored print deliveries into rows for staff and runs the reload, close and retry actions
 * behind the print history. An action confirms with staff where needed, calls its operation,
 * reloads the list and only then gives up the busy flag, which bars a second action meanwhile. A
 * failing operation becomes a fixed error text instead of reaching the caller. The object may be
 * destroyed during a wait, so the coroutines keep copies of the callables in their frames and test
 * a QPointer before touching members again.
 */
#include "shared/controllers/print_delivery_history.h"

#include "utils/clock.h"

#include <QLocale>

#include <algorithm>

const QString PrintDeliveryHistory::kLoadError
    = QStringLiteral("Print history could not be loaded. Try refreshing. Check the printer before "
                     "reprinting an order.");
const QString PrintDeliveryHistory::kCloseError
    = QStringLiteral("This delivery could not be closed. Refresh the history and try again.");
const QString PrintDeliveryHistory::kCloseAllError
    = QStringLiteral("The print jobs could not be closed. Refresh the history and try again.");
const QString PrintDeliveryHistory::kRetryError
    = QStringLiteral("The retry could not be completed. Check the connection and paper, then "
                     "refresh the history before trying again.");

namespace {

QString statusLabelFor(PrintDeliveryStatus status)
{
    // There is no default, so a compiler that checks enum switches can point out a new status;
    // `resolved` leaves the switch and takes the label below it.
    switch (status) {
    case PrintDeliveryStatus::prepared:
        return QStringLiteral("Not sent yet");
    case PrintDeliveryStatus::sending:
        return QStringLiteral("Sending");
    case PrintDeliveryStatus::dispatched:
        return QStringLiteral("Sent");
    case PrintDeliveryStatus::notSent:
        return QStringLiteral("Not sent");
    case PrintDeliveryStatus::uncertain:
        return QStringLiteral("Delivery uncertain");
    case PrintDeliveryStatus::resolved:
        break;
    }
    return QStringLiteral("Closed by staff");
}

PosStatusTone toneFor(PrintDeliveryStatus status)
{
    switch (status) {
    case PrintDeliveryStatus::dispatched:
        return PosStatusTone::positive;
    case PrintDeliveryStatus::sending:
        return PosStatusTone::info;
    case PrintDeliveryStatus::prepared:
    case PrintDeliveryStatus::notSent:
        return PosStatusTone::negative;
    case PrintDeliveryStatus::uncertain:
        return PosStatusTone::attention;
    case PrintDeliveryStatus::resolved:
        break;
    }
    return PosStatusTone::neutral;
}

} // namespace

PosPrintRecord PosPrintRecord::from(const PrintDeliveryRecord &r, const QDateTime &now)
{
    PosPrintRecord row;
    row.id = r.id();
    // The destination stands in when the delivery has no printer name.
    row.printer = r.printerName.value_or(r.destination);
    row.document = r.order ? r.document + QStringLiteral(" \u00b7 Order #") + *r.order : r.document;
    row.target = r.target;
    // Both days are compared in local time, so the form changes at local midnight: a delivery
    // updated at 23:50 and viewed at 00:10 already shows its day, though only 20 minutes have
    // passed.
    const QDateTime local = r.updated.toLocalTime();
    const bool today = local.date() == now.toLocalTime().date();
    row.time = QLocale().toString(
        local, today ? QStringLiteral("HH:mm") : QStringLiteral("d MMM HH:mm"));
    row.attempts = r.attempts;
    row.statusLabel = statusLabelFor(r.status);
    row.tone = toneFor(r.status);
    row.canClose = isOpenPrintDelivery(r.status);
    // A retry needs the stored payload, so an open delivery without one can be closed but not
    // retried.
    row.canRetry = row.canClose && r.payload.has_value();
    row.retryLabel = r.status == PrintDeliveryStatus::uncertain ? QStringLiteral("Check & reprint")
                                                                : QStringLiteral("Retry");
    return row;
}

PrintDeliveryHistory::PrintDeliveryHistory(Operations operations, Ask ask, QObject *parent)
    : QObject(parent)
    , m_ops(std::move(operations))
    , m_ask(std::move(ask))
{ }

std::optional<PrintDeliveryRecord> PrintDeliveryHistory::recordWithId(const QString &id) const
{
    for (const PrintDeliveryRecord &r : m_records) {
        if (r.id() == id) {
            return r;
        }
    }
    return std::nullopt;
}

void PrintDeliveryHistory::setBusy(bool busy)
{
    m_busy = busy;
    if (busy) {
        // Only the start of an action clears the error. The end leaves it, so a failure set during
        // the action is still there when the view is told the action is over.
        m_error.reset();
    }
    Q_EMIT changed();
}

QCoro::Task<void> PrintDeliveryHistory::refresh()
{
    // Cleared here and not in load(), because the actions reload through load() after a failure
    // and their error has to survive that.
    m_error.reset();
    co_await load();
}

QCoro::Task<void> PrintDeliveryHistory::load()
{
    const QPointer<PrintDeliveryHistory> self(this);
    m_loading = true;
    Q_EMIT changed();
    // The operation is copied into this frame: it must outlive a dialog closed meanwhile.
    const auto op = m_ops.load;
    bool failed = false;
    QList<PrintDeliveryRecord> loaded;
    try {
        auto task = op();
        loaded = co_await std::move(task);
    } catch (...) {
        failed = true;
    }
    if (!self) {
        co_return;
    }
    if (failed) {
        // The rows of the last good load stay. This text replaces an action's own error when the
        // reload after it fails as well.
        m_error = kLoadError;
    } else {
        // Newest first; the sort is stable, so deliveries with equal times keep the order in which
        // they were loaded.
        std::stable_sort(loaded.begin(), loaded.end(),
            [](const PrintDeliveryRecord &a, const PrintDeliveryRecord &b) {
                return a.updated > b.updated;
            });
        m_records = std::move(loaded);
    }
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> PrintDeliveryHistory::resolve(PrintDeliveryRecord record)
{
    // A second call while an action runs is dropped, not queued: it neither asks nor reloads.
    if (m_busy) {
        co_return;
    }
    const QPointer<PrintDeliveryHistory> self(this);
    setBusy(true);
    const auto ask = m_ask;
    const auto op = m_ops.resolve;
    auto question = ask(PrintHistoryQuestion::closeOne);
    const bool yes = co_await std::move(question);
    // If the object went away while the question was open, nothing is closed even on a yes. Once
    // the operation has started, losing the object only skips the error text and the reload.
    if (yes && self) {
        try {
            auto task = op(record);
            co_await std::move(task);
        } catch (...) {
            if (self) {
                m_error = kCloseError;
            }
        }
    }
    if (!self) {
        co_return;
    }
    // Runs after a refusal or a failure too, and before busy is dropped, so the rows are read
    // again before another action can start.
    co_await load();
    if (self) {
        setBusy(false);
    }
}

// Follows the same steps as resolve(), but no record is passed: the operation itself decides what
// to close, and the number it returns is not used.
QCoro::Task<void> PrintDeliveryHistory::resolveAll()
{
    if (m_busy) {
        co_return;
    }
    const QPointer<PrintDeliveryHistory> self(this);
    setBusy(true);
    const auto ask = m_ask;
    const auto op = m_ops.resolveAll;
    auto question = ask(PrintHistoryQuestion::closeAll);
    const bool yes = co_await std::move(question);
    if (yes && self) {
        try {
            auto task = op();
            co_await std::move(task);
        } catch (...) {
            if (self) {
                m_error = kCloseAllError;
            }
        }
    }
    if (!self) {
        co_return;
    }
    co_await load();
    if (self) {
        setBusy(false);
    }
}

QCoro::Task<void> PrintDeliveryHistory::retry(PrintDeliveryRecord record)
{
    if (m_busy) {
        co_return;
    }
    const QPointer<PrintDeliveryHistory> self(this);
    setBusy(true);
    const auto ask = m_ask;
    const auto op = m_ops.retry;
    // This one value decides both whether staff are asked and what the operation is told: an
    // `uncertain` record asks first and passes true, a `notSent` one goes straight on with false.
    const bool uncertain = record.status == PrintDeliveryStatus::uncertain;
    bool go = true;
    if (uncertain) {
        auto question = ask(PrintHistoryQuestion::reprintUncertain);
        go = co_await std::move(question);
    }
    if (go && self) {
        try {
            // Only a copy in doubt needs the operator's word that a duplicate is wanted.
            auto task = op(record, uncertain);
            co_await std::move(task);
        } catch (...) {
            if (self) {
                m_error = kRetryError;
            }
        }
    }
    if (!self) {
        co_return;
    }
    co_await load();
    if (self) {
        setBusy(false);
    }
}
