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

namespace {

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;
using Home = MyAppState::Home;

const QString kProgram = QStringLiteral(POS_BINARY_DIR "/pos-demo-backoffice");
const QString kSeedDir = QStringLiteral(POS_DEMO_SEED_DIR);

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
            asset, QStringLiteral("--push-interval"), QStringLiteral("1") };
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
        auto client = std::make_shared<HttpClient>();
        client->appendInterceptor(std::make_shared<AppHttpHooks>(appHttpHookSources(config)));
        app_main::setContainer(app_main::buildServiceContainer(client, config));
        config->settingsSafety().registerCheck(
            config.get(), [weak = std::weak_ptr<HttpClient>(client)] {
                const auto shared = weak.lock();
                return shared && shared->inFlightCount() > 0;
            });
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
    QProcess office;
    QString printed;
    QByteArray assetBytes;
    QString apiUrl;
    std::shared_ptr<PreferencesStore> prefs;
    std::shared_ptr<AppConfig> config;
    std::unique_ptr<MyApp> app;
};

TEST_F(DemoTerminalTest, PairsWithThePrintedCodeAndSignsInWithThePrintedManagerPin)
{
    const QString code = printedValue(QStringLiteral("pairing code: (\\S+)"));
    const QString managerPin = printedValue(QStringLiteral("PIN (\\S+): [^\\n]*\\(manager\\)"));
    ASSERT_FALSE(code.isEmpty()) << printed.toStdString();
    ASSERT_FALSE(managerPin.isEmpty()) << printed.toStdString();

    MyAppState::Options options;
    options.pairingDelayMs = 50;
    app = std::make_unique<MyApp>(app_main::container(), options);
    app->resize(1280, 800);
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    ASSERT_EQ(state().home(), Home::pairing);

    // A code the shop does not know leaves the terminal unpaired.
    typeInto(&MyAppState::handlePairingPin, QStringLiteral("999999"));
    ASSERT_TRUE(waitUntil([&] { return !state().lastPinError().isEmpty(); }, 10s));
    EXPECT_EQ(state().home(), Home::pairing);
    EXPECT_TRUE(config->apiKey().isEmpty());

    typeInto(&MyAppState::handlePairingPin, code);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 10s))
        << state().currentPin().toStdString() << " " << int(state().home()) << " "
        << QString::fromLocal8Bit(office.readAllStandardError()).toStdString();
    EXPECT_TRUE(config->apiKey().startsWith(QLatin1String("demo-")));
    const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/demo_backoffice");
    QDir().mkpath(dir);
    testing_support::settledPicture(app.get()).save(dir + QStringLiteral("/sign_in.png"));

    typeInto(&MyAppState::handleSignInPin, managerPin);
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::orderTaking; }, 10s));
    ASSERT_NE(config->user(), nullptr);
    EXPECT_TRUE(config->user()->isManager);
    testing_support::settledPicture(app.get()).save(dir + QStringLiteral("/signed_in.png"));
}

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

// The paired terminal confirms a pushed web order and prints its receipt on the demo's stand-in
// customer printer, which shows what it received.
TEST_F(DemoPrintersTest, APushedWebOrderIsConfirmedAndItsReceiptPrinted)
{
    const QString customerPrinter
        = printedValue(QStringLiteral("printer Customer receipt: (\\S+)"));
    ASSERT_TRUE(customerPrinter.startsWith(QLatin1String("127.0.0.1:"))) << printed.toStdString();
    EXPECT_EQ(config->customerPrinterIp(), customerPrinter);
    EXPECT_EQ(config->kitchenPrinterIps().value(QStringLiteral("kp-1")).value_or(QString()),
        printedValue(QStringLiteral("printer Kitchen: (\\S+)")));

    app = std::make_unique<MyApp>(app_main::container(), MyAppState::Options {});
    app->show();
    typeInto(&MyAppState::handlePairingPin, printedValue(QStringLiteral("pairing code: (\\S+)")));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 10s));

    ASSERT_TRUE(officeSaid(QStringLiteral("Customer receipt printer received")))
        << printed.toStdString();
    const QString receipt
        = printed.mid(printed.indexOf(QLatin1String("Customer receipt printer received")));
    EXPECT_TRUE(receipt.contains(QLatin1String("Pepperoni"), Qt::CaseInsensitive))
        << receipt.toStdString();

    // The order the receipt was printed for was confirmed.
    const QString number
        = QRegularExpression(QStringLiteral("#?(90\\d\\d)")).match(receipt).captured(1);
    ASSERT_FALSE(number.isEmpty()) << receipt.toStdString();
    const QString id = QStringLiteral("web-%1").arg(number.toInt() - 9000);
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(apiUrl).resolved(QUrl(QStringLiteral("api/v3/orders/") + id)));
    request.setRawHeader("X-API-Key", config->apiKey().toUtf8());
    QString status;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::unique_ptr<QNetworkReply> reply(network.get(request));
            if (!waitUntil([&] { return reply->isFinished(); }, 5s)) {
                return false;
            }
            status = QJsonDocument::fromJson(reply->readAll())
                         .object()
                         .value("data")
                         .toObject()
                         .value("attributes")
                         .toObject()
                         .value("order_status")
                         .toString();
            return status == QLatin1String("pending");
        },
        10s))
        << status.toStdString();
    // Pairing and the terminal's settings left the printers where the demo put them.
    EXPECT_EQ(config->customerPrinterIp(), customerPrinter);
    EXPECT_TRUE(config->kitchenPrinterIps().value(QStringLiteral("kp-1")).has_value());
}

TEST_F(DemoTerminalTest, WebOrdersArePushedOnTheOrdersChannel)
{
    // Pair over the wire for the key the channel wants.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(apiUrl).resolved(QUrl(QStringLiteral("api/v3/terminals/verify"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QString code = printedValue(QStringLiteral("pairing code: (\\S+)"));
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, QStringLiteral(R"({"pin":"%1"})").arg(code).toUtf8()));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10s));
    const QString key = QJsonDocument::fromJson(reply->readAll())
                            .object()
                            .value("data")
                            .toObject()
                            .value("attributes")
                            .toObject()
                            .value("api_key")
                            .toString();
    ASSERT_FALSE(key.isEmpty());

    QString socketUrl = apiUrl;
    socketUrl.replace(0, 4, QStringLiteral("ws"));
    auto socket = std::make_shared<WebSocketService>(socketUrl, [key] { return key; });
    const auto service = std::make_shared<OrderService>(nullptr, socket);
    const auto feed = service->subscribeToOrder([] {});
    QList<Order> orders;
    auto subscription = feed->listen([&orders](const OrderEvent &event) {
        if (event.kind == OrderEvent::Kind::order) {
            orders.append(event.order);
        }
    });
    ASSERT_TRUE(waitUntil([&] { return orders.size() >= 2; }, 10s));
    EXPECT_EQ(orders.at(0).isWeborder, true);
    // Each push is a new order.
    EXPECT_NE(orders.at(0).id, orders.at(1).id);
    EXPECT_NE(orders.at(0).orderId, orders.at(1).orderId);
}

// The program refuses what it must not do, with a clear message and a failing exit code.
struct RefusalCase
{
    const char *name;
    QStringList arguments;
    int exitCode;
    const char *message;
};

class DemoProgramRefusalTest : public testing_support::TempDirTest,
                               public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(DemoProgramRefusalTest, ExitsWithAMessage)
{
    const RefusalCase &c = GetParam();
    QStringList arguments = c.arguments;
    arguments.replaceInStrings(QStringLiteral("EMPTY"), tempPath());
    QProcess program;
    program.start(kProgram, arguments);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), c.exitCode);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(errors.contains(QLatin1String(c.message))) << errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, DemoProgramRefusalTest,
    ::testing::Values(RefusalCase { "AnyAddress", { "--listen", "0.0.0.0" }, 2, "127.0.0.1 only" },
        RefusalCase { "SeedFolderWithoutShop", { "--seed", "EMPTY" }, 1, "shop.json" },
        RefusalCase { "UnwritablePreferences",
            { "--preferences-out", "/proc/no-such-folder/preferences.ini" }, 1,
            "Cannot write the printer addresses" }),
    testing_support::rowName);

} // namespace
