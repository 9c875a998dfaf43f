#pragma once

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "main/store_probe.h"
#include "root/controller_setup.h"
#include "root/logging_setup.h"
#include "root/my_app.h"
#include "server/dto/user.h"
#include "server/http_client.h"
#include "server/order_service.h"
#include "server/web_socket_service.h"
#include "services/terminal_settings_safety.h"
#include "shared/controllers/store_status_controller.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"

#include "app_container.h"
#include "await.h"
#include "config_asset.h"
#include "row_name.h"
#include "settled_picture.h"
#include "temp_dir.h"

#include "own_data_folder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace demo_test {

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

inline const QString kProgram = QStringLiteral(POS_BINARY_DIR "/pos-demo-backoffice");
inline const QString kSeedDir = QStringLiteral(POS_DEMO_SEED_DIR);

// The demo back office program, started as run.sh starts it, and the running terminal's root
// view and services pointed at it through the configuration asset the program wrote.
class DemoTerminalTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        dataFolder.emplace(tempPath(QStringLiteral("user-data")));
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        platform::CrashReportClient::install(&recorder());

        const QString asset = tempPath(QStringLiteral("assets/config/production.json"));
        QStringList arguments { QStringLiteral("--seed"), kSeedDir, QStringLiteral("--config-out"),
            asset, QStringLiteral("--push-interval"), pushInterval,
            QStringLiteral("--call-interval"), callInterval };
        const QString preferencesFile = tempPath(QStringLiteral("preferences.ini"));
        if (withPrinters) {
            arguments << QStringLiteral("--preferences-out") << preferencesFile;
        }
        office.start(kProgram, arguments);
        ASSERT_TRUE(waitUntil(
            [&] {
                printed += QString::fromLocal8Bit(office.readAllStandardOutput());
                return printed.contains(QLatin1String("PIN"));
            },
            10s))
            << office.readAllStandardError().toStdString();
        QFile file(asset);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        assetBytes = file.readAll();
        apiUrl = QJsonDocument::fromJson(assetBytes).object().value("apiUrl").toString();
        ASSERT_TRUE(apiUrl.startsWith(QLatin1String("http://127.0.0.1:"))) << apiUrl.toStdString();

        if (withPrinters) {
            // As run.sh does: the terminal reads the preferences the demo wrote.
            prefs = std::make_shared<SettingsPreferencesStore>(preferencesFile);
        } else {
            prefs = std::make_shared<MemoryPreferencesStore>();
        }
        config = testing_support::configFromAsset(tempPath("production.json"), assetBytes, prefs);
        testing_support::installAppContainer(config);
        ControllerRegistry::global().put(
            std::make_shared<StoreStatusController>(app_main::storeStatusDeps()));
        utils::installLoggingHooks(app_main::appLoggingHooks(ControllerRegistry::global()));
    }

    void TearDown() override
    {
        app.reset();
        // What the screens left on the network ends before the process state goes.
        waitUntil([] { return app_main::unfinishedRequests().isEmpty(); });
        spin();
        utils::installLoggingHooks({});
        platform::CrashReportClient::install(nullptr);
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        office.terminate();
        office.waitForFinished(5000);
    }

    static platform::RecordingCrashReportClient &recorder()
    {
        static platform::RecordingCrashReportClient client;
        return client;
    }

    QString printedValue(const QString &pattern) const
    {
        const auto match = QRegularExpression(pattern).match(printed);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    MyAppState &state() { return app->state(); }

    void typeInto(void (MyAppState::*handler)(const QString &), const QString &entry)
    {
        for (qsizetype i = 1; i <= entry.size(); ++i) {
            (state().*handler)(entry.left(i));
        }
    }

    std::optional<OwnDataFolder> dataFolder;
    // The demo's stand-in printers, their addresses written into the terminal's preferences.
    bool withPrinters = false;
    // Seconds between pushed web orders and between incoming calls ("0": none).
    QString pushInterval = QStringLiteral("1");
    QString callInterval = QStringLiteral("60");
    QProcess office;
    QString printed;
    QByteArray assetBytes;
    QString apiUrl;
    std::shared_ptr<PreferencesStore> prefs;
    std::shared_ptr<AppConfig> config;
    std::unique_ptr<MyApp> app;

    // The order's status as the demo back office has it.
    QString statusOnTheOffice(const QString &id)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(apiUrl).resolved(QUrl(QStringLiteral("api/v3/orders/") + id)));
        request.setRawHeader("X-API-Key", config->apiKey().toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        if (!waitUntil([&] { return reply->isFinished(); }, 5s)) {
            return QString();
        }
        return QJsonDocument::fromJson(reply->readAll())
            .object()
            .value("data")
            .toObject()
            .value("attributes")
            .toObject()
            .value("order_status")
            .toString();
    }

    // The real root view on screen, as the program shows it, pairing after a short pause.
    void showTill()
    {
        MyAppState::Options options;
        options.pairingDelayMs = 50;
        app = std::make_unique<MyApp>(app_main::container(), options);
        app->resize(1280, 800);
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    }
};

// As above, with the demo's stand-in printers and the controllers start-up registers (the print
// records among them), as the running program has them.
class DemoPrintersTest : public DemoTerminalTest
{
protected:
    DemoPrintersTest() { withPrinters = true; }

    void SetUp() override
    {
        DemoTerminalTest::SetUp();
        // The controllers start-up registers, the print records among them.
        app_main::fillControllerRegistry(app_main::container(), ControllerRegistry::global());
    }

    bool officeSaid(const QString &text)
    {
        return waitUntil(
            [&] {
                printed += QString::fromLocal8Bit(office.readAllStandardOutput());
                return printed.contains(text);
            },
            15s);
    }
};

} // namespace demo_test
