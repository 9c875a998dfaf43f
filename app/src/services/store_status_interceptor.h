#pragma once

#include "server/http_client.h"

#include <QString>

#include <memory>

class StoreStatusGate;

// The store-disabled hooks of the shared client, behind the terminal's own hooks. While the store
// is disabled every request is answered on the terminal with the envelope instead of being sent,
// except the store probe; every answer that is the envelope disables the store.
class StoreStatusInterceptor : public HttpInterceptor
{
public:
    // The request mark (true) of the store probe, which passes while the store is disabled.
    static inline const QString kProbeMark = QStringLiteral("store_status_probe");
    // The reason of the local answer when the server gave none.
    static inline const QString kFallbackMessage = QStringLiteral("Store is disabled.");

    explicit StoreStatusInterceptor(std::shared_ptr<StoreStatusGate> gate);

    QCoro::Task<std::optional<HttpResponse>> onRequest(
        HttpClient &client, HttpRequest &request) override;
    void onResponse(HttpClient &client, HttpRequest &request, HttpResponse &response) override;

    static bool isProbe(const HttpRequest &request);
    // The answer written on the terminal: status 200 and
    // {"success": false, "store_enabled": false, "messages": [message]}.
    static HttpResponse localAnswer(const QString &message);

private:
    std::shared_ptr<StoreStatusGate> m_gate;
};
