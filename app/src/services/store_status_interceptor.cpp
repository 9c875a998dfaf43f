#include "services/store_status_interceptor.h"

#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "services/store_status_gate.h"

#include <QMetaType>

StoreStatusInterceptor::StoreStatusInterceptor(std::shared_ptr<StoreStatusGate> gate)
    : m_gate(std::move(gate))
{ }

bool StoreStatusInterceptor::isProbe(const HttpRequest &request)
{
    const QVariant mark = request.marks.value(kProbeMark);
    return mark.typeId() == QMetaType::Bool && mark.toBool();
}

HttpResponse StoreStatusInterceptor::localAnswer(const QString &message)
{
    Json body = Json::object();
    body["success"] = false;
    body["store_enabled"] = false;
    body["messages"] = Json::array({ jsonText(message) });
    HttpResponse response;
    response.statusCode = 200;
    response.statusMessage = QStringLiteral("OK");
    response.headers.append({ QByteArray("Content-Type"), QByteArray("application/json") });
    response.body = dumpJson(body);
    return response;
}

QCoro::Task<std::optional<HttpResponse>> StoreStatusInterceptor::onRequest(
    HttpClient &, HttpRequest &request)
{
    if (isProbe(request) || !m_gate || !m_gate->isDisabled()) {
        co_return std::nullopt;
    }
    // Answered here, the request still ends through the client, which ends every hook that saw
    // it: the in-flight count the terminal's hooks raised comes back down.
    const QString message = m_gate->message();
    co_return localAnswer(message.isEmpty() ? kFallbackMessage : message);
}

void StoreStatusInterceptor::onResponse(HttpClient &, HttpRequest &, HttpResponse &response)
{
    // Only a body naming the key can be the envelope; the others are not parsed a second time.
    if (!m_gate || !response.body.contains("store_enabled")) {
        return;
    }
    try {
        const ParsedJson body = ParsedJson::parse(response.body);
        if (http_service::isStoreDisabledEnvelope(body.root())) {
            m_gate->markDisabled(body.root());
        }
    } catch (const JsonReadError &) {
        // Not JSON, so not the envelope; the caller reads the body as it is.
    }
}
