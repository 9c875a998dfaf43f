#pragma once

#include "services/diagnostics/frame_source.h"

#include "platform/crash_report.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class Timers;

// How the watchdog waits, what it watches and where its reports go.
struct UiFrameWatchdogOptions
{
    // The probe period, and the frame age that makes the probe ask for a frame.
    std::chrono::milliseconds stallThreshold { 30'000 };
    std::chrono::milliseconds forcedFrameWait { 10'000 };
    std::chrono::milliseconds inactiveThreshold { 60'000 };
    // A frozen UI thread cannot run the probe above: a thread of its own watches a tick that the
    // UI thread gives every `uiTick`. A block of `uiBlocked` without one is noted at once (on the
    // watching thread, to `blockedNotice`) and sent from the watching thread (to
    // `blockedSender`), with the last action staff took. When that send fails, the UI thread
    // reports the block once it runs again. Zero turns the watch off.
    std::chrono::milliseconds uiBlocked { 5'000 };
    std::chrono::milliseconds uiTick { 250 };
    // Event-loop timers when none.
    std::shared_ptr<Timers> timers;
    // The frames and lifecycle to watch, and where forced frames are asked for.
    QPointer<FrameSource> source;
    // reportToCrashService and leaveBreadcrumb when none.
    std::function<void(const QString &message, platform::ReportLevel level)> reporter;
    std::function<void(const QString &message)> breadcrumb;
    // Called on the watching thread while the UI thread is blocked; a warning in the log when
    // none.
    std::function<void(const QString &message)> blockedNotice;
    // Called on the watching thread once a block passes `uiBlocked`, to send its report without
    // the UI thread; true when the service took it. sendFromWatchingThread when none.
    std::function<bool(const QString &message)> blockedSender;
    // Where the watching thread keeps a note of a block whose report is not sent yet (its length
    // so far and the last action), so that a UI thread that never runs again is still reported:
    // the next start sends the note it finds. Removed once the report is sent. None: no note.
    QString stallNotePath;
};

class UiThreadWatch;

// Watches the UI's frames and the staff window's focus so that a screen that stops updating, or
// a window that sits without focus, leaves a precise trace at the crash-report service. Every
// probe period it checks the last frame; after a period without one it asks for a frame and
// reports a stall when none comes within the forced-frame wait, and the recovery when frames
// return. An inactive episode that lasts the inactive threshold is reported once, and its end.
// A UI thread blocked past `uiBlocked` is seen from another thread and reported from there, once,
// with what staff did last (the input event, the control and the screen it was on).
// Its reports are always sent, whatever the terminal's logging switch. Lives for the process.
class UiFrameWatchdog : public QObject
{
public:
    using Options = UiFrameWatchdogOptions;

    explicit UiFrameWatchdog(Options options = {});
    ~UiFrameWatchdog() override;

    // Listens to the source, notes now as the last frame and the lifecycle's start, and arms the
    // periodic probe.
    void start();
    // One check.
    void probe();
    // A batch of rendered frames (at least one counts).
    void onFrameTimings(int count);
    void onFrameRendered();
    void onLifecycleChanged(AppLifecycle state);

    qint64 framesTotal() const { return m_framesTotal; }
    // Invalid before start.
    QDateTime lastFrameAt() const { return m_lastFrameAt; }
    qint64 unfocusCount() const { return m_unfocusCount; }
    // The longest finished inactive episode, or the running one when it is longer.
    qint64 longestUnfocusedMs() const;

    // The crash-report reporter: a console line and a message event at the level, tagged
    // "component" = "ui_watchdog".
    static void reportToCrashService(const QString &message, platform::ReportLevel level);
    // "[UiWatchdog] " and the message on the console, and a breadcrumb of category
    // "ui_watchdog".
    static void leaveBreadcrumb(const QString &message);
    // The watching thread's sender: the crash-report client's sendMessageNow, at the error level
    // and tagged as reportToCrashService tags. Safe from any thread.
    static bool sendFromWatchingThread(const QString &message);

private:
    void armProbe();
    void stallCheck();
    void reportProlongedInactivity();
    void report(const QString &message, platform::ReportLevel level) const;
    void reportBlockEnded(qint64 blockedMs);
    // The note a session that ended while its UI thread was blocked left behind, sent and removed.
    void reportStallNote();

    Options m_options;
    std::unique_ptr<UiThreadWatch> m_uiWatch;
    std::shared_ptr<Timers> m_timers;
    std::shared_ptr<void> m_probeTimer;
    std::shared_ptr<void> m_forcedFrameTimer;
    QDateTime m_lastFrameAt;
    QDateTime m_stalledSince;
    QDateTime m_lifecycleChangedAt;
    bool m_inactiveReported = false;
    qint64 m_framesTotal = 0;
    qint64 m_unfocusCount = 0;
    qint64 m_longestUnfocusedMs = 0;
    AppLifecycle m_lifecycle = AppLifecycle::resumed;
};
