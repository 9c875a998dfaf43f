/*
 * Finds out with one request whether the store is enabled and turns the outcome into a
 * StoreProbeResult. The status controller gets the probe without arguments through
 * storeStatusDeps; that one takes the client and configuration from the container and passes them
 * to the probe that sends the request. What cannot be settled becomes inconclusive, with a log
 * line when an exception was caught.
 */
#include "main/store_probe.h"

#include "config/app_config.h"
#include "main/globals.h"
#include "main/service_container.h"
#include "server/api_path.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "server/json/parsed_json.h"
#include "services/store_status_interceptor.h"
#include "utils/log_categories.h"

namespace app_main {

namespace {

void printProbeFailure(const QString &reason)
{
    qCWarning(lcStoreStatus).noquote() << QStringLiteral("probe request failed: ") + reason;
}

} // namespace

QCoro::Task<StoreProbeResult> probeStoreEnabled(
    std::shared_ptr<HttpClient> client, std::shared_ptr<AppConfig> config)
{
    const QString terminalId = config && config->terminalDetails()
        ? config->terminalDetails()->id.value_or(QString())
        : QString();
    // A null configuration also ends here, because it yields an empty id; the code below can
    // therefore use config without another test.
    if (!client || terminalId.isEmpty()) {
        co_return StoreProbeResult::inconclusive;
    }

    HttpRequest request;
    request.method = "GET";
    request.url = QUrl(config->apiUrl() + ApiPath("api/v3/terminals", terminalId).toString());
    // A kept answer would describe an earlier state of the store.
    request.noCache = true;
    request.marks.insert(StoreStatusInterceptor::kProbeMark, true);

    QString failure;
    try {
        const HttpResponse response = co_await client->send(std::move(request));
        // Tested before parsing, because an empty body is not valid JSON and would otherwise end
        // as inconclusive instead of enabled.
        if (response.body.trimmed().isEmpty()) {
            co_return StoreProbeResult::enabled;
        }
        const ParsedJson body = ParsedJson::parse(response.body);
        co_return http_service::isStoreDisabledEnvelope(body.root())
            ? StoreProbeResult::stillDisabled
            : StoreProbeResult::enabled;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown failure");
    }
    printProbeFailure(failure);
    co_return StoreProbeResult::inconclusive;
}

QCoro::Task<StoreProbeResult> probeStoreEnabled()
{
    if (!hasContainer()) {
        co_return StoreProbeResult::inconclusive;
    }
    std::shared_ptr<HttpClient> client;
    std::shared_ptr<AppConfig> config;
    try {
        // Both are held as shared pointers and moved into the request's coroutine, which keeps its
        // own share of them while it waits.
        client = container().get<HttpClient>();
        config = container().get<AppConfig>();
    } catch (const std::exception &e) {
        printProbeFailure(QString::fromUtf8(e.what()));
        co_return StoreProbeResult::inconclusive;
    }
    co_return co_await probeStoreEnabled(std::move(client), std::move(config));
}

StoreStatusDeps storeStatusDeps()
{
    StoreStatusDeps deps;
    // The lambda captures nothing and looks the container up on each call, so these dependencies
    // can be built before the container exists.
    deps.prober = [] { return probeStoreEnabled(); };
    return deps;
}

} // namespace app_main
