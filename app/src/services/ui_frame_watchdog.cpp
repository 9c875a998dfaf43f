#include "services/ui_frame_watchdog.h"

#include "services/diagnostics/frame_source.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/logging.h"
#include "utils/timers.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSaveFile>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

qint64 watchdogWholeSeconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

using SteadyClock = std::chrono::steady_clock;

// How long the watching thread waits for the service to take a block's report; it watches
// nothing meanwhile.
constexpr std::chrono::milliseconds kWatchingThreadSendTimeout { 10'000 };

// Milliseconds as seconds with one decimal ("1.5").
QString secondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        SteadyClock::now().time_since_epoch())
        .count();
}

// A block's report: what is known of it, the limit and the last action.
QString blockMessage(const QString &what, qint64 thresholdMs, const QString &action)
{
    return QStringLiteral("[QLB-1179] UI thread %1 (threshold %2s; %3)")
        .arg(what, secondsText(thresholdMs), action);
}

const char *inputEventName(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
        return "press";
    case QEvent::MouseButtonRelease:
        return "release";
    case QEvent::TouchBegin:
        return "touch";
    case QEvent::TouchEnd:
        return "touch end";
    case QEvent::KeyPress:
        return "key";
    default:
        return nullptr;
    }
}

QString objectLabel(const QObject *object)
{
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

// The screen an object sits on: the nearest ancestor named as a page, screen or dialog.
QString screenOf(const QObject *object)
{
    for (const QObject *at = object; at; at = at->parent()) {
        const QString name = at->objectName();
        if (name.endsWith(QLatin1String("Page")) || name.endsWith(QLatin1String("Screen"))
            || name.endsWith(QLatin1String("Dialog"))) {
            return name;
        }
    }
    return QStringLiteral("unknown");
}

} // namespace

// The UI thread's tick and the thread that watches it. The tick and the note of the last input
// are written on the UI thread and read on the watching thread. A block is reported once: from
// the watching thread while it lasts, or, when that send fails, by the UI thread after.
class UiThreadWatch final : public QObject
{
public:
    struct Hooks
    {
        // On the watching thread.
        std::function<void(const QString &)> notice;
        std::function<bool(const QString &)> send;
        // On the UI thread, once a block is over: it still wants its report, or it was sent.
        std::function<void(qint64 blockedMs)> report;
        std::function<void(qint64 blockedMs)> alreadySent;
    };

    UiThreadWatch(std::chrono::milliseconds blocked, std::chrono::milliseconds tick, Hooks hooks,
        QString notePath)
        : m_blocked(blocked)
        , m_hooks(std::move(hooks))
        , m_notePath(std::move(notePath))
    {
        m_lastTick = steadyMs();
        m_tick.setInterval(tick);
        m_tick.setTimerType(Qt::PreciseTimer);
        connect(&m_tick, &QTimer::timeout, this, [this] { ticked(); });
        if (QCoreApplication *application = QCoreApplication::instance()) {
            application->installEventFilter(this);
        }
        m_tick.start();
        m_thread = std::thread([this] { watch(); });
    }
    ~UiThreadWatch() override
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
        if (QCoreApplication *application = QCoreApplication::instance()) {
            application->removeEventFilter(this);
        }
    }

    // What staff did last, as a report says it.
    QString lastAction() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_action.isEmpty()) {
            return QStringLiteral("last action: none");
        }
        return QStringLiteral("last action: %1, %2s before; screen: %3")
            .arg(m_action)
            .arg((steadyMs() - m_actionAt) / 1000)
            .arg(m_screen);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (const char *name = inputEventName(event->type())) {
            QString action
                = QStringLiteral("%1 on %2").arg(QLatin1String(name), objectLabel(watched));
            QString screen = screenOf(watched);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_action = std::move(action);
            m_screen = std::move(screen);
            m_actionAt = steadyMs();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Where the report of the block under way stands.
    enum class BlockReport { none, sending, sent, unsent };

    // On the UI thread, at each tick.
    void ticked()
    {
        const qint64 now = steadyMs();
        const qint64 gap = now - m_lastTick.exchange(now);
        if (gap < m_blocked.count()) {
            return;
        }
        BlockReport was = BlockReport::none;
        {
            const std::lock_guard<std::mutex> lock(m_reportMutex);
            was = std::exchange(m_report, BlockReport::none);
            if (was == BlockReport::sending) {
                // The watching thread settles it: reported by its send, or handed back.
                m_report = BlockReport::sending;
                m_resumedAfter = gap;
                return;
            }
            if (was == BlockReport::unsent && !m_notePath.isEmpty()) {
                // Reported by the UI thread now: the note is not needed any more.
                QFile::remove(m_notePath);
            }
        }
        if (was == BlockReport::sent) {
            m_hooks.alreadySent(gap);
        } else {
            m_hooks.report(gap);
        }
    }

    void watch()
    {
        const auto every = std::max(std::chrono::milliseconds(10), m_blocked / 4);
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_wake.wait_for(lock, every, [this] { return m_stopping; })) {
            const qint64 lastTick = m_lastTick.load();
            const qint64 waited = steadyMs() - lastTick;
            if (waited < m_blocked.count()) {
                continue;
            }
            lock.unlock();
            look(lastTick, waited);
            lock.lock();
        }
    }

    // A block past its limit, seen from the watching thread: noted and sent at the first look,
    // the note kept up to date at later looks while the report is not sent.
    void look(qint64 lastTick, qint64 waited)
    {
        const QString action = lastAction();
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(m_reportMutex);
            // A tick came meanwhile: the UI thread runs again and reports the block itself.
            if (m_lastTick.load() != lastTick || m_report == BlockReport::sent) {
                return;
            }
            first = m_report == BlockReport::none;
            if (first) {
                m_report = BlockReport::sending;
            }
            // Written before the send too: the session may end while it is under way.
            writeNote(waited, action);
        }
        if (!first) {
            return;
        }
        const QString message
            = blockMessage(QStringLiteral("blocked for %1s and counting").arg(secondsText(waited)),
                m_blocked.count(), action);
        if (m_hooks.notice) {
            m_hooks.notice(message);
        } else {
            qCWarning(lcDiag).noquote() << message;
        }
        bool sent = false;
        try {
            sent = m_hooks.send && m_hooks.send(message);
        } catch (...) {
            // Not sent: the note and the UI thread's own report remain.
        }
        std::optional<qint64> resumedAfter;
        {
            const std::lock_guard<std::mutex> lock(m_reportMutex);
            resumedAfter = std::exchange(m_resumedAfter, std::nullopt);
            if (sent || resumedAfter) {
                if (!m_notePath.isEmpty()) {
                    QFile::remove(m_notePath);
                }
            }
            if (resumedAfter) {
                m_report = BlockReport::none;
            } else {
                m_report = sent ? BlockReport::sent : BlockReport::unsent;
            }
        }
        if (!sent && resumedAfter) {
            // The UI thread ran again while the send was under way and left the report to it.
            QMetaObject::invokeMethod(
                this, [this, gap = *resumedAfter] { m_hooks.report(gap); }, Qt::QueuedConnection);
        }
    }

    // The note of the block under way, its length brought up to date at each look. Called with
    // the report's lock held.
    void writeNote(qint64 waited, const QString &action)
    {
        if (m_notePath.isEmpty()) {
            return;
        }
        const QString note = blockMessage(
            QStringLiteral("blocked for %1s when the session ended").arg(secondsText(waited)),
            m_blocked.count(), action);
        QSaveFile file(m_notePath);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(note.toUtf8());
            file.commit();
        }
    }

    const std::chrono::milliseconds m_blocked;
    const Hooks m_hooks;
    const QString m_notePath;
    // The block's report state, its note and the tick that ends it never overlap.
    std::mutex m_reportMutex;
    BlockReport m_report = BlockReport::none;
    // The block's length as the UI thread saw it, when it ran again during the send.
    std::optional<qint64> m_resumedAfter;
    QTimer m_tick;
    std::atomic<qint64> m_lastTick { 0 };
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    QString m_action;
    QString m_screen;
    qint64 m_actionAt = 0;
    std::thread m_thread;
};

UiFrameWatchdog::UiFrameWatchdog(Options options)
    : m_options(std::move(options))
    , m_timers(m_options.timers ? m_options.timers : Timers::eventLoop())
{ }

UiFrameWatchdog::~UiFrameWatchdog() = default;

void UiFrameWatchdog::start()
{
    if (FrameSource *source = m_options.source) {
        connect(source, &FrameSource::framesRendered, this,
            [this](int count) { onFrameTimings(count); });
        connect(source, &FrameSource::lifecycleChanged, this,
            [this](AppLifecycle state) { onLifecycleChanged(state); });
    }
    const QDateTime now = Clock::instance().now();
    m_lastFrameAt = now;
    m_lifecycleChangedAt = now;
    armProbe();
    reportStallNote();
    if (m_options.uiBlocked.count() > 0 && !m_uiWatch) {
        UiThreadWatch::Hooks hooks;
        hooks.notice = m_options.blockedNotice;
        hooks.send = m_options.blockedSender ? m_options.blockedSender : &sendFromWatchingThread;
        hooks.report = [this](qint64 blockedMs) {
            report(blockMessage(QStringLiteral("was blocked for %1s").arg(secondsText(blockedMs)),
                       m_options.uiBlocked.count(), m_uiWatch->lastAction()),
                platform::ReportLevel::Error);
        };
        hooks.alreadySent = [this](qint64 blockedMs) { reportBlockEnded(blockedMs); };
        m_uiWatch = std::make_unique<UiThreadWatch>(
            m_options.uiBlocked, m_options.uiTick, std::move(hooks), m_options.stallNotePath);
    }
}

void UiFrameWatchdog::reportBlockEnded(qint64 blockedMs)
{
    // Its report left while it lasted: the trail says how long it was in the end.
    const QString message
        = QStringLiteral("UI thread ran again after %1s blocked").arg(secondsText(blockedMs));
    if (m_options.breadcrumb) {
        m_options.breadcrumb(message);
    } else {
        leaveBreadcrumb(message);
    }
}

void UiFrameWatchdog::reportStallNote()
{
    if (m_options.stallNotePath.isEmpty()) {
        return;
    }
    QFile file(m_options.stallNotePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // A small file of our own; a longer one is not ours to send whole.
    const QString note = QString::fromUtf8(file.read(4096)).trimmed();
    file.close();
    QFile::remove(m_options.stallNotePath);
    if (!note.isEmpty()) {
        report(note, platform::ReportLevel::Error);
    }
}

void UiFrameWatchdog::armProbe()
{
    const QPointer<UiFrameWatchdog> self(this);
    m_probeTimer = m_timers->after(m_options.stallThreshold, [self] {
        if (self) {
            self->armProbe();
            self->probe();
        }
    });
}

void UiFrameWatchdog::probe()
{
    if (m_lifecycle == AppLifecycle::paused || m_lifecycle == AppLifecycle::hidden
        || m_lifecycle == AppLifecycle::detached) {
        const QString message
            = QStringLiteral("probe skipped: lifecycle=") + appLifecycleName(m_lifecycle);
        if (m_options.breadcrumb) {
            m_options.breadcrumb(message);
        } else {
            leaveBreadcrumb(message);
        }
        return;
    }
    if (m_lifecycle == AppLifecycle::inactive) {
        reportProlongedInactivity();
    }
    const QDateTime now = Clock::instance().now();
    if (m_lastFrameAt.isValid() && m_lastFrameAt.msecsTo(now) < m_options.stallThreshold.count()) {
        return;
    }
    if (FrameSource *source = m_options.source) {
        source->requestFrame();
    }
    m_forcedFrameTimer.reset();
    const QPointer<UiFrameWatchdog> self(this);
    m_forcedFrameTimer = m_timers->after(m_options.forcedFrameWait, [self] {
        if (self) {
            self->m_forcedFrameTimer.reset();
            self->stallCheck();
        }
    });
}

void UiFrameWatchdog::stallCheck()
{
    const QDateTime now = Clock::instance().now();
    if (m_lastFrameAt.isValid() && m_lastFrameAt.msecsTo(now) < m_options.forcedFrameWait.count()) {
        return;
    }
    if (m_stalledSince.isValid()) {
        return;
    }
    m_stalledSince = now;
    const QString lastFrame = m_lastFrameAt.isValid()
        ? QString::number(m_lastFrameAt.msecsTo(now) / 1000) + QStringLiteral("s ago")
        : QStringLiteral("never");
    report(QStringLiteral("[QLB-1179] no frame rendered within %1s of a forced schedule — UI "
                          "pipeline stalled (last frame: %2, isolate alive)")
               .arg(watchdogWholeSeconds(m_options.forcedFrameWait))
               .arg(lastFrame),
        platform::ReportLevel::Error);
}

void UiFrameWatchdog::reportProlongedInactivity()
{
    if (m_inactiveReported) {
        return;
    }
    const qint64 seconds = m_lifecycleChangedAt.isValid()
        ? m_lifecycleChangedAt.msecsTo(Clock::instance().now()) / 1000
        : 0;
    if (seconds < watchdogWholeSeconds(m_options.inactiveThreshold)) {
        return;
    }
    m_inactiveReported = true;
    report(QStringLiteral("[QLB-1179] staff window unfocused %1s while frames still rendering — "
                          "window focus lost, cause unknown; this is NOT evidence the screen is "
                          "blank (frames=%2, isolate alive)")
               .arg(seconds)
               .arg(m_framesTotal),
        platform::ReportLevel::Warning);
}

void UiFrameWatchdog::onFrameTimings(int count)
{
    if (count <= 0) {
        return;
    }
    // The frame handler counts the last one.
    m_framesTotal += count - 1;
    onFrameRendered();
}

void UiFrameWatchdog::onFrameRendered()
{
    const QDateTime now = Clock::instance().now();
    ++m_framesTotal;
    m_lastFrameAt = now;
    m_forcedFrameTimer.reset();
    if (m_stalledSince.isValid()) {
        const qint64 seconds = m_stalledSince.msecsTo(now) / 1000;
        m_stalledSince = QDateTime();
        report(QStringLiteral("[QLB-1179] frame pipeline recovered after %1s stall").arg(seconds),
            platform::ReportLevel::Info);
    }
}

void UiFrameWatchdog::onLifecycleChanged(AppLifecycle state)
{
    if (state == m_lifecycle) {
        return;
    }
    const AppLifecycle previous = m_lifecycle;
    const QDateTime previousSince = m_lifecycleChangedAt;
    const QDateTime now = Clock::instance().now();
    m_lifecycle = state;
    m_lifecycleChangedAt = now;
    if (previous == AppLifecycle::inactive) {
        const qint64 lasted = previousSince.isValid() ? previousSince.msecsTo(now) : 0;
        m_longestUnfocusedMs = std::max(m_longestUnfocusedMs, lasted);
        if (m_inactiveReported) {
            m_inactiveReported = false;
            report(QStringLiteral("[QLB-1179] staff window inactive episode ended after %1s (now "
                                  "%2)")
                       .arg(lasted / 1000)
                       .arg(appLifecycleName(state)),
                platform::ReportLevel::Info);
        }
    }
    if (state == AppLifecycle::inactive) {
        ++m_unfocusCount;
    } else {
        m_inactiveReported = false;
    }
}

qint64 UiFrameWatchdog::longestUnfocusedMs() const
{
    if (m_lifecycle != AppLifecycle::inactive || !m_lifecycleChangedAt.isValid()) {
        return m_longestUnfocusedMs;
    }
    return std::max(m_longestUnfocusedMs, m_lifecycleChangedAt.msecsTo(Clock::instance().now()));
}

void UiFrameWatchdog::report(const QString &message, platform::ReportLevel level) const
{
    if (m_options.reporter) {
        m_options.reporter(message, level);
    } else {
        reportToCrashService(message, level);
    }
}

void UiFrameWatchdog::reportToCrashService(const QString &message, platform::ReportLevel level)
{
    if (level == platform::ReportLevel::Info || level == platform::ReportLevel::Debug) {
        qCInfo(lcDiag).noquote() << message;
    } else {
        qCWarning(lcDiag).noquote() << message;
    }
    platform::ReportScope scope;
    scope.tags.insert(QStringLiteral("component"), QStringLiteral("ui_watchdog"));
    utils::reportMessage(message, level, std::move(scope));
}

bool UiFrameWatchdog::sendFromWatchingThread(const QString &message)
{
    platform::ReportScope scope;
    scope.tags.insert(QStringLiteral("component"), QStringLiteral("ui_watchdog"));
    try {
        return platform::CrashReportClient::instance().sendMessageNow(
            message, platform::ReportLevel::Error, std::move(scope), kWatchingThreadSendTimeout);
    } catch (...) {
        return false;
    }
}

void UiFrameWatchdog::leaveBreadcrumb(const QString &message)
{
    qCInfo(lcUiWatchdog).noquote() << message;
    platform::Breadcrumb crumb;
    crumb.timestamp = Clock::instance().now().toUTC();
    crumb.message = message;
    crumb.category = QStringLiteral("ui_watchdog");
    crumb.level = platform::ReportLevel::Info;
    utils::addReportBreadcrumb(std::move(crumb));
}
