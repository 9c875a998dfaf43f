#pragma once

#include "config/app_config.h"
#include "main/globals.h"
#include "main/http_hooks.h"
#include "main/service_entries.h"
#include "server/http_client.h"

#include <memory>

namespace testing_support {

// The program's service container as its start-up builds it: the real HTTP client with the
// program's own hooks, and requests in flight keeping the settings gate busy.
inline void installAppContainer(std::shared_ptr<AppConfig> config, PrinterNetwork printers = {},
    app_main::CustomerDisplaySetup customerDisplay = {})
{
    auto client = std::make_shared<HttpClient>();
    client->appendInterceptor(std::make_shared<AppHttpHooks>(appHttpHookSources(config)));
    app_main::setContainer(app_main::buildServiceContainer(
        client, config, std::move(printers), std::move(customerDisplay)));
    config->settingsSafety().registerCheck(
        config.get(), [weak = std::weak_ptr<HttpClient>(client)] {
            const auto shared = weak.lock();
            return shared && shared->inFlightCount() > 0;
        });
}

} // namespace testing_support
