/*
 * Gathers taps into one shift check and decides from its result what opens. tap() restarts a
 * single-shot timer, whose timeout runs check(); that awaits the refresh, lowers the busy flag and
 * then shows the error text, the reads or the manager's question. A refresh that throws is logged
 * and opens nothing, yet checked() is still emitted.
 */
#include "shared/header/xz_reads_gate.h"

#include "utils/logging.h"

#include <QPointer>

const QString XzReadsGate::kUnreadable
    = QStringLiteral("Unable to load shift data. Please try again.");

XzReadsGate::XzReadsGate(Actions actions, std::chrono::milliseconds debounce, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounce);
    connect(&m_debounce, &QTimer::timeout, this, [this] { QCoro::connect(check(), this, [] {}); });
}

void XzReadsGate::tap()
{
    m_debounce.stop();
    if (!m_busy) {
        m_debounce.start();
    }
}

QCoro::Task<void> XzReadsGate::check()
{
    if (m_busy) {
        co_return;
    }
    // The gate may be destroyed during either await below, so this is tested after each one before
    // members are used.
    const QPointer<XzReadsGate> self(this);
    m_busy = true;
    emit busyChanged(true);
    std::optional<ShiftStatus> status;
    try {
        status = co_await m_actions.refresh();
    } catch (...) {
        utils::logError(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    // Busy covers the refresh only; it is already lowered while the manager is being asked.
    m_busy = false;
    emit busyChanged(false);
    if (status) {
        switch (status->availability) {
        case ShiftAvailability::unknown:
            if (m_actions.showError) {
                m_actions.showError(kUnreadable);
            }
            break;
        case ShiftAvailability::none:
            if (m_actions.showReads) {
                m_actions.showReads(std::nullopt);
            }
            break;
        case ShiftAvailability::open: {
            // Without an approval callback the answer counts as a refusal, so the reads stay
            // closed.
            const bool approved
                = m_actions.managerApproves ? co_await m_actions.managerApproves() : false;
            if (!self) {
                co_return;
            }
            if (approved && m_actions.showReads) {
                m_actions.showReads(status->shift);
            }
            break;
        }
        }
    }
    emit checked();
}
