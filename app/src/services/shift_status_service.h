#pragma once

#include "server/dto/shift.h"
#include "utils/broadcast_stream.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class ShiftService;

// Whether a till shift is open: unknown until a load has succeeded.
enum class ShiftAvailability { unknown, open, none };

// The open-shift answer. Two statuses are equal when their availability and their shift's id
// are (no shift on either side counts as the same id).
class ShiftStatus
{
public:
    ShiftAvailability availability = ShiftAvailability::unknown;
    std::optional<Shift> shift; // set only when open

    static ShiftStatus unknownStatus() { return {}; }
    static ShiftStatus noneStatus() { return { ShiftAvailability::none, std::nullopt }; }
    static ShiftStatus openStatus(Shift shift)
    {
        return { ShiftAvailability::open, std::move(shift) };
    }

    friend bool operator==(const ShiftStatus &a, const ShiftStatus &b);
};

size_t qHash(const ShiftStatus &status, size_t seed = 0);

struct ShiftStatusOptions
{
    std::chrono::milliseconds refreshPeriod = std::chrono::seconds(60);
};

// The process-wide open-shift state that the header, the open-shift guard and the reads screen
// watch. Loads at most once at a time; a shift opened or closed here wins over a load that was
// already under way. UI thread only.
class ShiftStatusService : public QObject
{
    Q_OBJECT

public:
    using OpenShiftLoader = std::function<QCoro::Task<std::optional<Shift>>()>;

    explicit ShiftStatusService(OpenShiftLoader loader, ShiftStatusOptions options = {});
    ~ShiftStatusService() override;

    // A loader asking a fresh ShiftService from `lookup` for every load, kept alive until the load
    // ends.
    static OpenShiftLoader openShiftLoader(std::function<std::shared_ptr<ShiftService>()> lookup);

    const ShiftStatus &status() const { return m_status; }
    ShiftAvailability availability() const { return m_status.availability; }

    // Refreshes every period and on every event of the stream, and once now. A second start
    // before stop does nothing.
    void start(BroadcastStream<> &shiftChanges);
    void stop();
    bool isStarted() const { return m_timer != nullptr; }

    // Loads now, or joins the load under way. A failed load answers the unknown status and keeps
    // the last known one; it never throws.
    QCoro::Task<ShiftStatus> refresh();

    // A shift was opened or closed on this terminal: the status changes at once and a load that
    // started before keeps its answer to itself.
    void markOpened(Shift shift);
    void markClosed();

Q_SIGNALS:
    // Only when the status changed (see ShiftStatus equality).
    void statusChanged(const ShiftStatus &status);

private:
    struct Load;
    QCoro::Task<void> runLoad(std::shared_ptr<Load> load);
    void setStatus(ShiftStatus status);

    OpenShiftLoader m_loader;
    ShiftStatusOptions m_options;
    ShiftStatus m_status;
    std::unique_ptr<QTimer> m_timer;
    BroadcastStream<>::Subscription m_changes;
    std::shared_ptr<Load> m_inFlight;
    quint64 m_generation = 0;
};
