/*
 * Prepares each HTTP request of the terminal and evaluates its response. Before sending, a request
 * waits for the settings gate, is counted as in flight and gets the terminal's headers; the
 * response yields a menu version and the last status, and the end of the request takes it out of
 * the count. The values come through a set of source functions, which appHttpHookSources ties to
 * the running configuration and the process-wide values.
 */
#include "main/http_hooks.h"

#include "cache/cached_menu_service.h"
#include "cache/menu_cache_service.h"
#include "cache/menu_sync_service.h"
#include "config/app_config.h"
#include "main/globals.h"
#include "server/dto/terminal_details.h"
#include "services/terminal_settings_safety.h"

namespace {

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// An unset source counts as having no value, so hooks can be built with only some of the sources
// filled.
template<class T> T callOr(const std::function<T()> &f, T fallback)
{
    return f ? f() : fallback;
}

// A header value that is a whole decimal integer, nothing else.
std::optional<int> digitsValue(const QByteArray &value)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Checked by hand because toInt alone would also accept a sign: "42" passes, while "+42", "-1"
    // and "4.2" give none.
    for (const char c : trimmed) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // Digits alone can still be too large: "99999999999" passes the loop but overflows int, so ok
    // turns false and the result is none.
    bool ok = false;
    const int version = trimmed.toInt(&ok);
    return ok ? std::optional<int>(version) : std::nullopt;
}

} // namespace

AppHttpHookSources appHttpHookSources(std::shared_ptr<AppConfig> config)
{
    AppHttpHookSources s;
    // The sources hold the configuration weakly, so the hooks do not keep it alive. Each call
    // locks it anew, and once it is gone the sources answer with null, an empty value or the
    // device description.
    const std::weak_ptr<AppConfig> weak = config;
    s.gate = [weak]() -> TerminalSettingsSafety * {
        const auto c = weak.lock();
        return c ? &c->settingsSafety() : nullptr;
    };
    s.apiKey = [weak] {
        const auto c = weak.lock();
        return c ? c->apiKey() : QString();
    };
    s.terminalId = [weak] {
        const auto c = weak.lock();
        // Missing details and a missing id both become an empty text, for which setTerminalHeaders
        // sends no header.
        return c && c->terminalDetails() ? c->terminalDetails()->id.value_or(QString()) : QString();
    };
    s.virtualBrandId = [weak]() -> std::optional<QString> {
        const auto c = weak.lock();
        return c ? c->selectedVirtualBrandId() : std::nullopt;
    };
    s.platformVersion = [] { return app_main::deviceDescription().osVersion; };
    s.appVersion = [weak] {
        const auto c = weak.lock();
        return c && c->packageInfo() ? c->packageInfo()->version
                                     : app_main::deviceDescription().packageVersion;
    };
    s.buildNumber = [weak] {
        const auto c = weak.lock();
        return c && c->packageInfo() ? c->packageInfo()->buildNumber
                                     : app_main::deviceDescription().buildNumber;
    };
    s.appliedMenuVersion = []() -> std::optional<int> {
        const auto sync = app_main::menuSyncOrNull();
        // The sync service is null before the container exists, and the menu or its cache may be
        // absent too; with none as the answer the applied-version header is left out.
        if (!sync || !sync->menu() || !sync->menu()->cacheService()) {
            return std::nullopt;
        }
        return sync->menu()->cacheService()->menuVersion();
    };
    s.serverMenuVersion = [](int version) {
        if (const auto sync = app_main::menuSyncOrNull()) {
            sync->onServerVersion(version);
        }
    };
    s.recordLastStatus = [weak](int code, QString message) {
        if (const auto c = weak.lock()) {
            c->setLastStatus(code, std::move(message));
        }
    };
    return s;
}

AppHttpHooks::AppHttpHooks(AppHttpHookSources sources)
    : m_sources(std::move(sources))
{ }

// The search covers the whole encoded URL, so a longer path such as /v1/settings_sync/status
// matches as well.
bool AppHttpHooks::isSettingsSyncRequest(const HttpRequest &request)
{
    return request.url.toString(QUrl::FullyEncoded).contains(QLatin1String("/settings_sync"));
}

QCoro::Task<std::optional<HttpResponse>> AppHttpHooks::onRequest(
    HttpClient &client, HttpRequest &request)
{
    // Settings sync requests pass without waiting at the gate and stay out of the in-flight count.
    if (!isSettingsSyncRequest(request)) {
        if (TerminalSettingsSafety *gate = m_sources.gate ? m_sources.gate() : nullptr) {
            co_await gate->waitUntilAvailable();
        }
        // Counted only after the wait, so a request held at the gate is not yet in flight. The
        // mark tells onEnd that this request was counted.
        client.requestStarted();
        request.marks.insert(kTrackedMark, true);
    }
    // Set after the wait, so that the headers carry the values valid once the gate has opened, not
    // those from before.
    setTerminalHeaders(request);
    co_return std::nullopt;
}

void AppHttpHooks::setTerminalHeaders(HttpRequest &request) const
{
    const QString apiKey = callOr<QString>(m_sources.apiKey, {});
    if (!apiKey.isEmpty()) {
        request.setHeader("X-API-Key", utf8(apiKey));
    }
    const QString terminalId = callOr<QString>(m_sources.terminalId, {});
    if (!terminalId.isEmpty()) {
        request.setHeader("X-Terminal-Id", utf8(terminalId));
    }
    request.setHeader("Platform", "windows");
    request.setHeader("Platform-Version", utf8(callOr<QString>(m_sources.platformVersion, {})));
    request.setHeader("App-Version", utf8(callOr<QString>(m_sources.appVersion, {})));
    request.setHeader("Build-Number", utf8(callOr<QString>(m_sources.buildNumber, {})));
    request.setHeader("Device-Model", QByteArray());
    request.setHeader("Manufacturer", QByteArray());
    request.setHeader("X-Client", "pos");
    request.setHeader("Content-Type", "application/json");
    // Left out only when no brand is selected; unlike the key and terminal id above, an empty text
    // would still be sent.
    if (const auto brand = callOr<std::optional<QString>>(m_sources.virtualBrandId, {})) {
        request.setHeader("X-VIRTUAL-BRAND-ID", utf8(*brand));
    }
    if (const auto version = callOr<std::optional<int>>(m_sources.appliedMenuVersion, {})) {
        request.setHeader("X-Menu-Version-Applied", QByteArray::number(*version));
    }
}

void AppHttpHooks::onResponse(HttpClient &, HttpRequest &, HttpResponse &response)
{
    // A value that is not a plain number is passed over, and the menu sync hears nothing of it.
    if (const auto version = digitsValue(response.header("x-menu-version"));
        version && m_sources.serverMenuVersion) {
        m_sources.serverMenuVersion(*version);
    }
    // Recorded for every response that arrives here, successes as well as errors.
    if (m_sources.recordLastStatus) {
        m_sources.recordLastStatus(response.statusCode, response.statusMessage);
    }
}

// A request without the mark, such as a settings sync, leaves the count alone, so each finish
// matches one start.
void AppHttpHooks::onEnd(HttpClient &client, HttpRequest &request)
{
    // Taking the mark off makes a second end of the same request harmless.
    if (request.marks.take(kTrackedMark).toBool()) {
        client.requestFinished();
    }
}
