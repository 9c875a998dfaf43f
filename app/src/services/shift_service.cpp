/*
 * Builds the shift requests, sends them through HttpService and reads the answers back as Shift
 * objects. Answers come in two shapes, a flat one marked by "success" and a document of resources;
 * the flat one is tried first, and the document is taken out of the answer only when that fails.
 * Ids are checked before a request goes out, so a bad one raises ArgumentError without reaching
 * the server.
 */
#include "services/shift_service.h"

#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"
#include "server/service_reading.h"
#include "utils/clock.h"
#include "utils/errors.h"

namespace {

constexpr char kShiftCollection[] = "shifts";

// The terminal's wall-clock time, written without a zone as the back office expects.
Json shiftLocalTime(const QDateTime &at)
{
    return jsonText(isoDateTimeText(at.toLocalTime()));
}

Json shiftLocalNow()
{
    return shiftLocalTime(Clock::instance().now());
}

// The newer answers: {"success": true, "<key>": ...} with the key present and not null.
bool shiftFlatAnswerHas(JsonValue root, std::string_view key)
{
    const JsonValue success = root["success"];
    // A "success" that is false, missing or not a boolean makes the caller try the next shape, as
    // does a null under the key.
    return root.isObject() && success.isBool() && success.toBool() && !root[key].isAbsent();
}

ApiPath shiftPath(const QString &shiftId)
{
    if (shiftId.isEmpty()) {
        // "shifts/" would address the collection, not the shift.
        throw ArgumentError(
            QStringLiteral("shiftId"), QStringLiteral("must not be empty"), shiftId);
    }
    return ApiPath(kShiftCollection, shiftId);
}

// The answer of a start, expense or end: the flat shift, else the document's single resource.
Shift shiftFromAnswer(ApiAnswer answer)
{
    const JsonValue root = answer.json();
    if (shiftFlatAnswerHas(root, "shift")) {
        return Shift::fromV3Json(root["shift"]);
    }
    // The answer is moved from here, so `root` must not be read after this line.
    const ServerDocument document = std::move(answer).document();
    return Shift::fromJson(document.resource());
}

} // namespace

StartShiftRequest StartShiftRequest::forTerminal(
    const std::optional<QString> &terminalId, double openingAmount)
{
    const QString text = terminalId.value_or(QString());
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    // Empty text and "12a" fail the conversion, while "0" and "-3" convert and are stopped by the
    // range check.
    if (!ok || id <= 0) {
        throw ArgumentError(QStringLiteral("terminal_id"),
            terminalId ? QStringLiteral("is not a terminal id")
                       : QStringLiteral("no terminal is registered"),
            text);
    }
    return { id, openingAmount };
}

Json StartShiftRequest::toJson() const
{
    Json shift = Json::object();
    shift["terminal_id"] = terminalId;
    shift["opening_amount"] = openingAmount;
    shift["start_time"] = shiftLocalNow();
    Json body = Json::object();
    body["shift"] = std::move(shift);
    return body;
}

Json EndShiftRequest::toJson() const
{
    Json body = Json::object();
    body["closing_amount"] = closingAmount;
    // A given end time goes through the same local conversion as the current time, so both reach
    // the server in one format.
    body["end_time"] = endTime ? shiftLocalTime(*endTime) : shiftLocalNow();
    return body;
}

QCoro::Task<std::optional<Shift>> ShiftService::fetchOpenShift()
{
    ApiAnswer answer = co_await m_http->get(ApiPath(kShiftCollection).withQuery("open", "true"));
    const JsonValue root = answer.json();
    if (shiftFlatAnswerHas(root, "shift")) {
        // Even a single shift passes through latestOpen, so one that already has an end time is
        // reported as none.
        co_return latestOpen({ Shift::fromV3Json(root["shift"]) });
    }
    if (shiftFlatAnswerHas(root, "shifts")) {
        const JsonValue list = root["shifts"];
        // A wrong type must throw here, as treating it as an empty list would read as no open
        // shift.
        if (!list.isArray()) {
            throw JsonTypeError(QStringLiteral("open shifts answer: \"shifts\" is not a list"));
        }
        QList<Shift> shifts;
        for (const JsonValue item : list.elements()) {
            shifts.append(Shift::fromV3Json(item));
        }
        co_return latestOpen(shifts);
    }
    // An empty "data" list is a valid answer and ends as none; an answer without a list falls
    // through to the StateError.
    if (root.isObject() && root["data"].isArray()) {
        const ServerDocument document = std::move(answer).document();
        QList<Shift> shifts;
        for (const Resource &resource : document.resources()) {
            shifts.append(Shift::fromJson(resource));
        }
        co_return latestOpen(shifts);
    }
    throw StateError("Unexpected open-shifts response");
}

QCoro::Task<Shift> ShiftService::startShift(StartShiftRequest request)
{
    // The request is a plain struct whose id defaults to 0, so it can arrive without having passed
    // forTerminal.
    if (request.terminalId <= 0) {
        throw ArgumentError(QStringLiteral("terminal_id"), QStringLiteral("is not a terminal id"),
            QString::number(request.terminalId));
    }
    co_return shiftFromAnswer(co_await m_http->post(ApiPath(kShiftCollection), request.toJson()));
}

QCoro::Task<Shift> ShiftService::addExpense(
    QString shiftId, QString description, MinorUnits amount, QString requestId)
{
    // Built first, so that an empty shift id throws before any request is sent.
    ApiPath path = shiftPath(shiftId);
    Json expense = Json::object();
    expense["amount"] = money::toWire(amount);
    expense["description"] = jsonText(description);
    Json body = Json::object();
    // The expense travels as a one-element list inside a change to the shift, so the answer is the
    // whole shift and not the expense.
    body["expenses_attributes"] = Json::array({ std::move(expense) });
    HttpCallOptions options;
    // A repeat of the same expense should carry the same id, since the key is what marks two calls
    // as one.
    options.idempotencyKey = std::move(requestId);
    co_return shiftFromAnswer(co_await m_http->patch(std::move(path), std::move(body), options));
}

QCoro::Task<Shift> ShiftService::endShift(
    QString shiftId, EndShiftRequest request, QString requestId)
{
    ApiPath path = shiftPath(shiftId);
    HttpCallOptions options;
    options.idempotencyKey = std::move(requestId);
    // The body is built at the time of the call: without a fixed endTime, a second call under the
    // same id would carry a later "end_time".
    co_return shiftFromAnswer(co_await m_http->patch(std::move(path), request.toJson(), options));
}

std::optional<Shift> ShiftService::latestOpen(const QList<Shift> &shifts)
{
    const Shift *latest = nullptr;
    for (const Shift &shift : shifts) {
        if (shift.endTime) {
            continue;
        }
        // The strict comparison keeps the first of equal start times. For starts of none, 09:00,
        // 08:00 and 09:00 the second shift wins: it replaces the one without a time, and the later
        // two do not beat it.
        if (!latest
            || (shift.startTime && (!latest->startTime || *shift.startTime > *latest->startTime))) {
            latest = &shift;
        }
    }
    return latest ? std::optional<Shift>(*latest) : std::nullopt;
}
