/*
 * Runs the terminal's real service container against a demo back office in the same process,
 * registers the terminal from that office's own pairing answer, and rings twice. The first call
 * must find the seeded customer with an address, the second must open the pop-up with no customer.
 * Order matters throughout: the controller has to be listening before a call is rung, and the
 * look-up has to be over before a missing customer proves anything.
 */
#include "config/app_config.h"
#include "main/globals.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/server_document.h"
#include "shared/components/caller_id_popup.h"
#include "shared/controllers/caller_id_controller.h"

#include "demo_back_office.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include "own_data_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::waitUntil;

// The demo's calls reach the paired terminal's caller-ID controller through its own services:
// the seeded customer is found by the number's digits, with the address the pop-up reads.
using DemoCallerId = testing_support::TempDirTest;

TEST_F(DemoCallerId, CallsAlternateTheSeededCustomerAndAnUnknownNumber)
{
    OwnDataFolder dataFolder(tempPath(QStringLiteral("user-data")));
    demo::DemoBackOffice office(demo::loadDemoSeed(QStringLiteral(POS_DEMO_SEED_DIR)), 0s);
    const auto config = testing_support::configFromAsset(
        tempPath(QStringLiteral("production.json")), office.configAsset());
    auto client = std::make_shared<HttpClient>();
    client->appendInterceptor(std::make_shared<AppHttpHooks>(appHttpHookSources(config)));
    const auto container = app_main::buildServiceContainer(client, config);
    const QByteArray answer = office.pairingAnswer();
    const ServerDocument document = ServerDocument::parse(answer);
    awaitTask(config->registerTerminal(std::make_shared<TerminalDetails>(TerminalDetails::fromJson(
                                           document.resource(), document.included())),
        answer));
    // A flag the pairing answer leaves out counts as off and stops the test here.
    ASSERT_TRUE(config->terminalDetails()->callerId.value_or(false));
    ASSERT_TRUE(config->terminalDetails()->callerIdPopup.value_or(false));

    const auto controller = container->get<CallerIdController>();
    controller->onInit();
    QStringList rung;
    QObject::connect(&office, &demo::DemoBackOffice::callRung,
        [&](const QString &number) { rung.append(number); });
    // Rung before the office counts a listener, the call could reach nobody.
    ASSERT_TRUE(waitUntil([&] { return office.callListeners() == 1; }, 5s));
    ASSERT_EQ(office.ringCall(), 1);
    // Waits for the addresses as well as the customer, because the address line below is built
    // from them.
    ASSERT_TRUE(waitUntil(
        [&] { return controller->customer() && controller->customer()->addresses; }, 10s));
    EXPECT_EQ(controller->customer()->fullName(), QStringLiteral("Alex Green"));
    EXPECT_EQ(caller_id_popup::addressLine(*controller->customer()),
        QStringLiteral("12 Mill Lane, Demotown, DT1 2AB"));

    // Closed first, so that a visible pop-up below can only come from the second call.
    controller->closePopup();
    ASSERT_EQ(office.ringCall(), 1);
    ASSERT_TRUE(waitUntil([&] { return controller->isPopupVisible(); }, 10s));
    // A visible pop-up may still be waiting for its look-up; with no request unfinished, an empty
    // customer is the final result.
    ASSERT_TRUE(waitUntil([&] { return app_main::unfinishedRequests().isEmpty(); }, 10s));
    EXPECT_FALSE(controller->customer());
    EXPECT_EQ(rung.size(), 2);
    EXPECT_NE(rung.first(), rung.last());
    controller->onClose();
    // Waited for while the office, a local of this test, still exists to answer.
    EXPECT_TRUE(waitUntil([&] { return app_main::inFlightRequestCount() == 0; }));
}

} // namespace
