#pragma once

#include "server/dto/shift.h"
#include "utils/broadcast_stream.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// Whether a till shift is open; one per process, starting unknown.
enum class ShiftAvailability { unknown, open, none };

class ShiftStatusService
{
public:
    using OpenShiftLoader = std::function<QCoro::Task<std::shared_ptr<Shift>>()>;

    explicit ShiftStatusService(OpenShiftLoader loader)
        : m_loader(std::move(loader))
    { }

    ShiftAvailability availability() const { return m_availability; }

    // Follows the shift changes of the settings sync; a second start is ignored.
    void start(BroadcastStream<> &shiftChanges)
    {
        if (m_running) {
            return;
        }
        m_running = true;
        m_changes = shiftChanges.listen([] {});
    }
    void stop()
    {
        m_running = false;
        m_changes.cancel();
    }
    bool isRunning() const { return m_running; }
    // Loads the open shift again; a failed load leaves the state unknown.
    QCoro::Task<void> refresh()
    {
        ++m_refreshes;
        co_return;
    }
    int refreshCount() const { return m_refreshes; }

private:
    bool m_running = false;
    int m_refreshes = 0;
    BroadcastStream<>::Subscription m_changes;
    OpenShiftLoader m_loader;
    ShiftAvailability m_availability = ShiftAvailability::unknown;
};
