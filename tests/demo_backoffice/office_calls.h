#pragma once

#include "demo_back_office.h"

#include "await.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <vector>

// Calls to the demo back office over loopback, as a terminal makes them, and what its documents
// relate.
namespace office_calls {

using Doc = nlohmann::json;

struct Answer
{
    int status = 0;
    Doc body;
};

// One call to the office, with `key` as the terminal's API key.
inline Answer call(const demo::DemoBackOffice &office, const QByteArray &method,
    const QString &path, const QString &key, const Doc &body = Doc())
{
    using namespace std::chrono_literals;
    QNetworkAccessManager network;
    QNetworkRequest request(office.baseUrl().resolved(QUrl(QStringLiteral("api/v3/") + path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("X-API-Key", key.toUtf8());
    const QByteArray bytes = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, bytes));
    if (!testing_support::waitUntil([&] { return reply->isFinished(); }, 10s)) {
        return {};
    }
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        Doc::parse(reply->readAll().toStdString(), nullptr, false) };
}

// Pairs with the seed's code; the API key handed out.
inline QString pair(const demo::DemoBackOffice &office)
{
    const Answer paired = call(office, "POST", QStringLiteral("terminals/verify"), QString(),
        { { "pin", office.seed().pairingCode.toStdString() } });
    return QString::fromStdString(
        paired.body["data"]["attributes"].value("api_key", std::string()));
}

inline qint64 pence(const Doc &value)
{
    if (value.is_string()) {
        return std::llround(std::stod(value.get<std::string>()) * 100);
    }
    return value.is_number() ? std::llround(value.get<double>() * 100) : 0;
}

inline const Doc *resource(const Doc &included, const Doc &reference)
{
    for (const Doc &r : included) {
        if (r.value("type", Doc()) == reference.value("type", Doc())
            && r.value("id", Doc()) == reference.value("id", Doc())) {
            return &r;
        }
    }
    return nullptr;
}

// The records `order` relates under `name` (one or many), as `included` has them.
inline std::vector<Doc> related(const Doc &order, const Doc &included, const char *name)
{
    std::vector<Doc> found;
    const Doc data = order.value("relationships", Doc::object())
                         .value(name, Doc::object())
                         .value("data", Doc::array());
    for (const Doc &reference : data.is_array() ? data : Doc::array({ data })) {
        if (const Doc *r = reference.is_object() ? resource(included, reference) : nullptr) {
            found.push_back(*r);
        }
    }
    return found;
}

} // namespace office_calls
