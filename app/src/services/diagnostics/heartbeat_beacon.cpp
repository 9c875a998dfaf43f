#include "services/diagnostics/heartbeat_beacon.h"

#include "services/diagnostics/diag_store.h"
#include "services/diagnostics/frame_source.h"
#include "utils/clock.h"
#include "utils/timers.h"

namespace {

// A frame older than this at a beacon counts as suspicious.
constexpr qint64 kBeaconStaleFrameMs = 30'000;

qint64 beaconSecondsSince(const QDateTime &then, const QDateTime &now)
{
    return then.isValid() ? then.msecsTo(now) / 1000 : 0;
}

// "totalProcessedOrders" (0 when missing) and the whole seconds since "lastSuccessfulProcessing"
// (-1 when missing or not a time).
std::pair<qint64, qint64> beaconOrderFigures(
    const std::optional<QVariantMap> &metrics, const QDateTime &now)
{
    if (!metrics) {
        return { 0, -1 };
    }
    const qint64 total = metrics->value(QStringLiteral("totalProcessedOrders")).toLongLong();
    const QVariant last = metrics->value(QStringLiteral("lastSuccessfulProcessing"));
    const QDateTime at = last.typeId() == QMetaType::QDateTime
        ? last.toDateTime()
        : QDateTime::fromString(last.toString(), Qt::ISODateWithMs);
    return { total, at.isValid() ? at.msecsTo(now) / 1000 : -1 };
}

} // namespace

HeartbeatBeacon::HeartbeatBeacon(
    Samplers samplers, std::shared_ptr<DiagStore> store, Options options)
    : m_samplers(std::move(samplers))
    , m_store(std::move(store))
    , m_options(std::move(options))
    , m_timers(m_options.timers ? m_options.timers : Timers::eventLoop())
{ }

HeartbeatBeacon::~HeartbeatBeacon() = default;

void HeartbeatBeacon::start()
{
    const QDateTime now = Clock::instance().now();
    m_startedAt = now;
    m_lifecycleChangedAt = now;
    if (FrameSource *source = m_options.lifecycleSource) {
        connect(source, &FrameSource::lifecycleChanged, this,
            [this](AppLifecycle state) { onLifecycleChanged(state); });
    }
    armTimer(m_options.normalPeriod);
}

void HeartbeatBeacon::armTimer(std::chrono::milliseconds period)
{
    m_timer.reset();
    const QPointer<HeartbeatBeacon> self(this);
    m_timer = m_timers->after(period, [self, period] {
        if (!self) {
            return;
        }
        // Periodic: the next turn is armed before this one runs (the beacon may re-arm it).
        self->armTimer(period);
        auto running = self->tick();
        Q_UNUSED(running);
    });
}

void HeartbeatBeacon::onLifecycleChanged(AppLifecycle state)
{
    if (state == m_lifecycle) {
        return;
    }
    m_lifecycle = state;
    m_lifecycleChangedAt = Clock::instance().now();
    if (state != AppLifecycle::resumed) {
        enterFastMode();
    }
}

void HeartbeatBeacon::onMemoryPressure()
{
    ++m_memoryPressure;
    enterFastMode();
}

bool HeartbeatBeacon::inFastMode() const
{
    return m_fastUntil && Clock::instance().now() < *m_fastUntil;
}

void HeartbeatBeacon::enterFastMode()
{
    const bool wasFast = inFastMode();
    m_fastUntil = Clock::instance().now().addMSecs(m_options.fastWindow.count());
    if (!wasFast) {
        armTimer(m_options.fastPeriod);
    }
}

DiagSnapshot HeartbeatBeacon::build() const
{
    const QDateTime now = Clock::instance().now();
    DiagSnapshot s;
    s.seq = m_built;
    s.uptimeS = beaconSecondsSince(m_startedAt, now);
    s.lifecycle = appLifecycleName(m_lifecycle);
    s.lifecycleS = beaconSecondsSince(m_lifecycleChangedAt, now);
    s.framesTotal = m_samplers.framesTotal ? m_samplers.framesTotal() : 0;
    s.frames = s.framesTotal - m_framesAtPrevious;
    const QDateTime lastFrame = m_samplers.lastFrameAt ? m_samplers.lastFrameAt() : QDateTime();
    s.lastFrameMs = lastFrame.isValid() ? lastFrame.msecsTo(now) : -1;
    const auto [orders, ordersLast] = beaconOrderFigures(
        m_samplers.orderMetrics ? m_samplers.orderMetrics() : std::nullopt, now);
    s.ordersTotal = orders;
    s.ordersLastS = ordersLast;
    s.rssMb = m_samplers.residentMemoryMb ? m_samplers.residentMemoryMb() : 0;
    const auto [images, imageBytes]
        = m_samplers.imageCache ? m_samplers.imageCache() : std::pair<qint64, qint64>(0, 0);
    s.imgCount = images;
    s.imgMb = imageBytes >> 20;
    s.cdEnabled = m_samplers.customerDisplayEnabled && m_samplers.customerDisplayEnabled();
    s.memPressureN = m_memoryPressure;
    const auto [unfocused, longest]
        = m_samplers.unfocused ? m_samplers.unfocused() : std::pair<qint64, qint64>(0, 0);
    s.unfocusN = unfocused;
    s.unfocusMaxMs = longest;
    return s;
}

QCoro::Task<void> HeartbeatBeacon::tick()
{
    // Held for the writes: after the first await nothing of the beacon is used.
    const std::shared_ptr<DiagStore> store = m_store;
    QString line;
    bool markOpen = false;
    try {
        if (m_fastUntil && !(Clock::instance().now() < *m_fastUntil)) {
            m_fastUntil.reset();
            armTimer(m_options.normalPeriod);
        }
        const DiagSnapshot snapshot = build();
        ++m_built;
        m_framesAtPrevious = snapshot.framesTotal;
        const bool suspicious = m_lifecycle != AppLifecycle::resumed
            || (snapshot.lastFrameMs >= 0 && snapshot.lastFrameMs > kBeaconStaleFrameMs)
            || snapshot.frames == 0;
        if (suspicious) {
            enterFastMode();
        }
        if (m_samplers.sink) {
            try {
                m_samplers.sink(snapshot);
            } catch (...) {
                // The callback's failure never costs the snapshot its place in the history.
            }
        }
        line = snapshot.toLine();
        markOpen = !m_sessionMarked;
        m_sessionMarked = true;
    } catch (...) {
        // A sampler that fails skips this beacon; the next one tries again.
        co_return;
    }
    if (!store) {
        co_return;
    }
    try {
        // One call, so that the line's place among the store's writes is taken now: a beacon
        // that comes while a slow disk is still opening the session writes after this one.
        if (markOpen) {
            co_await store->markSessionOpen(line);
        } else {
            co_await store->writeSnapshot(line);
        }
    } catch (...) {
        // The store's failure never disturbs the till; the next beacon writes again.
    }
}
