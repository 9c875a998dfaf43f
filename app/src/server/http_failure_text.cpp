/*
 * Finds the message for staff in a failure answer and prepares paths and bodies for reports. Both
 * message extractors share one ordered search and differ only in whether an "errors" value of
 * another shape counts. The body texts are built with a bound and then get a marker naming how
 * much was cut, so that a large answer does not fill a report.
 */
#include "server/http_failure_text.h"

#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/parsed_json.h"
#include "server/json/value_parsers.h"

namespace {

QString truncatedMarker(qsizetype cut)
{
    return QStringLiteral("\u2026 (truncated %1 chars)").arg(cut);
}

QString withMarker(const BoundedText &bounded)
{
    // totalLength counts the whole text, not just the part kept: with 5,000 characters the first
    // 4,096 stay and the marker says 904.
    if (bounded.totalLength <= reportTextLimit) {
        return bounded.text;
    }
    return bounded.text + truncatedMarker(bounded.totalLength - reportTextLimit);
}

// An element's text: an error object's "detail" (as `[{"detail": "Order is locked"}]` sends it)
// is the sentence itself, not the object's text form; anything else is its text form.
QString elementText(JsonValue element)
{
    if (element.isObject()) {
        const JsonValue detail = element["detail"];
        // An empty or non-text "detail" is passed over, and the whole object is shown instead.
        if (detail.isText() && !detail.textView().empty()) {
            return detail.text();
        }
    }
    return jsonTextForm(element);
}

std::optional<QString> joinedList(JsonValue list)
{
    // An empty list counts as no message, so that the search goes on to the next candidate instead
    // of ending with an empty text.
    if (!list.isArray() || list.size() == 0) {
        return std::nullopt;
    }
    QStringList parts;
    for (const JsonValue element : list.elements()) {
        parts << elementText(element);
    }
    return parts.join(QLatin1String(", "));
}

std::optional<QString> nonEmptyText(JsonValue value)
{
    if (value.isText() && !value.textView().empty()) {
        return value.text();
    }
    return std::nullopt;
}

std::optional<QString> serverText(JsonValue answer, bool anyErrorsValue)
{
    if (!answer.isObject()) {
        return std::nullopt;
    }
    const JsonValue messages = answer["messages"];
    const JsonValue errors = answer["errors"];
    if (auto t = joinedList(messages)) {
        return t;
    }
    if (auto t = nonEmptyText(messages)) {
        return t;
    }
    if (auto t = joinedList(errors)) {
        return t;
    }
    if (auto t = nonEmptyText(errors)) {
        return t;
    }
    // Reached only when "errors" is neither a filled list nor a non-empty text, for instance an
    // object of messages by field. A bool carries no message and is skipped.
    if (anyErrorsValue && !errors.isAbsent() && !errors.isBool()) {
        return jsonTextForm(errors);
    }
    return nonEmptyText(answer["error"]);
}

} // namespace

bool isSuccessFalse(JsonValue answer)
{
    const JsonValue success = answer["success"];
    return success.isBool() && !success.toBool();
}

std::optional<QString> extractApiErrorMessage(JsonValue answer)
{
    return serverText(answer, true);
}

std::optional<QString> extractStaffErrorMessage(JsonValue answer)
{
    return serverText(answer, false);
}

QString normalisePathForGrouping(const QString &path)
{
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    const QString bare = query < 0 ? path : path.left(query);
    QStringList segments = bare.split(QLatin1Char('/'));
    for (QString &segment : segments) {
        // Empty segments are kept, so slashes at the start or end survive:
        // "/orders/42/items?page=2" becomes "/orders/:id/items".
        if (!segment.isEmpty() && parseInt(QStringView(segment))) {
            segment = QStringLiteral(":id");
        }
    }
    return segments.join(QLatin1Char('/'));
}

QString truncateForReport(const QString &text)
{
    if (text.size() <= reportTextLimit) {
        return text;
    }
    return text.left(reportTextLimit) + truncatedMarker(text.size() - reportTextLimit);
}

QString reportBodyText(JsonValue body)
{
    return withMarker(jsonTextFormBounded(body, reportTextLimit, true));
}

QString reportBodyText(QByteArrayView body)
{
    try {
        const ParsedJson json = ParsedJson::parse(body);
        // The parsed document has to outlive this call, which walks it from its root.
        return reportBodyText(json.root());
    } catch (const JsonFormatError &) { }
    return withMarker(
        utf8TextBounded(std::string_view(body.data(), size_t(body.size())), reportTextLimit));
}
