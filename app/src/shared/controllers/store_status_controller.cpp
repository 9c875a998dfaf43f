/*
 * Keeps whether the store is disabled and why, and while it is disabled asks a prober on a timer
 * whether it is back. The first markDisabled() sets the flag and arms the timer; each tick goes
 * through probeNow(), whose `enabled` answer leads to markEnabled(), which stops the timer again.
 * The disabled and checking flags together decide whether a probe may start. Fields are set before
 * the signals go out, so listeners read the new state.
 */
#include "shared/controllers/store_status_controller.h"

#include "server/json/json_text_form.h"
#include "server/json/json_value.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>

StoreStatusController::StoreStatusController(QObject *parent)
    : StoreStatusController(StoreStatusDeps {}, parent)
{ }

StoreStatusController::StoreStatusController(StoreStatusDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_generator(QRandomGenerator::securelySeeded())
{
    if (!m_deps.prober) {
        // Captures nothing, so the coroutine does not depend on the lambda outliving the call.
        m_deps.prober
            = []() -> QCoro::Task<StoreProbeResult> { co_return StoreProbeResult::inconclusive; };
    }
    if (!m_deps.random) {
        m_deps.random = [this](int lowest, int highest) {
            // bounded() leaves out its upper end, hence the + 1: a call with 0 and 59 can draw 59
            // as well.
            return int(m_generator.bounded(lowest, highest + 1));
        };
    }
}

StoreStatusController::~StoreStatusController() = default;

std::optional<std::chrono::milliseconds> StoreStatusController::probePeriod() const
{
    if (!m_probeTimer) {
        return std::nullopt;
    }
    return m_probeTimer->intervalAsDuration();
}

std::optional<QString> StoreStatusController::messageFrom(JsonValue envelope)
{
    const JsonValue messages = envelope["messages"];
    if (messages.isText()) {
        return messages.text();
    }
    if (messages.isArray() && messages.size() > 0) {
        QStringList parts;
        for (const JsonValue item : messages.elements()) {
            parts.append(jsonTextForm(item));
        }
        return parts.join(QStringLiteral(", "));
    }
    return std::nullopt;
}

void StoreStatusController::markDisabled(JsonValue envelope)
{
    markDisabled(messageFrom(envelope).value_or(QString()));
}

void StoreStatusController::markDisabled(const QString &message)
{
    bool changedAny = false;
    // While the store is already disabled, a new reason is announced through changed() alone; the
    // same reason again, or an empty one, announces nothing.
    if (!message.isEmpty() && message != m_message) {
        m_message = message;
        changedAny = true;
    }
    if (!m_disabled) {
        m_disabled = true;
        // Armed on the first envelope only: later ones must not push the next check further out.
        armProbe();
        emit disabledChanged(true);
        changedAny = true;
    }
    if (changedAny) {
        emit changed();
    }
}

void StoreStatusController::markEnabled()
{
    cancelProbe();
    const bool wasDisabled = m_disabled;
    m_disabled = false;
    m_message.clear();
    if (wasDisabled) {
        emit disabledChanged(false);
    }
    // Sent even if the store was enabled already, since probeNow() relies on it to publish the
    // check time and the cleared checking flag.
    emit changed();
}

void StoreStatusController::setChecking(bool checking)
{
    m_checking = checking;
    emit changed();
}

void StoreStatusController::setLastCheckedAt(const QDateTime &at)
{
    m_lastCheckedAt = at;
    emit changed();
}

QCoro::Task<void> StoreStatusController::probeNow()
{
    if (!m_disabled || m_checking) {
        co_return;
    }
    const QPointer<StoreStatusController> self(this);
    setChecking(true);
    emit probeRequested();

    StoreProbeResult result = StoreProbeResult::inconclusive;
    try {
        result = co_await m_deps.prober();
    } catch (...) {
        if (self) {
            // A failure leaves the last check time alone but must drop the checking flag, or no
            // later probe could start.
            setChecking(false);
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    // Set directly rather than through the setter, so that the time and the cleared checking flag
    // go out in one changed(). An inconclusive answer counts as a check too.
    m_lastCheckedAt = now();
    if (result == StoreProbeResult::enabled) {
        m_checking = false;
        markEnabled(); // emits changed with the check time and the flag already set
        co_return;
    }
    setChecking(false);
}

void StoreStatusController::onClose()
{
    cancelProbe();
}

void StoreStatusController::armProbe()
{
    cancelProbe();
    // Drawn once per arming, so the repeating timer keeps one period: a draw of 17 on the default
    // 300 seconds gives a tick every 317 seconds.
    const int extraSeconds = m_deps.random(0, kProbeSpreadSeconds);
    m_probeTimer = new QTimer(this);
    m_probeTimer->setInterval(m_deps.probeInterval + std::chrono::seconds(extraSeconds));
    connect(m_probeTimer, &QTimer::timeout, this, [this] {
        // A tick only starts the probe; the task ends on its own.
        auto probing = probeOnTick();
        Q_UNUSED(probing);
    });
    m_probeTimer->start();
}

void StoreStatusController::cancelProbe()
{
    if (m_probeTimer) {
        m_probeTimer->stop();
        // Deletion is deferred because this can run inside the timer's own timeout, when the
        // prober answers at once that the store is enabled.
        m_probeTimer->deleteLater();
        m_probeTimer = nullptr;
    }
}

QCoro::Task<void> StoreStatusController::probeOnTick()
{
    // The timer's probe has no caller to hand a failure to: it is the boundary.
    try {
        co_await probeNow();
    } catch (const std::exception &e) {
        qCWarning(lcStoreStatus).noquote()
            << QStringLiteral("probe failed: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcStoreStatus) << "probe failed";
    }
}

QDateTime StoreStatusController::now() const
{
    const Clock &clock = m_deps.clock ? *m_deps.clock : Clock::instance();
    return clock.now().toLocalTime();
}
