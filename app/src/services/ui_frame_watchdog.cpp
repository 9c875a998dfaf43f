#include "services/ui_frame_watchdog.h"

#include "services/diagnostics/frame_source.h"
#include "utils/clock.h"
#include "utils/log_categories.h"
#include "utils/logging.h"
#include "utils/timers.h"

namespace {

qint64 watchdogWholeSeconds(std::chrono::milliseconds duration)
{
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

} // namespace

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
