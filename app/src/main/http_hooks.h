#pragma once

#include "server/http_client.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class TerminalSettingsSafety;

// What the hooks read and write at each request, so that they can be built without the rest of
// the start-up. appHttpHookSources gives the running program's.
struct AppHttpHookSources
{
    // The settings gate requests wait on; none waits nowhere.
    std::function<TerminalSettingsSafety *()> gate;
    // Values of the terminal's headers, read at every request.
    std::function<QString()> apiKey;
    std::function<QString()> terminalId;
    std::function<std::optional<QString>()> virtualBrandId;
    std::function<QString()> platformVersion;
    std::function<QString()> appVersion;
    std::function<QString()> buildNumber;
    // The menu version applied in the menu cache for the selected brand, when a menu sync exists.
    std::function<std::optional<int>()> appliedMenuVersion;
    // Hands a newer menu version the server announced to the menu sync, when it exists.
    std::function<void(int)> serverMenuVersion;
    // Keeps the status of the last answer for the status bar.
    std::function<void(int code, QString message)> recordLastStatus;
};

// The running program's sources: the configuration store, the fixed device description and the
// container's menu sync (none before the container exists).
AppHttpHookSources appHttpHookSources(std::shared_ptr<AppConfig> config);

// The request, response and error hooks of the shared client: the settings gate and the in-flight
// count, the terminal's headers, the server's menu version and the last status.
class AppHttpHooks : public HttpInterceptor
{
public:
    // The request mark of counted requests.
    static inline const QString kTrackedMark = QStringLiteral("settingsSafetyTracked");

    explicit AppHttpHooks(AppHttpHookSources sources);

    QCoro::Task<std::optional<HttpResponse>> onRequest(
        HttpClient &client, HttpRequest &request) override;
    void onResponse(HttpClient &client, HttpRequest &request, HttpResponse &response) override;
    void onEnd(HttpClient &client, HttpRequest &request) override;

    // The requests of the settings sync itself: they neither wait for the gate nor count.
    static bool isSettingsSyncRequest(const HttpRequest &request);

private:
    void setTerminalHeaders(HttpRequest &request) const;

    AppHttpHookSources m_sources;
};
