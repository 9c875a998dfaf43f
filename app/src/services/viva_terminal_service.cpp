/*
 * Turns each terminal operation into one HTTP request and its answer into a typed result. Paths
 * are built by vivaTerminalPath from the terminal and an action; a refund alone is posted to the
 * order's payments instead. Status reads and app results share vivaStatusOf, and both kinds of
 * sale share vivaSaleBody, so each pair keeps one format. Nothing is caught or retried here, so a
 * failed request or an unreadable answer ends the coroutine with its exception.
 */
#include "services/viva_terminal_service.h"

#include "server/http_service.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"

#include "utils/errors.h"

namespace {

constexpr char kVivaTerminalsPath[] = "viva/terminals";

ApiPath vivaTerminalPath(const QString &terminal, const char *action)
{
    return ApiPath(kVivaTerminalsPath, terminal, action);
}

// Takes the answer by value because the document is moved out of it; the answer must not be used
// afterwards.
VivaTerminalStatus vivaStatusOf(ApiAnswer answer)
{
    const ServerDocument document = std::move(answer).document();
    return VivaTerminalStatus::fromJson(viva_terminal_service::answerData(document));
}

// The amount goes as text and is left out for none, which is how a sale of the whole amount due is
// asked for. A leg of zero is still sent, since the test is for presence and not for value.
Json vivaSaleBody(const QString &orderId, const std::optional<MinorUnits> &legAmount)
{
    Json body = Json::object();
    body["order_id"] = jsonText(orderId);
    if (legAmount) {
        body["amount"] = jsonText(money::digits(*legAmount));
    }
    return body;
}

} // namespace

QCoro::Task<VivaTerminalList> VivaTerminalService::getTerminals()
{
    const ServerDocument document
        = std::move(co_await m_http->get(ApiPath(kVivaTerminalsPath))).document();
    co_return VivaTerminalList::fromDocument(document);
}

// The terminal is taken by value, as in the other coroutines here: a reference could dangle while
// the request is awaited.
QCoro::Task<VivaTerminalStatus> VivaTerminalService::getStatus(QString terminal)
{
    co_return vivaStatusOf(co_await m_http->get(vivaTerminalPath(terminal, "status")));
}

QCoro::Task<VivaTerminalStatus> VivaTerminalService::appResult(
    QString terminal, VivaAppResultReport report)
{
    Json body = Json::object();
    body["client_transaction_id"] = jsonText(report.clientTransactionId);
    body["status"] = jsonText(report.status);
    putIfSet(body, "transaction_id", report.transactionId);
    putIfSet(body, "message", report.message);
    putIfSet(body, "card_brand", report.cardBrand);
    putIfSet(body, "card_last4", report.cardLast4);
    co_return vivaStatusOf(
        co_await m_http->post(vivaTerminalPath(terminal, "app_result"), std::move(body)));
}

// Completion means that the request was answered, not that the terminal has stopped; its state has
// to be read separately with getStatus.
QCoro::Task<void> VivaTerminalService::cancel(QString terminal)
{
    co_await m_http->post(vivaTerminalPath(terminal, "cancel"), Json::object());
}

QCoro::Task<VivaRefundStart> VivaTerminalService::startRefund(VivaRefundRequest request)
{
    Json payment = Json::object();
    // The sign is dropped before the conversion and put back after it, so amounts of 500 and -500
    // both go out as the negative of toWire(500).
    payment["amount"] = -money::toWire(request.amount < 0 ? -request.amount : request.amount);
    payment["payment_method_id"] = request.paymentMethodId;
    putIfSet(payment, "charge_id", request.chargeId);
    payment["user_pin"] = jsonText(request.userPin);
    if (request.vivaApp) {
        payment["viva_app"] = true;
    }
    Json body = Json::object();
    body["order_payment"] = std::move(payment);
    const ServerDocument document = std::move(
        co_await m_http->post(ApiPath("orders", request.orderId, "payments"), std::move(body)))
                                        .document();
    std::optional<VivaRefundStart> start;
    const JsonValue meta = document.meta();
    // A meta that is not an object is not indexed; an empty value takes its place and the check on
    // start below decides.
    const JsonValue refund = meta.isObject() ? meta["viva_refund"] : JsonValue();
    if (!refund.isAbsent()) {
        start = VivaRefundStart::fromJson(refund);
    }
    // The payment has already been posted at this point, so a caller that simply tries again posts
    // a second one.
    if (!start) {
        throw StateError(kRefundNotStarted);
    }
    co_return std::move(*start);
}

QCoro::Task<VivaSaleResult> VivaTerminalService::sale(
    QString terminal, QString orderId, std::optional<MinorUnits> legAmount)
{
    const ServerDocument document = std::move(
        co_await m_http->post(vivaTerminalPath(terminal, "sale"), vivaSaleBody(orderId, legAmount)))
                                        .document();
    co_return VivaSaleResult::fromJson(viva_terminal_service::answerData(document));
}

QCoro::Task<VivaAppSale> VivaTerminalService::appSale(
    QString terminal, QString orderId, std::optional<MinorUnits> legAmount)
{
    const ServerDocument document
        = std::move(co_await m_http->post(
                        vivaTerminalPath(terminal, "app_sale"), vivaSaleBody(orderId, legAmount)))
              .document();
    co_return VivaAppSale::fromJson(viva_terminal_service::answerData(document));
}

QCoro::Task<void> VivaTerminalService::reportTiming(QString terminal, QString orderId,
    QString outcome, QString route, QMap<QString, qint64> timings)
{
    Json marks = Json::object();
    for (auto it = timings.cbegin(); it != timings.cend(); ++it) {
        // The step names become the JSON keys as they are, so a mark named "start" with 1200 is
        // sent as "start": 1200.
        marks[it.key().toStdString()] = it.value();
    }
    Json body = Json::object();
    body["order_id"] = jsonText(orderId);
    body["route"] = jsonText(route);
    body["outcome"] = jsonText(outcome);
    body["timings"] = std::move(marks);
    co_await m_http->post(vivaTerminalPath(terminal, "timing"), std::move(body));
}
