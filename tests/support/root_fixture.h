#pragma once

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "main/store_probe.h"
#include "pages/pin/pin_page.h"
#include "root/logging_setup.h"
#include "root/my_app.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/server_document.h"
#include "services/terminal_settings_safety.h"
#include "shared/controllers/store_status_controller.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"
#include "platform/credential_store.h"

#include "app_container.h"
#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "settled_picture.h"
#include "temp_dir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace root_test {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using testing_support::spin;
using testing_support::waitUntil;

inline const QString kTerminalId = QStringLiteral("t-31");
inline const QString kApiKey = QStringLiteral("paired-key-91c2e7");

inline QString storeResource(const QString &id)
{
    return QStringLiteral(R"({"id": "%1", "type": "store", "attributes": {"name": "High St",
        "logo": {"url": null}}, "relationships": {}})")
        .arg(id);
}

// The terminal as the back office sends it; `extra` goes into its attributes, `relationships`
// replaces the store relationship.
inline QByteArray terminalDocument(const QString &id, const QString &extraAttributes = {},
    const QString &relationships
    = QStringLiteral(R"("store": {"data": {"id": "s-1", "type": "store"}})"))
{
    // A key given in `extraAttributes` wins: readers take the first of repeated keys.
    QString attributes = QStringLiteral(R"("name": "Till 1", "enable_logging": true)");
    if (!extraAttributes.isEmpty()) {
        attributes = extraAttributes + QStringLiteral(", ") + attributes;
    }
    // Both stores travel along, so that a document names another store only on purpose.
    return QStringLiteral(R"({"data": {"id": "%1", "type": "terminal", "attributes": {%2},
        "relationships": {%3}}, "included": [%4, %5]})")
        .arg(id, attributes, relationships, storeResource(QStringLiteral("s-1")),
            storeResource(QStringLiteral("s-2")))
        .toUtf8();
}

inline QByteArray pairingAnswer(const QString &relationships
    = QStringLiteral(R"("store": {"data": {"id": "s-1", "type": "store"}})"))
{
    return terminalDocument(
        kTerminalId, QStringLiteral(R"("api_key": "%1")").arg(kApiKey), relationships);
}

inline const QByteArray kCompany = R"({"data": {"id": "c-1", "type": "company",
    "attributes": {"name": "Acme Pizza", "currency_symbol": "€", "currency": "EUR",
    "white_label": true, "logo": {"url": "https://img.example/logo.png"}},
    "relationships": {}}})";

inline const QByteArray kUser = R"({"data": {"id": "9", "type": "user",
    "attributes": {"name": "Ann"}, "relationships": {}}})";

// The service container of the running program against the fake back office, through the real
// HTTP client and its hooks, with the preferences and credentials in memory.
// A till cart of one £12.50 Margherita, as order-taking tests put it on the till.
inline Order margheritaCart(QString id, OrderType type = OrderType::takeAway)
{
    Order cart;
    cart.id = std::move(id);
    cart.orderId = 812;
    cart.orderType = type;
    cart.orderStatus = OrderStatus::cart;
    cart.total = 12.5;
    cart.subTotal = 12.5;
    CartItem item;
    item.id = QStringLiteral("ci-1");
    item.name = QStringLiteral("Margherita");
    item.quantity = 1;
    item.price = 12.5;
    OrderProduct product;
    product.quantity = 1;
    product.price = 12.5;
    item.orderProducts = { product };
    cart.cartItems = QList<CartItem> { item };
    return cart;
}

class RootViewTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        prefs = std::make_shared<MemoryPreferencesStore>();
        startProcess(prefs);
        server.on("GET", "/api/v3/companies", FakeResponse::json(kCompany));
        // The order-taking screen reads the menu as it opens: an empty one unless a test serves
        // its own.
        server.on("GET", "/api/v3/categories", FakeResponse::json(R"({"data": []})"));
        server.on("GET", "/api/v3/deals", FakeResponse::json(R"({"data": []})"));
    }

    // What the program's start-up builds over the terminal's stores: the configuration, the
    // service container on the real HTTP client, the store status and the logging hooks. A test
    // that restarts the program closes it and calls this again over the same stores.
    void startProcess(std::shared_ptr<PreferencesStore> store)
    {
        // Closed as the program closes: what is on its way ends while its services exist, and
        // nothing of the last start resumes into this one.
        app_main::releaseContainer();
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
        platform::CrashReportClient::install(&recorder());
        recorder().clear();

        config = testing_support::configFromAsset(tempPath("production.json"),
            QStringLiteral(R"({"apiUrl": "%1", "useWebSockets": %2})")
                .arg(server.baseUrl().toString(), pushChannel ? "true" : "false")
                .toUtf8(),
            std::move(store), credentials);
        testing_support::installAppContainer(config, printerNetwork, customerDisplay);
        storeStatus = ControllerRegistry::global().put(
            std::make_shared<StoreStatusController>(app_main::storeStatusDeps()));
        utils::installLoggingHooks(app_main::appLoggingHooks(ControllerRegistry::global()));
    }

    void TearDown() override
    {
        closeApp();
        app_main::releaseContainer();
        utils::installLoggingHooks({});
        platform::CrashReportClient::install(nullptr);
        app_main::resetProcessStateForTests();
        ControllerRegistry::global().clear();
    }

    static platform::RecordingCrashReportClient &recorder()
    {
        static platform::RecordingCrashReportClient client;
        return client;
    }

    ServiceContainer &services() { return app_main::container(); }

    // Stores a paired terminal, as a previous run would have left it.
    void pairBeforeStart()
    {
        const QByteArray answer = pairingAnswer();
        auto record = readServerDocument(answer, [](const ServerDocument &d) {
            return std::make_shared<TerminalDetails>(
                TerminalDetails::fromJson(d.resource(), d.included()));
        });
        awaitTask(config->registerTerminal(record, answer));
    }

    MyApp &startApp(QSize size = QSize(1280, 800))
    {
        MyAppState::Options options;
        options.pairingDelayMs = kPairingDelayMs;
        app = std::make_unique<MyApp>(services(), options);
        app->resize(size);
        app->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.get()));
        // The start's own queued work (it runs from the event loop once the window is up).
        spin();
        return *app;
    }

    // Closes the root view, as the program's end or a restart does, and lets what the screens
    // left on the network end before the process state is touched again: a request still open
    // when the container goes is never resumed. Requests to `neverAnswered` stay open.
    void closeApp()
    {
        app.reset();
        waitUntil([&] {
            const QList<QUrl> open = app_main::unfinishedRequests();
            return std::all_of(open.begin(), open.end(),
                [&](const QUrl &url) { return neverAnswered.contains(url.path()); });
        });
        spin();
    }

    // Lets what the last input queued run (deferred deletions too) and the window come to rest:
    // laid out, its animations ended.
    void settleApp()
    {
        spin();
        testing_support::settle(app.get());
    }

    // True while a request of the program's HTTP client to `path` has not ended (an answered
    // one ends once what awaited its answer has run up to its next wait).
    static bool requestOpen(const QString &path)
    {
        const QList<QUrl> open = app_main::unfinishedRequests();
        return std::any_of(
            open.begin(), open.end(), [&](const QUrl &url) { return url.path() == path; });
    }

    // Runs the event loop until the program's network is quiet: every request its HTTP client
    // sent has ended, what awaited each answer has run, and the queued work run once more sends
    // nothing new. A test that asserts something did NOT happen waits for this first, so that
    // an absence is not just lateness. A request to `heldPath` (one the test holds open on
    // purpose) does not count. False when it does not get quiet.
    bool waitForQuietNetwork(const QString &heldPath = {}) const
    {
        const auto quiet = [&] {
            const QList<QUrl> open = app_main::unfinishedRequests();
            return std::all_of(open.begin(), open.end(),
                [&](const QUrl &url) { return !heldPath.isEmpty() && url.path() == heldPath; });
        };
        const QDeadlineTimer deadline(testing_support::stretched(10s));
        while (!deadline.hasExpired()) {
            if (!waitUntil(quiet, std::chrono::milliseconds(deadline.remainingTime()))) {
                return false;
            }
            // Follow-ups leave from queued continuations, after the request before them ended.
            const int seen = server.requestCount();
            spin();
            spin();
            if (quiet() && server.requestCount() == seen) {
                return true;
            }
        }
        return false;
    }

    MyAppState &state() { return app->state(); }

    // Types an entry character by character, as the PIN page reports it.
    void typeInto(void (MyAppState::*handler)(const QString &), const QString &entry)
    {
        for (qsizetype i = 1; i <= entry.size(); ++i) {
            (state().*handler)(entry.left(i));
        }
    }

    // The picture of the window at rest, kept in the build folder for a person to look at.
    // Pairs, starts with the terminal record and a PIN user, and signs in with "1234"; returns once
    // the order-taking screen is home.
    // `terminal` is the terminal record the back office sends.
    void signInToOrderTaking(const QByteArray &terminal = terminalDocument(kTerminalId))
    {
        pairBeforeStart();
        server.on("GET", "/api/v3/terminals/t-31", FakeResponse::json(terminal));
        server.on("POST", "/api/v3/users/sign_in_with_pin", FakeResponse::json(kUser));
        startApp();
        ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::signIn; }, 5s));
        typeInto(&MyAppState::handleSignInPin, QStringLiteral("1234"));
        ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::orderTaking; }, 5s));
    }

    QImage screenshot(const QString &name)
    {
        const QString dir = QStringLiteral(POS_BINARY_DIR "/gallery/root_view");
        QDir().mkpath(dir);
        const QImage image = testing_support::settledPicture(app.get());
        image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
        return image;
    }

    bool reportsMention(const QString &secret) const
    {
        for (const auto &event : recorder().events()) {
            if (event.message.contains(secret)) {
                return true;
            }
            for (const auto &e : event.exceptions) {
                if (e.value.contains(secret)) {
                    return true;
                }
            }
            for (const QVariantMap &map : { event.extra, event.hint }) {
                for (auto it = map.begin(); it != map.end(); ++it) {
                    if (it.value().toString().contains(secret)) {
                        return true;
                    }
                }
            }
            for (const auto &crumb : event.breadcrumbs) {
                if (crumb.message.contains(secret)) {
                    return true;
                }
            }
        }
        for (const auto &log : recorder().logs()) {
            if (log.body.contains(secret)) {
                return true;
            }
        }
        return false;
    }

    static constexpr int kPairingDelayMs = 200;

    // The configuration's push-channel switch; a fixture that needs the channel sets it before
    // SetUp.
    bool pushChannel = false;
    // Where the printer service reaches printers; a fixture that prints to fake printers sets it
    // before SetUp.
    PrinterNetwork printerNetwork;
    // The customer display's window and timers; a fixture that drives the display sets it before
    // SetUp (without a window no display is supported).
    app_main::CustomerDisplaySetup customerDisplay;

    FakeBackOffice server;
    // Paths the test's back office never answers (a stall): nothing waits for them to end.
    QStringList neverAnswered;
    // The terminal's protected credentials; they outlive a restart.
    std::shared_ptr<platform::CredentialStore> credentials
        = std::make_shared<platform::InMemoryCredentialStore>();
    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<StoreStatusController> storeStatus;
    std::unique_ptr<MyApp> app;
};

} // namespace root_test
