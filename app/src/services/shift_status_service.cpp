/*
 * Keeps the last known shift status and refreshes it on a timer, on shift changes and on request.
 * Refreshes that overlap share one Load, which runLoad fills and then finishes to wake the
 * waiters. markOpened and markClosed set the status directly and raise m_generation, so that a
 * load begun earlier cannot overwrite them.
 */
#include "services/shift_status_service.h"

#include "services/shift_service.h"
#include "utils/completion_signal.h"

#include <QCoroSignal>
#include <QHashFunctions>
#include <QPointer>
#include <QTimer>

namespace {

std::optional<QString> shiftStatusId(const ShiftStatus &status)
{
    return status.shift ? std::optional<QString>(status.shift->id) : std::nullopt;
}

// A coroutine of its own so the service it was given lives until its answer is read.
QCoro::Task<std::optional<Shift>> shiftStatusFetch(std::shared_ptr<ShiftService> service)
{
    co_return co_await service->fetchOpenShift();
}

} // namespace

bool operator==(const ShiftStatus &a, const ShiftStatus &b)
{
    // Other fields of the shift do not count: the same open shift with a new expense compares
    // equal, so setStatus neither stores nor announces it.
    return a.availability == b.availability && shiftStatusId(a) == shiftStatusId(b);
}

size_t qHash(const ShiftStatus &status, size_t seed)
{
    const std::optional<QString> id = shiftStatusId(status);
    // Hashes exactly what operator== compares, so equal statuses get equal hashes.
    return qHashMulti(seed, int(status.availability), id.has_value(), id.value_or(QString()));
}

// One load that every refresh asked while it runs shares.
struct ShiftStatusService::Load
{
    CompletionSignal done;
    ShiftStatus result;
};

ShiftStatusService::ShiftStatusService(OpenShiftLoader loader, ShiftStatusOptions options)
    : m_loader(std::move(loader))
    , m_options(options)
{ }

ShiftStatusService::~ShiftStatusService() = default;

ShiftStatusService::OpenShiftLoader ShiftStatusService::openShiftLoader(
    std::function<std::shared_ptr<ShiftService>()> lookup)
{
    // The lookup runs anew for each load, so a load uses the service that is current at that
    // moment.
    return [lookup = std::move(lookup)] { return shiftStatusFetch(lookup()); };
}

void ShiftStatusService::start(BroadcastStream<> &shiftChanges)
{
    if (m_timer) {
        return;
    }
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(m_options.refreshPeriod);
    connect(m_timer.get(), &QTimer::timeout, this, [this] { refresh(); });
    m_timer->start();
    m_changes = shiftChanges.listen([this] { refresh(); });
    // Loads at once, as the timer first fires after a full period.
    refresh();
}

void ShiftStatusService::stop()
{
    m_timer.reset();
    m_changes.cancel();
}

QCoro::Task<ShiftStatus> ShiftStatusService::refresh()
{
    std::shared_ptr<Load> load = m_inFlight;
    if (!load) {
        load = std::make_shared<Load>();
        // Must be set before runLoad: a loader that finishes without suspending clears m_inFlight
        // inside that call, and setting it afterwards would leave a finished load there for good.
        m_inFlight = load;
        runLoad(load);
    }
    // A load that is already finished has sent its signal, and waiting for it would never end.
    if (!load->done.finished()) {
        co_await qCoro(&load->done, &CompletionSignal::done);
    }
    // A copy: co_return of an lvalue moves from it, and every waiter reads the same result.
    co_return ShiftStatus(load->result);
}

QCoro::Task<void> ShiftStatusService::runLoad(std::shared_ptr<Load> load)
{
    // The service may be destroyed while the loader is awaited, so members are touched only after
    // checking this.
    const QPointer<ShiftStatusService> self(this);
    const quint64 generation = m_generation;
    std::optional<Shift> shift;
    bool failed = false;
    try {
        shift = co_await m_loader();
    } catch (...) {
        // Callers decide what an unknown answer means; the last known status stays.
        failed = true;
    }
    if (self) {
        if (failed) {
            load->result = ShiftStatus::unknownStatus();
        } else if (generation != m_generation) {
            // The answer may predate the mark: if the load began at generation 3 and markClosed
            // made it 4, a shift still reported open is dropped.
            load->result = m_status;
        } else {
            load->result
                = shift ? ShiftStatus::openStatus(std::move(*shift)) : ShiftStatus::noneStatus();
            setStatus(load->result);
        }
        // Cleared before finish(), so a waiter that refreshes again on waking starts a new load.
        if (m_inFlight == load) {
            m_inFlight.reset();
        }
    }
    // Outside the check, so waiters are released even when the service is gone.
    load->done.finish();
}

void ShiftStatusService::markOpened(Shift shift)
{
    ++m_generation;
    setStatus(ShiftStatus::openStatus(std::move(shift)));
}

void ShiftStatusService::markClosed()
{
    ++m_generation;
    setStatus(ShiftStatus::noneStatus());
}

void ShiftStatusService::setStatus(ShiftStatus status)
{
    if (status == m_status) {
        return;
    }
    m_status = std::move(status);
    Q_EMIT statusChanged(m_status);
}
