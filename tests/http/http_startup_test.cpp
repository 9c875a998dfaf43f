#include "config/app_config.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "root/production_startup.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "services/store_status_interceptor.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "startup_back_office.h"
#include "temp_dir.h"

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class HttpStartupTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        platform::CrashReportClient::install(&recorder());
    }
    void TearDown() override
    {
        platform::CrashReportClient::install(nullptr);
        utils::installLoggingHooks({});
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
    }
    // Started work of the start-up keeps reporting after the test: the recorder outlives it.
    static platform::RecordingCrashReportClient &recorder()
    {
        static platform::RecordingCrashReportClient client;
        return client;
    }
};

TEST_F(HttpStartupTest, TheStartUpWiresTheClientTheReportsAndTheLoggingHooks)
{
    QWidget window;
    StartupPaths p;
    // The start-up's own background reads go to a local fake, never out to the network.
    testing_support::FakeBackOffice server;
    QDir().mkpath(tempPath("assets/config"));
    testing_support::writeConfigAsset(tempPath("assets/config/production.json"),
        QStringLiteral(R"({"apiUrl": "%1", "useWebSockets": false, "sentryDsn": ""})")
            .arg(server.baseUrl().toString())
            .toUtf8());
    p.assetsDir = tempPath("assets");
    p.preferencesFile = tempPath("config/preferences.ini");
    p.credentialsDir = tempPath("data");
    static std::unique_ptr<ProductionStartup> steps;
    steps = std::make_unique<ProductionStartup>(&window, p);
    EXPECT_FALSE(utils::configurationReady());
    testing_support::awaitTask(app_main::runStartup(*steps, ControllerRegistry::global()));

    // The hooks first, then the store-status interceptor behind them.
    const auto client = app_main::container().get<HttpClient>();
    ASSERT_EQ(client->interceptors().size(), 2u);
    EXPECT_NE(std::dynamic_pointer_cast<AppHttpHooks>(client->interceptors()[0]), nullptr);
    EXPECT_NE(
        std::dynamic_pointer_cast<StoreStatusInterceptor>(client->interceptors()[1]), nullptr);
    EXPECT_TRUE(utils::configurationReady());
    EXPECT_FALSE(utils::loggingSwitchOn()); // no terminal yet

    // Pairing makes the API key known: from then on no report carries it.
    const auto config = app_main::container().get<AppConfig>();
    auto terminal = std::make_shared<TerminalDetails>();
    terminal->id = QStringLiteral("t-88");
    terminal->apiKey = QStringLiteral("paired-key-5512ab");
    terminal->enableLogging = true;
    testing_support::awaitTask(config->registerTerminal(terminal));
    EXPECT_TRUE(utils::loggingSwitchOn());
    platform::CrashReportClient &reports = recorder();
    reports.captureMessage(QStringLiteral("request with paired-key-5512ab failed"));
    ASSERT_FALSE(recorder().events().isEmpty());
    EXPECT_FALSE(recorder().events().last().message.contains(QStringLiteral("paired-key-5512ab")));
    EXPECT_EQ(recorder().tags().value(QStringLiteral("terminal_id")), QStringLiteral("t-88"));

    // The shared client sends the terminal's headers and leaves a breadcrumb per request.
    server.on("GET", "/ping", testing_support::FakeResponse::json("{}"));
    HttpRequest request;
    request.url = server.baseUrl().resolved(QUrl(QStringLiteral("ping?code=1")));
    testing_support::awaitTask(client->send(request));
    EXPECT_EQ(server.lastRequest().header("X-API-Key"), QByteArray("paired-key-5512ab"));
    EXPECT_EQ(server.lastRequest().header("X-Terminal-Id"), QByteArray("t-88"));
    EXPECT_FALSE(server.lastRequest().header("App-Version").isEmpty());
    // The start-up's own background reads may still leave theirs; only the ping's is counted.
    const auto pingCrumbs = [] {
        return std::count_if(recorder().breadcrumbs().begin(), recorder().breadcrumbs().end(),
            [](const auto &crumb) { return crumb.message == QStringLiteral("GET /ping"); });
    };
    EXPECT_EQ(pingCrumbs(), 1);
    EXPECT_EQ(config->lastStatusCode(), 200);
    // The start-up's background reads may still be on their way out; all of them end.
    EXPECT_TRUE(testing_support::waitForQuietNetwork(server));
}

} // namespace
