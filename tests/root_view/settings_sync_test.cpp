#include "root_fixture.h"

#include "server/json/parsed_json.h"
#include "services/terminal_settings_sync.h"

#include "fake_push_channel.h"

namespace {

using namespace root_test;
using Home = MyAppState::Home;

const QString kSyncPath = QStringLiteral("/api/v3/terminals/t-31/settings_sync");
const QString kAckPath = QStringLiteral("/api/v3/terminals/t-31/settings_sync/acknowledge");

// The running program with the store-settings channel switched on.
class SettingsSyncRootTest : public RootViewTest
{
protected:
    SettingsSyncRootTest() { pushChannel = true; }
};

TEST_F(SettingsSyncRootTest, AfterPairingTheTerminalSubscribesToStoreSettingsAndAppliesRequests)
{
    server.on("POST", "/api/v3/terminals/verify", FakeResponse::json(pairingAnswer()));
    server.on("POST", kAckPath, FakeResponse::json(QByteArray(R"({"accepted": true})")));
    const QByteArray snapshot
        = terminalDocument(kTerminalId, QStringLiteral(R"("kick_cash_drawer": true)"));
    server.on("GET", kSyncPath,
        FakeResponse::json(QByteArray(R"({"sync": {"request_id": "r-1", "version": 1,
            "status": "pending", "settings": )")
            + snapshot + "}}"));
    startApp();
    const auto sync = services().get<TerminalSettingsSync>();
    ASSERT_TRUE(sync->isRunning());

    typeInto(&MyAppState::handlePairingPin, QStringLiteral("K7Q2M9"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == Home::signIn; }));
    EXPECT_TRUE(server.requestsTo("GET", kSyncPath).isEmpty());

    // The sync's own clock reaches its poll period: the first cycle for the paired terminal
    // subscribes to the channel and applies the pending request.
    for (int tick = 0; tick < TerminalSettingsSync::kPollPeriodTicks; ++tick) {
        sync->tick();
    }
    // Requests of other screens in flight may defer it; the sync's running tick retries.
    ASSERT_TRUE(waitUntil(
        [&] { return sync->isSubscribed() && config->terminalDetails()->kickCashDrawer == true; }));
    awaitTask(sync->poll());
    EXPECT_TRUE(server.cable().subscribedIdentifiers().contains(
        QStringLiteral(R"({"channel":"StoreSettingsChannel"})")));
    EXPECT_FALSE(server.requestsTo("GET", kSyncPath).isEmpty());
    EXPECT_EQ(config->terminalDetails()->kickCashDrawer, true);
    EXPECT_EQ(config->apiKey(), kApiKey);
    QStringList acks;
    for (const auto &request : server.requestsTo("POST", kAckPath)) {
        const QString status = ParsedJson::parse(request.body).root()["status"].text();
        if (status != u"deferred") {
            acks.append(status);
        }
    }
    // A cycle whose apply found the gate taken by then says "applying" again on its retry; a
    // later cycle answers the handled request from its receipt. It is applied once.
    const qsizetype applied = acks.indexOf(QStringLiteral("applied"));
    ASSERT_GT(applied, 0) << acks.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(acks.at(applied - 1), QStringLiteral("applying"));
    EXPECT_EQ(acks.lastIndexOf(QStringLiteral("applying")), applied - 1);
    EXPECT_FALSE(config->settingsSafety().applying());
    EXPECT_FALSE(prefs->value(QStringLiteral("terminalSettingsSyncReceipt.t-31"))
                     .toString()
                     .contains(kApiKey));
}

} // namespace
