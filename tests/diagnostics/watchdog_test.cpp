/*
 * Drives UiFrameWatchdog in two ways. The table rows are stepped by hand: a script moves the
 * clock, fires the timers, feeds frames and lifecycle states, and the collected reports, crumbs
 * and counters are compared with the row. The block tests run in real time: the test's own thread
 * plays the UI thread, spins so that the watchdog's ticks run, then sleeps past the 1 s threshold
 * while another thread watches. Whatever is checked about a running block has to be read before
 * the next spin, because spinning is what ends the block.
 */
#include "services/ui_frame_watchdog.h"

#include "platform/crash_report_envelope_client.h"
#include "platform/crash_report_recorder.h"

#include "../reporting/envelope_listener.h"

#include "await.h"
#include "diag_fixture.h"
#include "hand_timers.h"
#include "manual_clock.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using platform::ReportLevel;

namespace {

// Equality covers both fields, so a table row fixes the severity as well as the exact text, and
// two vectors of these compare element by element, in order.
struct SentReport
{
    ReportLevel level;
    QString text;
    bool operator==(const SentReport &) const = default;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of SentReport.
// Without it a failed comparison would print the raw bytes of the struct.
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
        // The callbacks hold the rig's address, so the rig has to stay where it was built for as
        // long as the watchdog lives.
        options.reporter = [this](const QString &text, ReportLevel level) {
            reports.push_back({ level, text });
        };
        options.breadcrumb = [this](const QString &text) { crumbs.append(text); };
        options.uiBlocked = 0ms; // the UI thread's own watch is tested on its own
        watchdog = std::make_unique<UiFrameWatchdog>(options);
        watchdog->start();
    }

    // Seconds count from the start and not from the previous step: at(30) followed by at(40)
    // leaves the clock at 40, not 70. The helpers below set the time before they act, so the
    // watchdog sees the new second when it is called.
    void at(qint64 second) { clock.set(start.addSecs(second)); }
    // The periodic probe, run by its own timer.
    void probeAt(qint64 second)
    {
        at(second);
        // A failing ASSERT leaves this helper only. The script goes on with its next step, so
        // later mismatches in the same row may be consequences of this one.
        ASSERT_TRUE(timers->fire(30s)) << "the probe is always armed";
    }
    // The stall check of a forced frame, when one is pending.
    void checkAt(qint64 second)
    {
        at(second);
        // The result is dropped on purpose, unlike in probeAt: a script may come here after the
        // awaited frame has arrived, as the row with the frame at 38 and the check at 40 does.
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

    // Not handed over in the options, so it has to be in place before the watchdog starts. It also
    // comes before start, which is initialised from it.
    testing_support::ManualClock clock;
    const QDateTime start = clock.now();
    std::shared_ptr<testing_support::HandTimers> timers
        = std::make_shared<testing_support::HandTimers>();
    diag_test::HandFrameSource source;
    std::vector<SentReport> reports;
    QStringList crumbs;
    // Declared last so that it is destroyed first, while the source, the timers and the lists its
    // callbacks write to still exist.
    std::unique_ptr<UiFrameWatchdog> watchdog;
};

// Rows fill these fields by position, so a new field belongs at the end. Reports, framesRequested
// and crumbs are compared for every row; left at their defaults they assert that nothing was
// reported, requested or traced.
struct WatchdogCase
{
    const char *name;
    std::function<void(WatchdogRig &)> script;
    std::vector<SentReport> reports;
    int framesRequested = 0;
    QStringList crumbs {};
    // From here on an unset value means the row makes no claim about the counter, which differs
    // from a zero: the row of the running episode asks for exactly 0 frames.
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
    // The script runs to its end before anything is compared, so the counters are read at the last
    // second it set.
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

// With no frame yet, the age is counted from the start of the watch: the probe at 30 forces a
// frame, the check at 40 finds none, and 40 - 0 gives 40s.
const QString kStall40 = QStringLiteral(
    "[QLB-1179] no frame rendered within 10s of a forced schedule — UI pipeline stalled (last "
    "frame: 40s ago, isolate alive)");

INSTANTIATE_TEST_SUITE_P(Table, WatchdogTable,
    ::testing::Values(WatchdogCase { "frames flowing",
                          [](WatchdogRig &r) {
                              // Frames come at 10, 20 up to 120, which makes 12. At 30, 60, 90 and
                              // 120 the frame is fed before the probe, so the probe finds a fresh
                              // one and forces nothing.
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
                // The probes at 30 and 60 each force a frame, hence two requests, but the check at
                // 70 belongs to the stall already reported at 40 and adds nothing. The recovery is
                // measured from that report, 75 - 40 = 35 s, and not from the last frame. At 90
                // the last frame is 15 s old, so the probe asks for none.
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
                // Probes at 30, 60 up to 300 give ten crumbs. No frame arrives in those 300 s, yet
                // none is requested and no stall is reported, since a paused window is not
                // expected to draw.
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
                // The probe at 59 is still too early to warn and the one at 61 warns; the one at
                // 70 must not warn again. The frames at 50 and 60 keep the pipeline fresh at each
                // probe, so no frame is forced and no stall mixes into the expected reports. The
                // end at 75 gives 75 s, or 75000 ms.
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
                // The episodes last 15 - 10 = 5 s and 23 - 20 = 3 s, so the longest stays 5000 ms.
                // The frame at 25 keeps the probe at 30 from forcing one.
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
                // The finished episode lasted 2 s. The second began at 20 and is still open when
                // the clock stops at 27, so reading the counter must include the 7 s run so far,
                // without a probe or a change of state to update it.
                r.stateAt(10, AppLifecycle::inactive);
                r.stateAt(12, AppLifecycle::resumed);
                r.stateAt(20, AppLifecycle::inactive);
                r.at(27);
            },
            {}, 0, {}, 0, 2, 7000 },
        WatchdogCase { "a batch of three frames",
            [](WatchdogRig &r) {
                // The total grows by the size of the batch and not by one per call: 3 and then 0
                // leave it at 3.
                r.frameAt(5, 3);
                r.frameAt(6, 0);
            },
            {}, 0, {}, 3 }),
    testing_support::rowName);

TEST(WatchdogReports, GoToTheCrashReportServiceTaggedAsTheWatchdogsWhateverTheLoggingSwitch)
{
    platform::RecordingCrashReportClient recorder;
    // The installed client is global and held by plain pointer here, so it is taken out again
    // before the first ASSERT: an early return would otherwise leave it pointing at a destroyed
    // recorder.
    platform::CrashReportClient::install(&recorder);
    UiFrameWatchdog::reportToCrashService(QStringLiteral("[QLB-1179] x"), ReportLevel::Warning);
    // Left between the two reports, so it can be looked for in the trail of the second. It is no
    // event itself, which is why two events are expected below and not three.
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

// A UI-thread watch that calls a block of 1 s, ticked every 20 ms, its reports kept and its
// notices dropped; the frame probe stays still.
UiFrameWatchdog::Options blockWatchOptions(std::vector<SentReport> &reports)
{
    UiFrameWatchdog::Options options;
    options.timers = std::make_shared<testing_support::HandTimers>();
    options.uiBlocked = 1000ms;
    options.uiTick = 20ms;
    options.reporter = [&reports](const QString &text, ReportLevel level) {
        reports.push_back({ level, text });
    };
    options.blockedNotice = [](const QString &) {};
    return options;
}

// A control on a named screen, released under staff's finger.
struct TappedControl
{
    // The two names are what the tests later look for in the report: the control's as the last
    // action, the parent's as the screen. The watchdog is given no pointer to either object.
    TappedControl(const QString &screen, const QString &control)
    {
        page.setObjectName(screen);
        button.setObjectName(control);
    }
    void release()
    {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        // Delivered synchronously, so the tap has been handled before the caller goes on to block
        // the thread.
        QCoreApplication::sendEvent(&button, &event);
    }

    // The page comes first so that the button is destroyed before it and leaves its parent's child
    // list. The other way round the page would try to delete a member.
    QObject page;
    QObject button { &page };
};

// The UI thread blocked (as by a long synchronous call in a tap's handler): the block is noticed
// from another thread while it lasts, and reported once the UI thread runs again, each time with
// the last tap and the screen it was on.
TEST(UiThreadWatchTest, ABlockedUiThreadIsNoticedWhileItLastsAndReportedAfter)
{
    // Guards notices, which the watching thread appends to while this thread reads. The mutex and
    // the list are declared before the watchdog, so they outlive its callback.
    std::mutex mutex;
    QStringList notices;
    std::vector<SentReport> reports;
    UiFrameWatchdog::Options options = blockWatchOptions(reports);
    options.blockedNotice = [&](const QString &text) {
        const std::lock_guard<std::mutex> lock(mutex);
        notices << text;
    };
    // Returns a copy taken under the lock, so the checks work on a list that cannot change beneath
    // them.
    const auto noticed = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return notices;
    };
    UiFrameWatchdog watchdog(options);
    watchdog.start();
    TappedControl control(QStringLiteral("orderHubPage"), QStringLiteral("completeAllButton"));
    // Lets several of the 20 ms ticks run first, so that the block starts from a UI thread known
    // to be alive.
    testing_support::spin(100ms);
    control.release();

    // More than twice the 1 s threshold, so a watch that repeated its notice every second would
    // have given two by now and failed the count below.
    std::this_thread::sleep_for(2500ms); // the UI thread is blocked

    ASSERT_EQ(noticed().size(), 1) << "seen while the UI thread was still blocked";
    EXPECT_TRUE(noticed()[0].startsWith(QStringLiteral("[QLB-1179] UI thread blocked for ")))
        << noticed()[0].toStdString();
    EXPECT_TRUE(noticed()[0].contains(QStringLiteral("last action: release on completeAllButton")))
        << noticed()[0].toStdString();
    EXPECT_TRUE(noticed()[0].contains(QStringLiteral("screen: orderHubPage")))
        << noticed()[0].toStdString();
    // Still nothing here, because this thread has not gone back to its events since the tap; the
    // wait on the next line is what lets the report come.
    EXPECT_TRUE(reports.empty());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !reports.empty(); }));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, ReportLevel::Error);
    // The past tense tells this report, made once the block is over, from the notice, which says
    // "blocked for" while it still runs.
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

// A block whose report the watching thread could not send (no crash-report service here) and a
// UI thread that never runs again: the watching thread keeps a note of the block while it lasts,
// and the next start sends it. A block the UI thread recovers from
// is reported by the UI thread alone, and leaves no note behind.
class UiThreadStallNoteTest : public testing_support::TempDirTest
{
protected:
    // Every call gives new hand timers but the same note path and the same reports vector, so one
    // watchdog can find what an earlier one left behind.
    UiFrameWatchdog::Options options()
    {
        UiFrameWatchdog::Options o = blockWatchOptions(reports);
        o.stallNotePath = tempPath(QStringLiteral("ui_stall.txt"));
        return o;
    }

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
        // Waiting runs the event loop again, which turns this block into one that was recovered
        // from; the second half of the test must avoid just that.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !reports.empty(); }));
        EXPECT_FALSE(QFile::exists(note)) << "reported by the UI thread: no note is left";
    }
    reports.clear();

    auto frozen = std::make_unique<UiFrameWatchdog>(options());
    frozen->start();
    testing_support::spin(100ms);
    // Nothing may spin between this sleep and the reset below. One tick would count as a recovery,
    // and the note would be removed instead of being left for the next start.
    std::this_thread::sleep_for(2500ms); // blocked, and the session ends before it runs again
    EXPECT_TRUE(QFile::exists(note)) << "written while the UI thread is still blocked";
    frozen.reset();
    // Destroying the watchdog in mid-block reports nothing itself; the note on disk is all that
    // carries the block over.
    EXPECT_TRUE(reports.empty());

    UiFrameWatchdog next(options());
    next.start();
    // Checked straight after start() with no spin between, so the note has to be sent and removed
    // within that call.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, ReportLevel::Error);
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("[QLB-1179] UI thread blocked for ")))
        << reports[0].text.toStdString();
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("when the session ended")))
        << reports[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(note)) << "sent once";
}

// The recording endpoint on a thread of its own, since the test's UI thread is the one blocked.
class EndpointThread
{
public:
    EndpointThread(int status)
    {
        std::promise<quint16> port;
        std::future<quint16> ready = port.get_future();
        // The listener, the loop and the timer are created inside the thread's function, so they
        // belong to that thread and go on being served while the test's thread sleeps.
        m_thread.reset(QThread::create([this, status, &port] {
            reporting_test::EnvelopeListener listener;
            listener.setStatus(status);
            port.set_value(listener.port());
            QEventLoop loop;
            QTimer look;
            QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                {
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    // The list is rebuilt from all requests at each look, so a body is not added
                    // twice. It can lag behind the listener by about one 5 ms tick.
                    m_bodies.clear();
                    for (const auto &request : listener.requests()) {
                        m_bodies << request.body;
                    }
                }
                // Looked at after the lock is released. This flag is the one way out of the loop,
                // and the destructor depends on it.
                if (m_stopping) {
                    loop.quit();
                }
            });
            look.start(5);
            loop.exec();
        }));
        m_thread->start();
        // Blocks until the listener has its port, so dsn() can be used as soon as the object
        // exists. The port is stored by the constructing thread and needs no lock.
        m_port = ready.get();
    }
    ~EndpointThread()
    {
        // The flag goes up before the wait, or the wait would not end. Waiting here also keeps the
        // mutex and the list alive until the thread has stopped using them.
        m_stopping = true;
        m_thread->wait();
    }

    QString dsn() const
    {
        return QStringLiteral("http://publickey@127.0.0.1:%1/reports/42").arg(m_port);
    }
    QList<QByteArray> bodies() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_bodies;
    }

private:
    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping { false };
    mutable std::mutex m_mutex;
    QList<QByteArray> m_bodies;
};

// The production reporter path: the installed envelope client and a loopback endpoint that takes
// or refuses the report. The block is sent from the watching thread while it lasts, once, with
// the last tap and without the terminal's secret; a refused send leaves the report to the UI
// thread once it runs again, and the note of the block meanwhile.
struct BlockSendCase
{
    const char *name;
    // The HTTP status the endpoint answers with. The race test shares this struct but replaces the
    // sender, so there only sentWhileBlocked counts.
    int status;
    bool sentWhileBlocked;
};
void PrintTo(const BlockSendCase &c, std::ostream *os)
{
    *os << c.name;
}

class UiThreadBlockSendTest : public testing_support::TempDirTest,
                              public ::testing::WithParamInterface<BlockSendCase>
{
};

TEST_P(UiThreadBlockSendTest, TheWatchingThreadSendsTheBlockWhileItLasts)
{
    const BlockSendCase &c = GetParam();
    const QString secret = QStringLiteral("sk_live_7f3a9c21e5d04b");
    EndpointThread endpoint(c.status);
    platform::CrashReportOptions crashOptions;
    crashOptions.dsn = endpoint.dsn();
    const std::unique_ptr<platform::CrashReportClient> client
        = platform::startCrashReportClient(crashOptions);
    client->addSecretValue(secret);
    client->setTag(QStringLiteral("terminal_id"), QStringLiteral("T-7"));
    // Puts the secret into the trail that travels with the next report, so the check on the body
    // further down would fail if it were not taken out on the way. It is registered as a secret
    // first.
    client->addBreadcrumb({ {}, QStringLiteral("paired with key ") + secret,
        QStringLiteral("pairing"), ReportLevel::Info, {} });
    platform::CrashReportClient::install(client.get());

    const QString note = tempPath(QStringLiteral("ui_stall.txt"));
    std::vector<SentReport> reports;
    QStringList crumbs;
    // No blockedSender is set, unlike in the race test, so the block goes out through the
    // installed client. The UI thread's own report still lands in the local vector.
    UiFrameWatchdog::Options options = blockWatchOptions(reports);
    options.breadcrumb = [&](const QString &text) { crumbs << text; };
    options.stallNotePath = note;
    auto watchdog = std::make_unique<UiFrameWatchdog>(options);
    watchdog->start();
    TappedControl control(QStringLiteral("paymentPage"), QStringLiteral("payButton"));
    testing_support::spin(100ms);
    control.release();

    // The UI thread is blocked until the endpoint has an answer to give, at most 10 s.
    const auto blockedAt = std::chrono::steady_clock::now();
    // Sleeps instead of spinning, since handling events would end the block. The limit keeps a
    // report that is never sent from hanging the test; the count below then fails.
    while (endpoint.bodies().isEmpty() && std::chrono::steady_clock::now() - blockedAt < 10s) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(200ms); // still blocked while the answer is taken in
    // Both facts are taken before anything spins, as the note is removed once the UI thread runs
    // again.
    const QList<QByteArray> whileBlocked = endpoint.bodies();
    const bool noteWhileBlocked = QFile::exists(note);

    ASSERT_EQ(whileBlocked.size(), 1) << "sent while the UI thread was still blocked";
    const QByteArray &body = whileBlocked[0];
    EXPECT_TRUE(body.contains("[QLB-1179] UI thread blocked for ")) << body.constData();
    EXPECT_TRUE(body.contains("and counting (threshold 1.0s")) << body.constData();
    EXPECT_TRUE(body.contains("last action: release on payButton")) << body.constData();
    EXPECT_TRUE(body.contains("screen: paymentPage")) << body.constData();
    EXPECT_TRUE(body.contains("\"component\":\"ui_watchdog\"")) << body.constData();
    EXPECT_TRUE(body.contains("\"terminal_id\":\"T-7\"")) << body.constData();
    EXPECT_FALSE(body.contains(secret.toUtf8())) << "reports never carry the terminal's key";
    EXPECT_EQ(noteWhileBlocked, !c.sentWhileBlocked)
        << "the note is kept only for a report that did not leave";

    // Running again.
    if (c.sentWhileBlocked) {
        // When the block was already sent, the recovery leaves just a crumb with its duration.
        // When it was refused, the other branch expects one full report from the UI thread.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !crumbs.isEmpty(); }));
        EXPECT_TRUE(crumbs.last().startsWith(QStringLiteral("UI thread ran again after ")))
            << crumbs.last().toStdString();
        testing_support::spin(300ms);
        EXPECT_TRUE(reports.empty()) << "the same block is not reported twice";
    } else {
        ASSERT_TRUE(testing_support::waitUntil([&] { return !reports.empty(); }));
        testing_support::spin(300ms);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("[QLB-1179] UI thread was blocked")))
            << reports[0].text.toStdString();
    }
    // One in both cases: a refused block is not posted again, and the UI thread's report went to
    // the local vector and not to the endpoint.
    EXPECT_EQ(endpoint.bodies().size(), 1);
    EXPECT_FALSE(QFile::exists(note));
    // The watchdog goes first, as its thread may use the installed client; then the client is
    // taken out before its owner frees it.
    watchdog.reset();
    platform::CrashReportClient::install(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Endpoint, UiThreadBlockSendTest,
    ::testing::Values(
        BlockSendCase { "taken", 200, true }, BlockSendCase { "refused", 500, false }),
    testing_support::rowName);

// The UI thread runs again while the watching thread's send is still under way: whichever way
// the send ends, the block is reported exactly once.
class UiThreadSendRaceTest : public ::testing::TestWithParam<BlockSendCase>
{
};

TEST_P(UiThreadSendRaceTest, ABlockThatEndsDuringTheSendIsReportedOnce)
{
    std::atomic<bool> sending { false };
    std::atomic<bool> resumed { false };
    std::atomic<bool> answered { false };
    std::atomic<int> sends { 0 };
    std::vector<SentReport> reports;
    UiFrameWatchdog::Options options = blockWatchOptions(reports);
    const bool taken = GetParam().sentWhileBlocked;
    // Called on the watching thread, hence the atomics. It returns whether the report was taken,
    // which decides who reports the block.
    options.blockedSender = [&, taken](const QString &) {
        ++sends;
        sending = true;
        // The answer comes only once the UI thread has run again (at most 5 s).
        for (int i = 0; i < 500 && !resumed; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        answered = true;
        return taken;
    };
    UiFrameWatchdog watchdog(options);
    watchdog.start();
    testing_support::spin(100ms);
    const auto blockedAt = std::chrono::steady_clock::now();
    // Blocks this thread until the send has begun, which takes about the 1 s threshold; 5 s is the
    // limit if it never does.
    while (!sending && std::chrono::steady_clock::now() - blockedAt < 5s) {
        std::this_thread::sleep_for(10ms); // the UI thread is blocked
    }
    ASSERT_TRUE(sending);
    testing_support::spin(100ms); // running again, its ticks seen
    // Set only after the ticks have run, so the recovery is seen while the outcome of the send is
    // still open. Setting it earlier would turn this into the plain case of a finished send.
    resumed = true;
    ASSERT_TRUE(testing_support::waitUntil([&] { return answered.load(); }));
    if (!taken) {
        ASSERT_TRUE(testing_support::waitUntil([&] { return !reports.empty(); }));
    }
    // The sender raises answered just before it returns, so the watchdog still needs time to act
    // on the result; a second report would show up in this span.
    testing_support::spin(300ms);
    EXPECT_EQ(sends.load(), 1);
    EXPECT_EQ(reports.size(), taken ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Send, UiThreadSendRaceTest,
    ::testing::Values(
        BlockSendCase { "taken", 200, true }, BlockSendCase { "refused", 500, false }),
    testing_support::rowName);

} // namespace
