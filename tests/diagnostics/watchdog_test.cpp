#include "services/ui_frame_watchdog.h"

#include "platform/crash_report_recorder.h"

#include "await.h"
#include "diag_fixture.h"
#include "hand_timers.h"
#include "manual_clock.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using platform::ReportLevel;

namespace {

struct SentReport
{
    ReportLevel level;
    QString text;
    bool operator==(const SentReport &) const = default;
};
void PrintTo(const SentReport &r, std::ostream *os)
{
    *os << platform::reportLevelName(r.level).toStdString() << ": " << r.text.toStdString();
}

// A watchdog started at second 0 on a hand clock, hand timers and a hand-fed frame source.
class WatchdogRig
{
public:
    WatchdogRig()
    {
        UiFrameWatchdog::Options options;
        options.timers = timers;
        options.source = &source;
        options.reporter = [this](const QString &text, ReportLevel level) {
            reports.push_back({ level, text });
        };
        options.breadcrumb = [this](const QString &text) { crumbs.append(text); };
        options.uiBlocked = 0ms; // the UI thread's own watch is tested on its own
        watchdog = std::make_unique<UiFrameWatchdog>(options);
        watchdog->start();
    }

    void at(qint64 second) { clock.set(start.addSecs(second)); }
    // The periodic probe, run by its own timer.
    void probeAt(qint64 second)
    {
        at(second);
        ASSERT_TRUE(timers->fire(30s)) << "the probe is always armed";
    }
    // The stall check of a forced frame, when one is pending.
    void checkAt(qint64 second)
    {
        at(second);
        timers->fire(10s);
    }
    void frameAt(qint64 second, int count = 1)
    {
        at(second);
        source.frames(count);
    }
    void stateAt(qint64 second, AppLifecycle state)
    {
        at(second);
        source.become(state);
    }

    testing_support::ManualClock clock;
    const QDateTime start = clock.now();
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    diag_test::HandFrameSource source;
    std::vector<SentReport> reports;
    QStringList crumbs;
    std::unique_ptr<UiFrameWatchdog> watchdog;
};

struct WatchdogCase
{
    const char *name;
    std::function<void(WatchdogRig &)> script;
    std::vector<SentReport> reports;
    int framesRequested = 0;
    QStringList crumbs {};
    std::optional<qint64> framesTotal {};
    std::optional<qint64> unfocusCount {};
    std::optional<qint64> longestUnfocusedMs {};
};
void PrintTo(const WatchdogCase &c, std::ostream *os)
{
    *os << c.name;
}

class WatchdogTable : public ::testing::TestWithParam<WatchdogCase>
{
};

TEST_P(WatchdogTable, ReportsWhatTheScriptCalledFor)
{
    const WatchdogCase &c = GetParam();
    WatchdogRig rig;
    c.script(rig);
    EXPECT_EQ(rig.reports, c.reports);
    EXPECT_EQ(rig.source.requested, c.framesRequested);
    EXPECT_EQ(rig.crumbs, c.crumbs);
    if (c.framesTotal) {
        EXPECT_EQ(rig.watchdog->framesTotal(), *c.framesTotal);
    }
    if (c.unfocusCount) {
        EXPECT_EQ(rig.watchdog->unfocusCount(), *c.unfocusCount);
    }
    if (c.longestUnfocusedMs) {
        EXPECT_EQ(rig.watchdog->longestUnfocusedMs(), *c.longestUnfocusedMs);
    }
}

const QString kStall40 = QStringLiteral(
    "[QLB-1179] no frame rendered within 10s of a forced schedule — UI pipeline stalled (last "
    "frame: 40s ago, isolate alive)");

INSTANTIATE_TEST_SUITE_P(Table, WatchdogTable,
    ::testing::Values(WatchdogCase { "frames flowing",
                          [](WatchdogRig &r) {
                              for (int s = 10; s <= 120; s += 10) {
                                  r.frameAt(s);
                                  if (s % 30 == 0) {
                                      r.probeAt(s);
                                  }
                              }
                          },
                          {}, 0, {}, 12 },
        WatchdogCase { "a forced frame that arrives in time",
            [](WatchdogRig &r) {
                r.probeAt(30);
                r.frameAt(38);
                r.checkAt(40);
            },
            {}, 1 },
        WatchdogCase { "no frame at all: one stall, reported once, then the recovery",
            [](WatchdogRig &r) {
                r.probeAt(30);
                r.checkAt(40);
                r.probeAt(60);
                r.checkAt(70);
                r.frameAt(75);
                r.probeAt(90);
            },
            { { ReportLevel::Error, kStall40 },
                { ReportLevel::Info,
                    QStringLiteral("[QLB-1179] frame pipeline recovered after 35s stall") } },
            2 },
        WatchdogCase { "paused: only the skipped probes are traced",
            [](WatchdogRig &r) {
                r.stateAt(1, AppLifecycle::paused);
                for (int s = 30; s <= 300; s += 30) {
                    r.probeAt(s);
                }
            },
            {}, 0, QStringList(10, QStringLiteral("probe skipped: lifecycle=paused")) },
        WatchdogCase { "hidden: only the skipped probes are traced",
            [](WatchdogRig &r) {
                r.stateAt(1, AppLifecycle::hidden);
                r.probeAt(120);
                r.probeAt(240);
            },
            {}, 0, QStringList(2, QStringLiteral("probe skipped: lifecycle=hidden")) },
        WatchdogCase { "inactive past the threshold: one warning, then the end of the episode",
            [](WatchdogRig &r) {
                r.stateAt(0, AppLifecycle::inactive);
                r.frameAt(50);
                r.probeAt(59);
                r.frameAt(60);
                r.probeAt(61);
                r.probeAt(70);
                r.stateAt(75, AppLifecycle::resumed);
            },
            { { ReportLevel::Warning,
                  QStringLiteral("[QLB-1179] staff window unfocused 61s while frames still "
                                 "rendering — window focus lost, cause unknown; this is NOT "
                                 "evidence the screen is blank (frames=2, isolate alive)") },
                { ReportLevel::Info,
                    QStringLiteral("[QLB-1179] staff window inactive episode ended after 75s "
                                   "(now resumed)") } },
            0, {}, 2, 1, 75000 },
        WatchdogCase { "two short episodes: counted, the longest kept, nothing reported",
            [](WatchdogRig &r) {
                r.stateAt(10, AppLifecycle::inactive);
                r.stateAt(15, AppLifecycle::resumed);
                r.stateAt(20, AppLifecycle::inactive);
                r.stateAt(23, AppLifecycle::resumed);
                r.frameAt(25);
                r.probeAt(30);
            },
            {}, 0, {}, 1, 2, 5000 },
        WatchdogCase { "a running episode counts as the longest while it lasts",
            [](WatchdogRig &r) {
                r.stateAt(10, AppLifecycle::inactive);
                r.stateAt(12, AppLifecycle::resumed);
                r.stateAt(20, AppLifecycle::inactive);
                r.at(27);
            },
            {}, 0, {}, 0, 2, 7000 },
        WatchdogCase { "a batch of three frames",
            [](WatchdogRig &r) {
                r.frameAt(5, 3);
                r.frameAt(6, 0);
            },
            {}, 0, {}, 3 }),
    testing_support::rowName);

TEST(WatchdogReports, GoToTheCrashReportServiceTaggedAsTheWatchdogsWhateverTheLoggingSwitch)
{
    platform::RecordingCrashReportClient recorder;
    platform::CrashReportClient::install(&recorder);
    UiFrameWatchdog::reportToCrashService(QStringLiteral("[QLB-1179] x"), ReportLevel::Warning);
    UiFrameWatchdog::leaveBreadcrumb(QStringLiteral("probe skipped: lifecycle=paused"));
    UiFrameWatchdog::reportToCrashService(QStringLiteral("[QLB-1179] y"), ReportLevel::Error);
    platform::CrashReportClient::install(nullptr);

    ASSERT_EQ(recorder.events().size(), 2);
    const platform::ReportEvent &first = recorder.events().first();
    EXPECT_EQ(first.message, QStringLiteral("[QLB-1179] x"));
    EXPECT_EQ(first.level, ReportLevel::Warning);
    EXPECT_EQ(first.tags.value(QStringLiteral("component")), QStringLiteral("ui_watchdog"));
    EXPECT_EQ(recorder.events().last().level, ReportLevel::Error);
    // The trail entry travels with the next report.
    const auto &crumbs = recorder.events().last().breadcrumbs;
    ASSERT_FALSE(crumbs.isEmpty());
    EXPECT_EQ(crumbs.last().message, QStringLiteral("probe skipped: lifecycle=paused"));
    EXPECT_EQ(crumbs.last().category, QStringLiteral("ui_watchdog"));
    EXPECT_EQ(crumbs.last().timestamp.timeSpec(), Qt::UTC);
}

// The UI thread blocked (as by a long synchronous call in a tap's handler): the block is noticed
// from another thread while it lasts, and reported once the UI thread runs again, each time with
// the last tap and the screen it was on.
TEST(UiThreadWatchTest, ABlockedUiThreadIsNoticedWhileItLastsAndReportedAfter)
{
    std::mutex mutex;
    QStringList notices;
    std::vector<SentReport> reports;
    UiFrameWatchdog::Options options;
    options.timers = std::make_shared<testing_support::HandTimers>(); // the frame probe stays still
    options.uiBlocked = 1000ms;
    options.uiTick = 20ms;
    options.reporter = [&](const QString &text, ReportLevel level) {
        reports.push_back({ level, text });
    };
    options.blockedNotice = [&](const QString &text) {
        const std::lock_guard<std::mutex> lock(mutex);
        notices << text;
    };
    const auto noticed = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return notices;
    };
    UiFrameWatchdog watchdog(options);
    watchdog.start();
    QObject page;
    page.setObjectName(QStringLiteral("orderHubPage"));
    QObject button(&page);
    button.setObjectName(QStringLiteral("completeAllButton"));
    testing_support::spin(100ms);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &release);

    std::this_thread::sleep_for(2500ms); // the UI thread is blocked

    ASSERT_EQ(noticed().size(), 1) << "seen while the UI thread was still blocked";
    EXPECT_TRUE(noticed()[0].startsWith(QStringLiteral("[QLB-1179] UI thread blocked for ")))
        << noticed()[0].toStdString();
    EXPECT_TRUE(noticed()[0].contains(QStringLiteral("last action: release on completeAllButton")))
        << noticed()[0].toStdString();
    EXPECT_TRUE(noticed()[0].contains(QStringLiteral("screen: orderHubPage")))
        << noticed()[0].toStdString();
    EXPECT_TRUE(reports.empty());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !reports.empty(); }));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, ReportLevel::Error);
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("[QLB-1179] UI thread was blocked for ")))
        << reports[0].text.toStdString();
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("threshold 1.0s")))
        << reports[0].text.toStdString();
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("release on completeAllButton")))
        << reports[0].text.toStdString();
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("screen: orderHubPage")))
        << reports[0].text.toStdString();

    testing_support::spin(300ms); // running freely again: nothing more
    EXPECT_EQ(noticed().size(), 1);
    EXPECT_EQ(reports.size(), 1u);
}

// A UI thread that never runs again cannot send its own report: the watching thread keeps a note
// of the block while it lasts, and the next start sends it. A block the UI thread recovers from
// is reported by the UI thread alone, and leaves no note behind.
class UiThreadStallNoteTest : public testing_support::TempDirTest
{
protected:
    UiFrameWatchdog::Options options()
    {
        UiFrameWatchdog::Options o;
        o.timers = timers; // the frame probe stays still
        o.uiBlocked = 1000ms;
        o.uiTick = 20ms;
        o.reporter = [this](const QString &text, ReportLevel level) {
            reports.push_back({ level, text });
        };
        o.blockedNotice = [](const QString &) {};
        o.stallNotePath = tempPath(QStringLiteral("ui_stall.txt"));
        return o;
    }

    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    std::vector<SentReport> reports;
};

TEST_F(UiThreadStallNoteTest, AFreezeThatNeverEndsIsSentByTheNextStart)
{
    const QString note = tempPath(QStringLiteral("ui_stall.txt"));
    {
        UiFrameWatchdog recovering(options());
        recovering.start();
        testing_support::spin(100ms);
        std::this_thread::sleep_for(1500ms); // blocked, then running again
        ASSERT_TRUE(testing_support::waitUntil([&] { return !reports.empty(); }));
        EXPECT_FALSE(QFile::exists(note)) << "reported by the UI thread: no note is left";
    }
    reports.clear();

    auto frozen = std::make_unique<UiFrameWatchdog>(options());
    frozen->start();
    testing_support::spin(100ms);
    std::this_thread::sleep_for(2500ms); // blocked, and the session ends before it runs again
    EXPECT_TRUE(QFile::exists(note)) << "written while the UI thread is still blocked";
    frozen.reset();
    EXPECT_TRUE(reports.empty());

    UiFrameWatchdog next(options());
    next.start();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, ReportLevel::Error);
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("[QLB-1179] UI thread blocked for ")))
        << reports[0].text.toStdString();
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("when the session ended")))
        << reports[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(note)) << "sent once";
}

} // namespace
