/*
 * Sends clock calls over HTTP and checks the shape of each answer before decoding it. Transport,
 * shape and decoding failures are all caught in the calling method and leave it as a
 * ClockInOutException carrying humanized text.
 */
#include "services/clock_in_out_service.h"

#include "server/error_texts.h"
#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"

namespace {

const QString kClockPinContext = QStringLiteral("pin");

} // namespace

Json ClockInOutRequest::toJson() const
{
    Json inner = Json::object();
    inner["user_pin"] = jsonText(userPin);
    inner["terminal_id"] = terminalId;
    if (clockOutAll) {
        inner["clock_out_all"] = true;
    }
    Json body = Json::object();
    body["clock_in_out"] = std::move(inner);
    return body;
}

ClockInOutException::ClockInOutException(const QString &text)
    : std::runtime_error(text.toStdString())
{ }

QCoro::Task<QList<ClockInOut>> ClockInOutService::getActiveClockInOuts()
{
    std::exception_ptr failure;
    try {
        const ApiAnswer answer
            = co_await m_http->get(ApiPath("clock_in_outs").withQuery("active_only", "true"));
        const JsonValue root = answer.json();
        // A missing or non-boolean "success" counts as failure, the same as false.
        if (!root.isObject() || !root["success"].isBool() || !root["success"].toBool()) {
            throw JsonTypeError(QStringLiteral("clock_in_outs answer: not a successful object"));
        }
        const JsonValue list = root["clock_in_outs"];
        QList<ClockInOut> out;
        // A null list in a successful answer means nobody is clocked in; another non-array value
        // is an error.
        if (list.isNull()) {
            co_return out;
        }
        if (!list.isArray()) {
            throw JsonTypeError(
                QStringLiteral("clock_in_outs answer: \"clock_in_outs\" is not a list"));
        }
        // One entry that fails to decode fails the whole call, so a shortened list is never
        // returned.
        for (const JsonValue item : list.elements()) {
            out.append(ClockInOut::fromJson(item));
        }
        co_return out;
    } catch (const ClockInOutException &) {
        // Its text is already meant for staff, so it passes on without being humanized again.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    throw ClockInOutException(humanizeError(failure));
}

QCoro::Task<ClockInOutResponse> ClockInOutService::clockInOut(ClockInOutRequest request)
{
    std::exception_ptr failure;
    try {
        const ApiAnswer answer = co_await m_http->post(ApiPath("clock_in_outs"), request.toJson());
        if (!answer.json().isObject()) {
            throw JsonTypeError(QStringLiteral("clock_in_outs answer: not an object"));
        }
        co_return ClockInOutResponse::fromJson(answer.json());
    } catch (...) {
        failure = std::current_exception();
    }
    // The "pin" context goes only with this call, letting a refusal here be worded as a PIN
    // problem; the list call passes none.
    throw ClockInOutException(humanizeError(failure, kClockPinContext));
}
