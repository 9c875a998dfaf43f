#pragma once

#include "services/store_status_gate.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QRandomGenerator>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class JsonValue;
class QTimer;

// How a probe is made. The callable only starts the work: it must not be a coroutine whose
// captures the task goes on using.
using StoreProber = std::function<QCoro::Task<StoreProbeResult>()>;
// A uniformly drawn whole number from `lowest` to `highest`, both included.
using StoreProbeRandom = std::function<int(int lowest, int highest)>;

// What the controller is built with; tests replace any part.
struct StoreStatusDeps
{
    // None: nothing to ask, every probe is inconclusive. The program's (app_main::storeStatusDeps)
    // asks on the container's shared client.
    StoreProber prober;
    // None: a generator seeded when the controller is made.
    StoreProbeRandom random;
    // None: the process clock.
    const Clock *clock = nullptr;
    // Base period of the probe while the store is disabled.
    std::chrono::milliseconds probeInterval { std::chrono::seconds(300) };
};

// Whether the back office has disabled this store, as the screens watch it: the state, the reason,
// when it was last checked and whether a check runs. The store-status interceptor writes it from
// the answers it sees; while disabled a periodic probe (and the gate's retry) asks the server
// whether the store is back. One per process, in the controller registry; UI thread only.
class StoreStatusController : public QObject, public StoreStatusGate
{
    Q_OBJECT
public:
    // The extra delay added to every arming of the probe, drawn in whole seconds from 0 to this,
    // so that the terminals of one store do not all ask at once.
    static constexpr int kProbeSpreadSeconds = 59;

    explicit StoreStatusController(QObject *parent = nullptr);
    explicit StoreStatusController(StoreStatusDeps deps, QObject *parent = nullptr);
    ~StoreStatusController() override;

    bool isDisabled() const override { return m_disabled; }
    // The server's reason; "" when none was given.
    QString message() const override { return m_message; }
    // Local time at which the last probe finished with an answer; none before that.
    std::optional<QDateTime> lastCheckedAt() const { return m_lastCheckedAt; }
    // A probe is running.
    bool isChecking() const { return m_checking; }
    // The period of the armed probe timer; none while no timer runs.
    std::optional<std::chrono::milliseconds> probePeriod() const;

    // The reason an envelope gives: its "messages" joined with ", " (a single text is taken as
    // it is); none for an empty list, a missing key or any other value.
    static std::optional<QString> messageFrom(JsonValue envelope);

    // Takes an envelope the server sent: its reason replaces the message when it has one, and
    // the first envelope disables the store and arms the probe.
    void markDisabled(JsonValue envelope) override;
    // The same with the reason already read; "" keeps the message as it is.
    void markDisabled(const QString &message);
    // Enables the store: the probe timer stops, the flag and the message are cleared.
    void markEnabled();
    void setChecking(bool checking);
    void setLastCheckedAt(const QDateTime &at);

    // One probe now, only while disabled and no probe runs (a second caller returns at once).
    // An `enabled` answer enables the store; a failing prober changes nothing but the checking
    // flag and its failure reaches the caller.
    QCoro::Task<void> probeNow();

    // Stops the probe timer.
    void onClose();

signals:
    // Any of the watched values changed.
    void changed();
    // Only when the disabled flag flips.
    void disabledChanged(bool disabled);
    // A probe has started.
    void probeRequested();

private:
    void armProbe();
    void cancelProbe();
    QCoro::Task<void> probeOnTick();
    QDateTime now() const;

    StoreStatusDeps m_deps;
    QRandomGenerator m_generator;
    bool m_disabled = false;
    QString m_message;
    std::optional<QDateTime> m_lastCheckedAt;
    bool m_checking = false;
    QTimer *m_probeTimer = nullptr;
};
