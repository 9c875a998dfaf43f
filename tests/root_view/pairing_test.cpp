#include "root_fixture.h"

#include "order_processor.h"
#include "peripheral/track_receipts_controller.h"
#include "root/controller_setup.h"
#include "server/error_texts.h"
#include "theme/pos_colors.h"

#include "row_name.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace root_test;

using Home = MyAppState::Home;

class PairingTest : public RootViewTest
{
protected:
    QList<testing_support::RecordedRequest> verifyRequests() const
    {
        return server.requestsTo("POST", QStringLiteral("/api/v3/terminals/verify"));
    }

    // A complete code waits out the quiet time before it is sent.
    bool pairingCodeWaiting() { return state().pairingCodeWaiting(); }
};

TEST_F(PairingTest, SixCharactersPairTheTerminalAfterTheQuietDelayAndLeadToSignIn)
{
    server.on("POST", "/api/v3/terminals/verify", FakeResponse::json(pairingAnswer()));
    startApp();
    ASSERT_EQ(state().home(), Home::pairing);
    ASSERT_NE(qobject_cast<PinPage *>(app->homeScreen()), nullptr);
    const QImage picture = screenshot(QStringLiteral("pairing_page"));
    // The top bar leads with the terminal's own logo, green at its heart.
    const auto *logo = app->findChild<QLabel *>(QStringLiteral("appIcon"));
    ASSERT_NE(logo, nullptr);
    ASSERT_TRUE(logo->isVisible());
    const QColor heart = picture.pixelColor(logo->mapTo(app.get(), logo->rect().center()));
    EXPECT_LE(std::abs(heart.red() - PosColors::primary.red())
            + std::abs(heart.green() - PosColors::primary.green())
            + std::abs(heart.blue() - PosColors::primary.blue()),
        6)
        << heart.name().toStdString();

    typeInto(&MyAppState::handlePairingPin, QStringLiteral("K7Q2M9"));
    EXPECT_EQ(state().currentPin(), QStringLiteral("K7Q2M9"));
    // A seventh character within the quiet time replaces the waiting code and is not sent.
    ASSERT_TRUE(pairingCodeWaiting());
    state().handlePairingPin(QStringLiteral("K7Q2M9X"));
    EXPECT_TRUE(pairingCodeWaiting());
    spin();
    EXPECT_TRUE(verifyRequests().isEmpty());

    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
    const auto verify = verifyRequests();
    ASSERT_EQ(verify.size(), 1);
    EXPECT_EQ(verify.first().body, QByteArray(R"({"pin":"K7Q2M9"})"));
    // The answer named its store: no extra refresh. The company follows the registration, the
    // store and company are read for the customer display, and the brand list for the menu.
    const auto paths = [&] {
        QStringList out;
        for (const auto &request : server.requests()) {
            // The shift status and the menu sync look on their own from the start; they play no
            // part in pairing.
            if (request.path != QStringLiteral("/api/v3/shifts")
                && request.path != QStringLiteral("/api/v3/menu_changes"))
                out << QString::fromUtf8(request.method) + QStringLiteral(" ") + request.path;
        }
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return paths().contains(QStringLiteral("GET /api/v3/store")); }));
    const QStringList seen = paths();
    EXPECT_EQ(seen.first(), QStringLiteral("POST /api/v3/terminals/verify"));
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()),
        QSet<QString>({ QStringLiteral("POST /api/v3/terminals/verify"),
            QStringLiteral("GET /api/v3/companies"), QStringLiteral("GET /api/v3/store"),
            QStringLiteral("GET /api/v3/virtual_brands") }))
        << seen.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(server.lastRequest().header("X-API-Key"), kApiKey.toUtf8());

    EXPECT_EQ(config->apiKey(), kApiKey);
    EXPECT_EQ(config->terminalDetails()->id, kTerminalId);
    EXPECT_EQ(config->currencySymbol(), QStringLiteral("€"));
    EXPECT_EQ(config->currencyCode(), QStringLiteral("EUR"));
    EXPECT_TRUE(config->companyHasLogo());
    EXPECT_TRUE(config->companyWhiteLabel());
    EXPECT_TRUE(state().currentPin().isEmpty());
    EXPECT_TRUE(state().lastPinError().isEmpty());
    EXPECT_TRUE(state().liveOrderEngine()->isRunning());
    ASSERT_NE(qobject_cast<PinPage *>(app->homeScreen()), nullptr);
    screenshot(QStringLiteral("sign_in_page"));
    // Pictured once laid out: the whole PIN card, no scroll bars.
    const auto *scroll = app->findChild<QScrollArea *>(QStringLiteral("signInScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(reportsMention(QStringLiteral("K7Q2M9")));
}

TEST_F(PairingTest, AnAnswerWithoutItsStoreIsFollowedByTheTerminalsOwnRecord)
{
    server.on("POST", "/api/v3/terminals/verify",
        FakeResponse::json(pairingAnswer(QStringLiteral(R"("kitchen_printers": {"data": []})"))));
    server.on("GET", "/api/v3/terminals/t-31",
        FakeResponse::json(terminalDocument(kTerminalId, QStringLiteral(R"("kitchen": true)"))));
    startApp();
    typeInto(&MyAppState::handlePairingPin, QStringLiteral("PAIR01"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));

    EXPECT_EQ(server.requestsTo("GET", QStringLiteral("/api/v3/terminals/t-31")).size(), 1);
    EXPECT_EQ(config->terminalDetails()->kitchen, true);
    // The record read afterwards keeps the key of the pairing.
    EXPECT_EQ(config->apiKey(), kApiKey);
}

TEST_F(PairingTest, ACorrectionBelowSixCharactersCancelsTheWaitingCode)
{
    server.on("POST", "/api/v3/terminals/verify", FakeResponse::json(pairingAnswer()));
    startApp();
    typeInto(&MyAppState::handlePairingPin, QStringLiteral("ABCDEF"));
    ASSERT_TRUE(pairingCodeWaiting());
    state().handlePairingPin(QStringLiteral("ABCDE"));
    // Nothing is left waiting to go out once what is queued has run.
    EXPECT_FALSE(pairingCodeWaiting());
    spin();
    EXPECT_TRUE(verifyRequests().isEmpty());
    EXPECT_EQ(state().home(), Home::pairing);
    EXPECT_EQ(state().currentPin(), QStringLiteral("ABCDE"));
}

struct RefusedPairing
{
    const char *name;
    FakeResponse answer;
    QString shown;
};

void PrintTo(const RefusedPairing &pairing, std::ostream *out)
{
    *out << pairing.name;
}

class RefusedPairingTest : public PairingTest, public testing::WithParamInterface<RefusedPairing>
{
};

// A refused or unusable pairing stores nothing, clears the entry and shows one sentence.
TEST_P(RefusedPairingTest, StoresNothingAndShowsTheSentence)
{
    server.on("POST", "/api/v3/terminals/verify", GetParam().answer);
    startApp();
    typeInto(&MyAppState::handlePairingPin, QStringLiteral("Z9Y8X7"));
    ASSERT_TRUE(waitUntil([&] { return !state().lastPinError().isEmpty(); }, 5s));

    EXPECT_EQ(state().lastPinError(), GetParam().shown);
    EXPECT_TRUE(state().currentPin().isEmpty());
    EXPECT_EQ(state().home(), Home::pairing);
    EXPECT_TRUE(config->apiKey().isEmpty());
    EXPECT_EQ(config->terminalDetails(), nullptr);
    EXPECT_FALSE(prefs->contains(AppConfig::kRegisteredTerminal));
    EXPECT_EQ(verifyRequests().size(), 1);
    EXPECT_FALSE(reportsMention(QStringLiteral("Z9Y8X7")));

    // Typing again clears the sentence.
    state().handlePairingPin(QStringLiteral("Z"));
    EXPECT_TRUE(state().lastPinError().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusedPairingTest,
    testing::Values(RefusedPairing { "NoApiKey", FakeResponse::json(terminalDocument(kTerminalId)),
                        QString(staff_texts::generic) },
        RefusedPairing { "EmptyApiKey",
            FakeResponse::json(terminalDocument(kTerminalId, QStringLiteral(R"("api_key": "")"))),
            QString(staff_texts::generic) },
        RefusedPairing {
            "NotAMap", FakeResponse::json(R"(["terminal"])"), QString(staff_texts::generic) },
        RefusedPairing { "WrongCode", FakeResponse::json("{}", 401), QString(staff_texts::pin) },
        RefusedPairing {
            "ServerDown", FakeResponse::json("{}", 500), QString(staff_texts::server) }),
    testing_support::rowName);

// Once the terminal is stored it is paired: a later step that fails is shown and logged, but
// the terminal goes on to the sign-in page instead of waiting for settings forever.
TEST_F(PairingTest, AFailureAfterTheTerminalIsStoredStillReachesSignIn)
{
    server.on("POST", "/api/v3/terminals/verify", FakeResponse::json(pairingAnswer()));
    server.on("GET", "/api/v3/companies",
        FakeResponse::json(R"({"success": false, "messages": "Company is archived"})", 422));
    config->setCurrencySymbol(QStringLiteral("$"));
    startApp();
    typeInto(&MyAppState::handlePairingPin, QStringLiteral("Q1W2E3"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));

    EXPECT_EQ(state().lastPinError(), QStringLiteral("Company is archived"));
    EXPECT_EQ(config->apiKey(), kApiKey);
    EXPECT_EQ(config->currencySymbol(), QStringLiteral("$"));
    EXPECT_TRUE(state().settingsLoaded());
    // The paired terminal logs: the failure is reported with where it came from and what staff saw.
    bool hinted = false;
    for (const auto &event : recorder().events()) {
        if (event.hint.value(QStringLiteral("location")) == QStringLiteral("_onPinError")) {
            hinted = true;
            EXPECT_EQ(event.hint.value(QStringLiteral("lastPinError")).toString(),
                QStringLiteral("Company is archived"));
        }
    }
    EXPECT_TRUE(hinted);
    EXPECT_FALSE(reportsMention(QStringLiteral("Q1W2E3")));
}

// The brands are read when the terminal is paired, not only at the next start: the menu rail's
// brand switcher and the settings' brand card show at once.
TEST_F(PairingTest, TheBrandListIsReadWhenPaired)
{
    server.on("POST", "/api/v3/terminals/verify", FakeResponse::json(pairingAnswer()));
    server.on("GET", "/api/v3/virtual_brands", FakeResponse::json(R"({"data": [
        {"id": "vb-1", "name": "Demo Pizzeria", "default": true},
        {"id": "vb-2", "name": "Wings Only"}]})"));
    startApp();
    typeInto(&MyAppState::handlePairingPin, QStringLiteral("K7Q2M9"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
    EXPECT_TRUE(config->hasMultipleBrands());
    EXPECT_EQ(config->selectedVirtualBrandId(), QStringLiteral("vb-1"));
}

// Records of documents printed for another back office (another shop whose order ids start
// again) are dropped when the terminal is paired, so the new shop's orders reach the kitchen.
TEST_F(PairingTest, PairingWithAnotherBackOfficeEmptiesThePrintedReceiptRecords)
{
    prefs->setValue(TrackReceiptsController::kOwnerKey, QStringLiteral("s-1@http://127.0.0.1:1/"));
    prefs->setValue(TrackReceiptsController::kRecordsKey,
        QStringLiteral(R"({"7001":{"PrintType.Kitchen":["PrintSource.Auto"]}})"));
    const auto records
        = ControllerRegistry::global().put(app_main::printedReceiptRecords(services()));
    awaitTask(records->ready());
    ASSERT_TRUE(records->hasAny(QStringLiteral("7001"), PrintType::Kitchen))
        << "kept while the terminal is not paired";

    server.on("POST", "/api/v3/terminals/verify", FakeResponse::json(pairingAnswer()));
    startApp();
    typeInto(&MyAppState::handlePairingPin, QStringLiteral("K7Q2M9"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }, 5s));
    EXPECT_FALSE(records->hasAny(QStringLiteral("7001"), PrintType::Kitchen));
    EXPECT_EQ(prefs->value(TrackReceiptsController::kOwnerKey).toString(),
        app_main::localStateOwnerKey(*config));
}

} // namespace
