/*
 * Fetches deals and their lines and applies a filled deal to a cart. Deals are read directly on
 * the calling side, while a fetched answer's lines are read on the reading thread. Both line
 * routes end in dealLinesOf, which walks to the relationship and differs only in where a skipped
 * line is reported. The static readers take documents or bytes from elsewhere, so a subclass can
 * reuse the same parsing without a request.
 */
#include "server/deal_service.h"

#include "server/dto/requests/deal_request.h"
#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/server_document.h"
#include "server/service_reading.h"
#include "server/unknown_code_report.h"

namespace {

// One step of the way from the answer to its deal lines; a missing step fails the read.
JsonValue dealLinesStep(JsonValue from, const char *key)
{
    // The thrown message names the step that failed, so an answer without the relationship reads:
    // Deal lines answer: "deal_lines" is missing.
    const JsonValue next = from[key];
    if (next.isAbsent()) {
        throw JsonTypeError(
            QStringLiteral("Deal lines answer: \"%1\" is missing").arg(QLatin1String(key)));
    }
    return next;
}

const QString kDealLine = QStringLiteral("deal line");

// The lines of the deal's "deal_lines" relationship; a line that does not read goes to `skipped`.
template<class Skipped> QList<DealLine> dealLinesOf(const ServerDocument &document, Skipped skipped)
{
    JsonValue lines = document.data();
    for (const char *key : { "relationships", "deal_lines", "data" }) {
        // Each pass replaces `lines` with its child, going from the document's data through
        // "relationships" and "deal_lines" to the inner "data". The order of the keys is the path
        // itself.
        lines = dealLinesStep(lines, key);
    }
    // The reader lambda holds a reference into the document. That is sound because readElements
    // finishes before this function returns, while the caller still holds the document.
    const Included &included = document.included();
    return service_reading::readElements(
        lines, kDealLine,
        [&included](JsonValue reference) { return DealLine::fromJson(reference, included); },
        std::move(skipped));
}

// dealLinesOf on the reading thread, the lines left out handed to the caller's `skip`.
QList<DealLine> dealLinesSkippingTo(
    const ServerDocument &document, service_reading::SkipElement &skip)
{
    return dealLinesOf(document, [&skip](JsonValue line, std::exception_ptr error) {
        skip(Resource(line), std::move(error));
    });
}

} // namespace

QCoro::Task<QList<Deal>> DealService::getDeals()
{
    co_return readDeals(service_reading::listDocument(co_await m_http->get(ApiPath("deals"))));
}

QList<Deal> DealService::readDeals(const ServerDocument &document)
{
    // The lambda drops the included records because a deal is read from its own resource alone.
    return service_reading::readLoggedList(document, QStringLiteral("deal"),
        [](const Resource &resource, const Included &) { return Deal::fromJson(resource); });
}

QCoro::Task<QList<DealLine>> DealService::getDealLines(QString dealId)
{
    // The request is awaited first, then the whole answer is moved to the reading thread, so
    // parsing a large list of lines does not hold up the caller's thread.
    ApiAnswer answer = co_await m_http->get(ApiPath("deals", dealId, "products"));
    co_return co_await service_reading::readDocumentOffThread(
        std::move(answer), kDealLine, dealLinesSkippingTo);
}

// The variant without a thread switch: it reads where it is called and logs each skipped line at
// once, instead of handing it to a `skip` callback.
QList<DealLine> DealService::readDealLines(const ServerDocument &document)
{
    return dealLinesOf(document, [](JsonValue, std::exception_ptr error) {
        service_reading::logSkipped(kDealLine, std::move(error));
    });
}

// Takes the stored bytes by value and moves them on, so the caller's buffer need not outlive the
// task.
QCoro::Task<QList<DealLine>> DealService::readDealLinesOffThread(QByteArray bytes)
{
    co_return co_await service_reading::readDocumentOffThread(
        std::move(bytes), kDealLine, dealLinesSkippingTo);
}

QCoro::Task<QList<DealLine>> DealService::readDealLinesOffThread(ServerDocument document)
{
    co_return co_await service_reading::readDocumentOffThread(
        std::move(document), kDealLine, dealLinesSkippingTo);
}

QCoro::Task<Order> DealService::applyDeal(DealRequest request, QString dealId)
{
    // Built before the call so that a deal without lines sends nothing.
    HttpService::Json body = request.toJson();
    // The answer is the updated cart, read as an order with its included records.
    const ServerDocument document
        = std::move(co_await m_http->post(ApiPath("deals", dealId, "apply"), std::move(body)))
              .document();
    Order order = Order::fromJson(document.resource(), document.included());
    // Codes the order reader did not know are reported here, after a successful read, and the
    // order is still returned to the caller.
    unknown_code_report::reportOrder(order);
    co_return order;
}
