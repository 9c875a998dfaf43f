/*
 * Runs the whole start-up twice in one process to see what a stopped session leaves on disk and
 * what the next start makes of it, and once to compare a beacon with the live window. A run is
 * started over files in the test's folder, paired if needed, and then ended without a clean
 * shutdown, so the session marker stays set. The service container, the controller registry and
 * the crash report client are process-wide, so they are reset between runs, and only the files
 * carry over. Beacons are read from the recorder, while the second starts send to a local listener
 * whose requests are inspected. Writes and sends finish on their own time, so the checks poll for
 * them.
 */
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/app_events.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/service_container.h"
#include "main/startup.h"
#include "root/my_app.h"
#include "root/production_startup.h"
#include "server/dto/terminal_details.h"
#include "services/diagnostics/heartbeat_beacon.h"
#include "services/diagnostics/prefs_diag_store.h"
#include "services/ui_frame_watchdog.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_envelope_client.h"
#include "platform/crash_report_recorder.h"

#include "../reporting/envelope_listener.h"
#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "startup_back_office.h"
#include "startup_paths.h"
#include "temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::waitUntil;

namespace {

const QString kRunningTerminalId = QStringLiteral("t-77");
// A distinctive text, so that a search for it in what is logged or sent cannot match by chance.
const QString kRunningApiKey = QStringLiteral("paired-key-diag-40f1c9");

// The real start-up against a fake back office, over a preferences file and credentials in a
// folder of the test, so that a second start finds what the first left.
class RunningDiagnosticsTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // An earlier test in the same process may have filled the container and the registry, and
        // this start must find neither.
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        platform::CrashReportClient::install(&recorder);
    }
    void TearDown() override
    {
        // Still set when a test finishes, or stops at a failed assertion, with a program running.
        // A window local to the test body is already gone by now, which keeps the order that
        // endProgram needs.
        if (steps) {
            endProgram();
        }
        // Must come after endProgram, which installs the recorder again.
        platform::CrashReportClient::install(nullptr);
        utils::installLoggingHooks({});
    }

    StartupPaths paths(const QString &dsn)
    {
        QDir().mkpath(tempPath("assets/config"));
        // Both values are filled in by one arg() call, so a percent sign inside the address is not
        // taken for a placeholder.
        testing_support::writeConfigAsset(tempPath("assets/config/production.json"),
            QStringLiteral(R"({"apiUrl": "%1", "useWebSockets": false, "sentryDsn": "%2"})")
                .arg(office.baseUrl().toString(), dsn)
                .toUtf8());
        return testing_support::startupPathsIn(tempPath(), QStringLiteral("diagnostics test"));
    }

    void startProgram(QWidget &window, DiagnosticsPeriods periods, const QString &dsn = {})
    {
        // The start-up keeps working with the window through a plain pointer, so the caller's
        // window must live until the run has used it for the last time. The steps stay in the
        // member because the program runs on after the start-up task has finished.
        steps = std::make_unique<ProductionStartup>(&window, paths(dsn), periods);
        awaitTask(app_main::runStartup(*steps, ControllerRegistry::global()));
    }

    // Ends the run as a process that is stopped would: nothing of the header's exit runs. The
    // window (and the root view in it) goes before the services it uses.
    void endProgram(std::unique_ptr<QWidget> window = nullptr)
    {
        // Requests under way are let finish first, so that no answer arrives for objects that are
        // gone. This is an expectation and not an assertion, so the teardown below runs even when
        // the network does not fall quiet.
        EXPECT_TRUE(testing_support::waitForQuietNetwork(office));
        window.reset();
        steps.reset();
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        // A run given a DSN has put its own client in place, so the recorder is installed again
        // for what follows.
        platform::CrashReportClient::install(&recorder);
    }

    void pairTerminal(bool enableLogging)
    {
        // Needs a finished start, since the configuration comes from the container. The
        // registration is kept in the test's folder, which is how the second start knows the
        // terminal and its logging choice without being paired again.
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = kRunningTerminalId;
        terminal->apiKey = kRunningApiKey;
        terminal->enableLogging = enableLogging;
        awaitTask(app_main::container().get<AppConfig>()->registerTerminal(terminal));
    }

    std::optional<bool> storedMarker() const
    {
        // Opens the file anew at each call rather than asking the running program, so it tells
        // what has reached the disk. With no marker stored the result is empty and equals neither
        // true nor false, so waiting for false also requires that a marker is there.
        SettingsPreferencesStore prefs(tempPath("config/diagnostics.ini"));
        return prefs.flag(PrefsDiagStore::kSessionOpenKey);
    }

    // A first run that lived past its first beacon and was then stopped.
    void runAndStopAfterTheFirstBeacon(bool enableLogging)
    {
        auto window = std::make_unique<QWidget>();
        DiagnosticsPeriods quick;
        // Both periods are short, so a beacon comes soon whichever of them is in force.
        quick.beacon = 50ms;
        quick.fastBeacon = 50ms;
        startProgram(*window, quick);
        pairTerminal(enableLogging);
        ASSERT_TRUE(waitUntil([&] { return storedMarker() == true; }));
        // The first beacon's line is on the disk (the writes run off the UI thread).
        ASSERT_TRUE(waitUntil([&] {
            SettingsPreferencesStore prefs(tempPath("config/diagnostics.ini"));
            return !prefs.textList(PrefsDiagStore::kHistoryKey).value_or(QStringList()).isEmpty();
        }));
        // The paired terminal's beacons name it, never its key.
        ASSERT_TRUE(waitUntil([&] {
            // Pairing comes after the start, so early beacons may still carry "unknown" as the
            // terminal; the wait is for one sent with the new identity, and only then is the
            // search for the key worth making.
            return std::any_of(recorder.logs().begin(), recorder.logs().end(), [](const auto &r) {
                return r.attributes.value(QStringLiteral("terminal_id")) == kRunningTerminalId;
            });
        }));
        for (const platform::LogRecord &record : recorder.logs()) {
            EXPECT_FALSE(
                QStringList(record.attributes.values()).join(' ').contains(kRunningApiKey));
        }
        // Ownership of the window is handed over so that it is destroyed before the services.
        endProgram(std::move(window));
    }

    testing_support::FakeBackOffice office;
    platform::RecordingCrashReportClient recorder;
    // Declared last and so destroyed first, while the office and the recorder it talks to still
    // exist.
    std::unique_ptr<ProductionStartup> steps;
};

TEST_F(RunningDiagnosticsTest, TheWatchdogCountsTheWindowsFramesAndFocusAndTheBeaconReportsThem)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    // The window must hold the focus before it can lose it to the other window below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    DiagnosticsPeriods periods;
    periods.beacon = 100ms;
    periods.fastBeacon = 100ms;
    startProgram(window, periods);
    const UiFrameWatchdog *watchdog = steps->frameWatchdog();
    ASSERT_NE(watchdog, nullptr);

    auto *root = window.findChild<MyApp *>();
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));
    // Counts are compared with a reading taken just before the action, because the start itself
    // may have produced frames or focus changes.
    const qint64 framesBefore = watchdog->framesTotal();
    root->update();
    EXPECT_TRUE(waitUntil([&] { return watchdog->framesTotal() > framesBefore; }));

    const qint64 unfocusBefore = watchdog->unfocusCount();
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return watchdog->unfocusCount() == unfocusBefore + 1; }));
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return watchdog->longestUnfocusedMs() > 0; }));

    // Searches from the oldest record and returns a copy of the first beacon. Further beacons
    // arrive while the test waits, yet this still gives the one with seq 0.
    const auto beacon = [this]() -> std::optional<platform::LogRecord> {
        for (const platform::LogRecord &record : recorder.logs()) {
            if (record.body == QStringLiteral("[QLB-1179] beacon")) {
                return record;
            }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return beacon().has_value(); }));
    // The application's memory-pressure notices reach the beacon.
    AppEvents::instance().notifyMemoryPressure();
    EXPECT_TRUE(waitUntil([&] {
        return std::any_of(recorder.logs().begin(), recorder.logs().end(), [](const auto &r) {
            return r.attributes.value(QStringLiteral("mem_pressure_n")) == QStringLiteral("1");
        });
    }));
    const platform::LogRecord record = *beacon();
    EXPECT_EQ(record.level, platform::ReportLevel::Info);
    EXPECT_EQ(record.attributes.value(QStringLiteral("terminal_id")), QStringLiteral("unknown"));
    EXPECT_EQ(record.attributes.value(QStringLiteral("platform")), QStringLiteral("linux"));
    EXPECT_EQ(record.attributes.value(QStringLiteral("seq")), QStringLiteral("0"));
    EXPECT_GT(record.attributes.value(QStringLiteral("rss_mb")).toLongLong(), 0);
    // The root view keeps the live order engine: its figure is there, not the "no engine" zero.
    EXPECT_EQ(record.attributes.value(QStringLiteral("orders_total")), QStringLiteral("0"));
    EXPECT_EQ(record.attributes.value(QStringLiteral("ws")), QStringLiteral("unknown"));
    EXPECT_EQ(record.attributes.value(QStringLiteral("cd_enabled")), QStringLiteral("false"));
    // Pins the number of attributes, so that one added or dropped is noticed even if no line above
    // names it.
    EXPECT_EQ(record.attributes.size(), 19);
    const auto crumbs = recorder.breadcrumbs();
    EXPECT_TRUE(std::any_of(crumbs.begin(), crumbs.end(), [](const platform::Breadcrumb &c) {
        return c.category == QStringLiteral("diag.beacon") && c.message.startsWith("seq=0 ");
    }));
    EXPECT_TRUE(waitUntil([&] { return storedMarker() == true; }));
}

TEST_F(RunningDiagnosticsTest, AStartAfterAnUncleanEndReportsThePreviousSessionOnce)
{
    runAndStopAfterTheFirstBeacon(true);
    reporting_test::EnvelopeListener listener;
    QWidget window;
    startProgram(window, DiagnosticsPeriods {},
        QStringLiteral("http://publickey@127.0.0.1:%1/42").arg(listener.port()));
    // Reads the listener afresh at each call and keeps only the reports, as other envelopes may
    // reach the same listener.
    const auto reports = [&] {
        QList<QByteArray> bodies;
        for (const auto &request : listener.requests()) {
            if (request.body.contains("PreviousSessionEndedUnexpectedly")) {
                bodies.append(request.body);
            }
        }
        return bodies;
    };
    ASSERT_TRUE(waitUntil([&] { return !reports().isEmpty(); }));
    // Cleared once the report is sent (the write runs off the UI thread).
    EXPECT_TRUE(waitUntil([&] { return storedMarker() == false; }));
    // Gives a second report time to show up before the count is checked.
    testing_support::waitForQuietNetwork(office);
    ASSERT_EQ(reports().size(), 1);
    const QByteArray body = reports().first();
    // An envelope is made of lines: its own header, the item's header, then the item's payload, so
    // index 2 is the event.
    const QByteArray item = body.split('\n').value(2);
    const QJsonObject event = QJsonDocument::fromJson(item).object();
    EXPECT_EQ(event.value("level").toString(), "info");
    EXPECT_EQ(event.value("tags").toObject().value("component").toString(), "blackscreen_diag");
    const QJsonObject contexts = event.value("contexts").toObject();
    const QJsonObject last = contexts.value("qlb1179_last_state").toObject();
    EXPECT_FALSE(last.contains("terminal_id")) << "only the snapshot's own keys";
    EXPECT_EQ(last.value("ws").toString(), "unknown");
    const QJsonObject history = contexts.value("qlb1179_history").toObject();
    EXPECT_EQ(history.value("schema_version").toInt(), 1);
    const QJsonArray samples = history.value("samples").toArray();
    ASSERT_FALSE(samples.isEmpty());
    // The last state is the history's last line; the history starts with the session's first.
    const QString lastLine = samples.last().toObject().value("snapshot").toString();
    // The trailing space ends the number, so that seq=1 does not match a line starting with
    // seq=10.
    EXPECT_TRUE(lastLine.startsWith("seq=" + last.value("seq").toString() + " "))
        << lastLine.toStdString();
    // Numbering starts at 0 and the history keeps at most ten lines: a last seq of 3 means 4
    // samples, and a last seq of 12 means 10.
    EXPECT_EQ(
        samples.size(), std::min<qsizetype>(last.value("seq").toString().toLongLong() + 1, 10));
    // Looks through every request the listener received, not just the report.
    for (const auto &request : listener.requests()) {
        EXPECT_FALSE(request.body.contains(kRunningApiKey.toUtf8()));
    }
}

TEST_F(RunningDiagnosticsTest, WithLoggingOffTheMarkerIsClearedAndNothingLeaves)
{
    runAndStopAfterTheFirstBeacon(false);
    reporting_test::EnvelopeListener listener;
    QWidget window;
    startProgram(window, DiagnosticsPeriods {},
        QStringLiteral("http://publickey@127.0.0.1:%1/42").arg(listener.port()));
    ASSERT_TRUE(waitUntil([&] { return storedMarker() == false; }));
    EXPECT_TRUE(testing_support::waitForQuietNetwork(office));
    // The report is decided in the same turn as the marker is cleared, and an event leaves at
    // once: a send of it has reached the listener once the client has none under way.
    const auto *envelopes = dynamic_cast<const platform::EnvelopeCrashReportClient *>(
        &platform::CrashReportClient::instance());
    // The cast gives null if the start left another client in place, and then an empty listener
    // would prove nothing.
    ASSERT_NE(envelopes, nullptr);
    ASSERT_TRUE(waitUntil([&] { return envelopes->sendsInProgress() == 0; }));
    EXPECT_TRUE(listener.requests().isEmpty());
}

} // namespace
