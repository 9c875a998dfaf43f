#pragma once

#include "http_fixture.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/store_probe.h"
#include "server/dto/terminal_details.h"
#include "services/store_status_interceptor.h"
#include "shared/controllers/store_status_controller.h"

#include "platform/credential_store.h"

#include "config_asset.h"
#include "manual_clock.h"

#include <QTemporaryDir>

namespace store_status_test {

using namespace std::chrono_literals;
using http_test::HttpFixture;
using testing_support::awaitTask;
using testing_support::FakeResponse;

inline const char *const kEnvelopeBody
    = R"({"success":false,"store_enabled":false,"messages":["Account suspended"]})";

// The shared client with the terminal's hooks and the store-status interceptor behind them, a
// configuration whose API root is the fake back office and which holds a registered terminal, and
// a controller whose probe is the real one on that client. Anything the controller draws or reads
// the time from is the test's.
class StoreStatusFixture : public HttpFixture
{
protected:
    StoreStatusFixture()
    {
        config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                .arg(server.baseUrl().toString())
                .toUtf8());
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = terminalId;
        terminal->apiKey = apiKey;
        awaitTask(config->registerTerminal(terminal));
    }

    // Builds the controller and puts its interceptor on the client.
    void start(StoreStatusDeps deps = {})
    {
        if (!deps.prober) {
            deps.prober = [this] { return app_main::probeStoreEnabled(client, config); };
        }
        if (!deps.random) {
            deps.random = [this](int lowest, int highest) {
                draws.push_back({ lowest, highest });
                return drawn;
            };
        }
        if (!deps.clock) {
            deps.clock = &clock;
        }
        controller = std::make_shared<StoreStatusController>(std::move(deps));
        client->appendInterceptor(std::make_shared<StoreStatusInterceptor>(controller));
    }

    // Disables the store the way the server does: one call answered with the envelope.
    void disableThroughServer(const char *body = kEnvelopeBody)
    {
        server.on("GET", "/api/v3/orders", FakeResponse::json(body));
        failureOf(http->get(ApiPath("orders")));
        server.clearRequests();
    }

    QCoro::Task<HttpResponse> sendGet(QString path)
    {
        HttpRequest request;
        request.url = QUrl(server.baseUrl().toString() + path);
        return client->send(std::move(request));
    }

    QTemporaryDir dir;
    std::shared_ptr<AppConfig> config;
    testing_support::ManualClock clock { QDateTime(QDate(2026, 3, 2), QTime(9, 5), Qt::UTC) };
    std::vector<std::pair<int, int>> draws;
    int drawn = 17;
    std::shared_ptr<StoreStatusController> controller;
};

} // namespace store_status_test
