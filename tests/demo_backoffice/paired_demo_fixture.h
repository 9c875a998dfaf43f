/*
 * SetUp builds a chain in which each step needs the one before it: a private data folder, the
 * office, a configuration read from the asset that office supplies, and services whose HTTP client
 * takes its hook sources from that configuration. Pairing makes no network call: the office's own
 * pairing answer is parsed and registered directly in the configuration.
 */
#pragma once

#include "config/app_config.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/server_document.h"

#include "demo_back_office.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include "own_data_folder.h"

#include <memory>
#include <optional>

namespace demo_test {

// The seeded demo back office on loopback and a terminal paired with it, whose own services
// (from `container`) talk to it.
class PairedDemoTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // Set before the services are built, so none of them can look in the user's real data
        // folder first.
        dataFolder.emplace(tempPath(QStringLiteral("user-data")));
        office = std::make_unique<demo::DemoBackOffice>(
            demo::loadDemoSeed(QStringLiteral(POS_DEMO_SEED_DIR)), std::chrono::seconds(0));
        config
            = testing_support::configFromAsset(tempPath("production.json"), office->configAsset());
        auto client = std::make_shared<HttpClient>();
        client->appendInterceptor(std::make_shared<AppHttpHooks>(appHttpHookSources(config)));
        container = app_main::buildServiceContainer(client, config);
        const QByteArray answer = office->pairingAnswer();
        const ServerDocument document = ServerDocument::parse(answer);
        testing_support::awaitTask(
            config->registerTerminal(std::make_shared<TerminalDetails>(TerminalDetails::fromJson(
                                         document.resource(), document.included())),
                answer));
    }

    // Members are destroyed in reverse order: the container goes before the configuration and
    // office, and the environment variable is restored last.
    std::optional<OwnDataFolder> dataFolder;
    std::unique_ptr<demo::DemoBackOffice> office;
    std::shared_ptr<AppConfig> config;
    std::unique_ptr<ServiceContainer> container;
};

} // namespace demo_test
