#pragma once

#include "order_cache_fixture.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/controller_registry.h"
#include "order_processor.h"
#include "server/dto/terminal_details.h"
#include "services/terminal_settings_safety.h"
#include "shared/new_order_controller.h"

#include "config_asset.h"
#include "hand_timers.h"
#include "manual_clock.h"

#include <QTemporaryDir>

#include <vector>

namespace order_engine_test {

using namespace order_cache_test;
using Ms = std::chrono::milliseconds;

using testing_support::HandTimers;

// The engine over the real order cache against the fake back office, with a registered terminal
// and hand-driven timers.
class EngineFixture : public OrderCacheFixture
{
protected:
    EngineFixture()
    {
        config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":true})")
                .arg(server.baseUrl().toString())
                .toUtf8(),
            prefs);
        timers = std::make_shared<HandTimers>();
        // Reconciliation passes find nothing scheduled unless a test says otherwise.
        server.on("GET", kOrdersPath, FakeResponse::json(orderPage({})));
    }
    // The engine's requests still on their way end while the configuration and its settings
    // gate, which their handling goes through, still exist.
    ~EngineFixture() override
    {
        if (engine) {
            engine->stop();
        }
        testing_support::waitUntil([this] { return client->inFlightCount() == 0; });
        testing_support::spin();
        engine.reset();
    }

    void registerTerminal(std::function<void(TerminalDetails &)> settings = {})
    {
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("31");
        terminal->apiKey = QStringLiteral("key");
        if (settings) {
            settings(*terminal);
        }
        awaitTask(config->registerTerminal(terminal));
    }

    void startEngine(std::shared_ptr<PrintManager> printing = nullptr)
    {
        engine = std::make_shared<OrderProcessor>(cache, config, std::move(printing), timers,
            [] { return ControllerRegistry::global().findOrNull<NewOrderController>(); });
        engine->start();
    }

    bool channelOpen()
    {
        return waitUntil(
            [this] { return server.cable().subscribedIdentifiers().contains(kOrdersChannel); });
    }

    int confirmCalls(const QString &id) const
    {
        return int(server.requestsTo("POST", kOrdersPath + "/" + id + "/confirm").size());
    }

    int metric(const char *key) const { return engine->getMetrics().value(key).toInt(); }

    // Waits until the engine has no work under way: each of its passes, pushed orders and
    // firings runs as an operation of the settings gate, and its requests go through the client.
    // Work a finished step set off (an announced order's rules) has run by then too.
    bool engineIdle()
    {
        return waitUntil([this] {
            return config->settingsSafety().runningOperations() == 0
                && client->inFlightCount() == 0;
        });
    }

    testing_support::ManualClock clock { at(12) };
    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<HandTimers> timers;
    std::shared_ptr<OrderProcessor> engine;
};

} // namespace order_engine_test
