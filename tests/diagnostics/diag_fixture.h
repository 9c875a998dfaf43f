#pragma once

#include "config/preferences_store.h"
#include "services/diagnostics/frame_source.h"
#include "services/diagnostics/prefs_diag_store.h"
#include "utils/completion_signal.h"
#include "utils/logging.h"

#include <QCoroSignal>
#include <QStringList>

#include <memory>

namespace diag_test {

// Frames and lifecycle changes fed by the test; counts the frames asked for.
class HandFrameSource final : public FrameSource
{
public:
    void requestFrame() override { ++requested; }
    AppLifecycle lifecycle() const override { return state; }

    void frames(int count) { Q_EMIT framesRendered(count); }
    void become(AppLifecycle next)
    {
        state = next;
        Q_EMIT lifecycleChanged(next);
    }

    int requested = 0;
    AppLifecycle state = AppLifecycle::resumed;
};

// Preferences whose writes wait, while held, until the test releases them, as a disk that
// stalls would. Keeps the writes in the order they reached the store.
class HeldDiagPreferences final : public DiagPreferences
{
public:
    explicit HeldDiagPreferences(std::shared_ptr<MemoryPreferencesStore> store)
        : DiagPreferences(store)
        , memory(std::move(store))
    { }

    QCoro::Task<bool> write(QString key, QVariant value) override
    {
        const std::shared_ptr<CompletionSignal> gate = m_gate;
        ++started;
        if (gate && !gate->finished()) {
            co_await qCoro(gate.get(), &CompletionSignal::done);
        }
        const bool kept = co_await DiagPreferences::write(key, value);
        kept ? written.append(key + QLatin1Char('=') + utils::textForm(value))
             : written.append(key + QStringLiteral(" refused"));
        co_return kept;
    }

    void hold() { m_gate = std::make_shared<CompletionSignal>(); }
    void release()
    {
        if (m_gate) {
            m_gate->finish();
        }
    }

    std::shared_ptr<MemoryPreferencesStore> memory;
    int started = 0;
    QStringList written;

private:
    std::shared_ptr<CompletionSignal> m_gate;
};

} // namespace diag_test
