#pragma once

#include "services/diagnostics/diag_snapshot.h"
#include "services/diagnostics/frame_source.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class DiagStore;
class Timers;

// The beacon's periods, timers and notices.
struct HeartbeatBeaconOptions
{
    std::chrono::milliseconds normalPeriod { 60'000 };
    std::chrono::milliseconds fastPeriod { 10'000 };
    std::chrono::milliseconds fastWindow { 300'000 };
    // Event-loop timers when none.
    std::shared_ptr<Timers> timers;
    // Where lifecycle changes come from; none leaves the state at "resumed" unless told.
    QPointer<FrameSource> lifecycleSource;
};

// The periodic health beacon: every minute (every 10 s for five minutes after anything
// suspicious) it builds a snapshot, hands it to its callback and records its line in the
// diagnostic store; the first beacon of a session marks the session open. Lives for the process
// in the running program.
class HeartbeatBeacon : public QObject
{
public:
    struct Samplers
    {
        std::function<qint64()> framesTotal;
        std::function<QDateTime()> lastFrameAt; // invalid when none
        std::function<std::optional<QVariantMap>()> orderMetrics;
        std::function<qint64()> residentMemoryMb;
        std::function<std::pair<qint64, qint64>()> imageCache; // images, bytes
        std::function<std::pair<qint64, qint64>()> unfocused; // inactive count, longest ms
        std::function<bool()> customerDisplayEnabled;
        // The beacon callback; what it throws is ignored.
        std::function<void(const DiagSnapshot &)> sink;
    };

    using Options = HeartbeatBeaconOptions;

    HeartbeatBeacon(Samplers samplers, std::shared_ptr<DiagStore> store, Options options = {});
    ~HeartbeatBeacon() override;

    // Notes the start, listens to the lifecycle source and arms the timer. Memory-pressure notices
    // are handed in by the owner (onMemoryPressure).
    void start();
    bool started() const { return m_startedAt.isValid(); }

    void onLifecycleChanged(AppLifecycle state);
    void onMemoryPressure();

    bool inFastMode() const;
    DiagSnapshot build() const;
    // One beacon (what the timer runs). The store's part completes with the task.
    QCoro::Task<void> tick();

private:
    void armTimer(std::chrono::milliseconds period);
    void enterFastMode();

    Samplers m_samplers;
    std::shared_ptr<DiagStore> m_store;
    Options m_options;
    std::shared_ptr<Timers> m_timers;
    std::shared_ptr<void> m_timer;
    QDateTime m_startedAt;
    std::optional<QDateTime> m_fastUntil;
    qint64 m_built = 0;
    qint64 m_framesAtPrevious = 0;
    qint64 m_memoryPressure = 0;
    AppLifecycle m_lifecycle = AppLifecycle::resumed;
    QDateTime m_lifecycleChangedAt;
    bool m_sessionMarked = false;
};
