#pragma once

#include <QDateTime>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class PrefsDiagStore;

// One liveness sample of the heartbeat.
struct DiagSnapshot
{
};

// The periodic liveness beacon.
class HeartbeatBeacon
{
public:
    struct Samplers
    {
        std::function<qint64()> framesTotal;
        std::function<QDateTime()> lastFrameAt;
        std::function<std::optional<QVariantMap>()> orderMetrics;
        std::function<qint64()> residentMemoryMb;
        std::function<std::pair<qint64, qint64>()> imageCache; // entries, bytes
        std::function<std::pair<int, qint64>()> unfocused; // episodes, longest ms
        std::function<void()> pushChannelState;
        std::function<bool()> customerDisplayState;
        std::function<void(const DiagSnapshot &)> sink;
    };

    HeartbeatBeacon(Samplers samplers, std::shared_ptr<PrefsDiagStore> store)
        : m_samplers(std::move(samplers))
        , m_store(std::move(store))
    { }

    void start() { m_started = true; }
    bool started() const { return m_started; }
    const Samplers &samplers() const { return m_samplers; }

private:
    Samplers m_samplers;
    std::shared_ptr<PrefsDiagStore> m_store;
    bool m_started = false;
};
