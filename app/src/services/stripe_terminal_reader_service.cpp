/*
 * Sends the reader operations to the server as requests under one base path and decodes the
 * answers, except for a cancel, whose answer is dropped. Nothing is remembered between calls, so a
 * caller that follows a payment has to ask for the status again.
 */
#include "services/stripe_terminal_reader_service.h"

#include "server/http_service.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"
#include "server/service_reading.h"

namespace {

constexpr char kReadersPath[] = "stripe/terminal_readers";

// The reader id and the action become separate path parts: "r1" with "collect" addresses the
// collect action of reader r1.
ApiPath readerPath(const QString &readerId, const char *action)
{
    return ApiPath(kReadersPath, readerId, action);
}

// The reader answers are plain objects under "data".
JsonValue readerAnswerData(const ServerDocument &document)
{
    return document.resource().json();
}

} // namespace

QString StripeTerminalReaderService::collectAmountText(double amount)
{
    return QString::number(amount, 'f', 2);
}

QCoro::Task<QList<TerminalReader>> StripeTerminalReaderService::getReaders(bool sync)
{
    ApiPath path(kReadersPath);
    if (sync) {
        // Without `sync` the parameter is left out altogether, not sent as "false".
        path.withQuery("sync", "true");
    }
    const ServerDocument document
        = service_reading::listDocument(co_await m_http->get(std::move(path)));
    co_return service_reading::readLoggedList(
        document, QStringLiteral("card reader"), [](const Resource &resource, const Included &) {
            return TerminalReader::fromJson(resource);
        });
}

QCoro::Task<TerminalReaderStatus> StripeTerminalReaderService::getStatus(QString readerId)
{
    const ServerDocument document
        = std::move(co_await m_http->get(readerPath(readerId, "status"))).document();
    co_return TerminalReaderStatus::fromJson(readerAnswerData(document));
}

QCoro::Task<TerminalCollectResult> StripeTerminalReaderService::collect(
    QString readerId, QString orderId, std::optional<double> amount)
{
    Json body = Json::object();
    body["order_id"] = jsonText(orderId);
    // With no amount the key is missing from the body, not null. An amount of 0 counts as given
    // and is sent as "0.00".
    if (amount) {
        body["amount"] = jsonText(collectAmountText(*amount));
    }
    const ServerDocument document
        = std::move(co_await m_http->post(readerPath(readerId, "collect"), std::move(body)))
              .document();
    co_return TerminalCollectResult::fromJson(readerAnswerData(document));
}

QCoro::Task<void> StripeTerminalReaderService::cancel(QString readerId)
{
    // The path alone names the reader and the action, so the body is an empty object.
    co_await m_http->post(readerPath(readerId, "cancel"), Json::object());
}
