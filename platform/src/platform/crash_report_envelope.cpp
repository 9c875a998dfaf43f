/*
 * Turns events and log batches into the bytes of an envelope: JSON is built from Qt values, dumped
 * to text and placed behind two header lines. The two encode functions are the way in; they build
 * the payload through eventJson or logJson, take the common header from envelopeHeader and join
 * the pieces in envelope. Nothing here keeps state or sends. The ordered JSON type writes keys in
 * the order they were inserted.
 */
#include "platform/crash_report_envelope.h"

#include <nlohmann/json.hpp>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString &text)
{
    return text.toStdString();
}

QString isoUtc(const QDateTime &time)
{
    // Converting to UTC first makes the text end in "Z", so it does not depend on the terminal's
    // time zone.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Declared ahead because maps and values call each other for nested data.
Json toJson(const QVariant &value);

Json toJson(const QVariantMap &map)
{
    Json out = Json::object();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        out[utf8(it.key())] = toJson(it.value());
    }
    return out;
}

// The variant's stored type decides the JSON type, so numbers and booleans are not turned into
// text. Types without a case go out as QVariant::toString gives them, which is an empty string
// where no conversion exists.
Json toJson(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        return nullptr;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QVariantMap:
        return toJson(value.toMap());
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        // A hash has no fixed order; going through a sorted map gives the same key order for the
        // same content.
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it) {
            map.insert(it.key(), it.value());
        }
        return toJson(map);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json out = Json::array();
        for (const QVariant &element : value.toList()) {
            out.push_back(toJson(element));
        }
        return out;
    }
    case QMetaType::QDateTime:
        return utf8(isoUtc(value.toDateTime()));
    default:
        return utf8(value.toString());
    }
}

Json textMap(const QMap<QString, QString> &map)
{
    Json out = Json::object();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        out[utf8(it.key())] = utf8(it.value());
    }
    return out;
}

Json breadcrumbJson(const Breadcrumb &crumb)
{
    Json out = Json::object();
    out["timestamp"] = utf8(isoUtc(crumb.timestamp));
    out["type"] = "default";
    if (!crumb.category.isEmpty()) {
        out["category"] = utf8(crumb.category);
    }
    out["level"] = utf8(reportLevelName(crumb.level));
    if (!crumb.message.isEmpty()) {
        out["message"] = utf8(crumb.message);
    }
    if (!crumb.data.isEmpty()) {
        out["data"] = toJson(crumb.data);
    }
    return out;
}

Json sdkJson(const EnvelopeContext &context)
{
    // The JSON library reads a brace list as an object when each item is a pair starting with a
    // string; otherwise it becomes an array. The other brace lists below depend on this too.
    return Json { { "name", utf8(context.sdkName) }, { "version", utf8(context.sdkVersion) } };
}

Json eventJson(const ReportEvent &event, const EnvelopeContext &context)
{
    Json out = Json::object();
    out["event_id"] = utf8(event.eventId);
    out["timestamp"] = utf8(isoUtc(event.timestamp));
    out["platform"] = "native";
    out["level"] = utf8(reportLevelName(event.level));
    if (!event.environment.isEmpty()) {
        out["environment"] = utf8(event.environment);
    }
    if (!event.release.isEmpty()) {
        out["release"] = utf8(event.release);
    }
    out["sdk"] = sdkJson(context);
    if (!event.message.isEmpty()) {
        out["message"] = Json { { "formatted", utf8(event.message) } };
    }
    // A copy, because a stack trace may be added below and the event itself is const.
    QVariantMap extra = event.extra;
    if (!event.exceptions.isEmpty()) {
        Json values = Json::array();
        for (const ReportException &e : event.exceptions) {
            values.push_back(Json { { "type", utf8(e.type) }, { "value", utf8(e.value) },
                { "mechanism", Json { { "type", "generic" }, { "handled", e.handled } } } });
            // A text stack has no frames to offer; it travels beside the event.
            if (!e.stackTrace.isEmpty() && !extra.contains(QStringLiteral("stack_trace"))) {
                // There is one slot for the whole event: the first exception with a stack text
                // fills it, and later ones are left out. A "stack_trace" entry already in the
                // event's extra data is kept instead.
                extra.insert(QStringLiteral("stack_trace"), e.stackTrace);
            }
        }
        out["exception"] = Json { { "values", values } };
    }
    if (!event.tags.isEmpty()) {
        out["tags"] = textMap(event.tags);
    }
    if (!event.contexts.isEmpty()) {
        Json contexts = Json::object();
        for (auto it = event.contexts.constBegin(); it != event.contexts.constEnd(); ++it) {
            contexts[utf8(it.key())] = toJson(it.value());
        }
        out["contexts"] = contexts;
    }
    if (!event.fingerprint.isEmpty()) {
        Json fingerprint = Json::array();
        for (const QString &part : event.fingerprint) {
            fingerprint.push_back(utf8(part));
        }
        out["fingerprint"] = fingerprint;
    }
    if (!extra.isEmpty()) {
        out["extra"] = toJson(extra);
    }
    if (!event.breadcrumbs.isEmpty()) {
        Json values = Json::array();
        for (const Breadcrumb &crumb : event.breadcrumbs) {
            values.push_back(breadcrumbJson(crumb));
        }
        out["breadcrumbs"] = Json { { "values", values } };
    }
    return out;
}

QString logLevelName(ReportLevel level)
{
    // Log records use "warn" where events use the name from reportLevelName; the other levels are
    // named alike in both.
    return level == ReportLevel::Warning ? QStringLiteral("warn") : reportLevelName(level);
}

Json logJson(const LogRecord &record, const QString &traceId, const QString &environment,
    const QString &release)
{
    Json attributes = Json::object();
    const auto text = [&](const QString &key, const QString &value) {
        attributes[utf8(key)] = Json { { "value", utf8(value) }, { "type", "string" } };
    };
    for (auto it = record.attributes.constBegin(); it != record.attributes.constEnd(); ++it) {
        text(it.key(), it.value());
    }
    // Written after the record's own attributes, so the environment and release replace a record
    // attribute with the same key.
    if (!environment.isEmpty()) {
        text(QStringLiteral("sentry.environment"), environment);
    }
    if (!release.isEmpty()) {
        text(QStringLiteral("sentry.release"), release);
    }
    Json out = Json::object();
    // Log times are seconds with a fraction, unlike the ISO text of events: 1700000000250 ms
    // becomes 1700000000.25.
    out["timestamp"] = static_cast<double>(record.timestamp.toMSecsSinceEpoch()) / 1000.0;
    out["trace_id"] = utf8(traceId);
    out["level"] = utf8(logLevelName(record.level));
    out["body"] = utf8(record.body);
    out["attributes"] = attributes;
    return out;
}

// Header and item header are dumped without indentation and line breaks inside strings are
// escaped, so each stays on one line and the newlines added here are the separators.
QByteArray envelope(const Json &header, const Json &itemHeader, const std::string &payload)
{
    Json item = itemHeader;
    // Counts the payload's UTF-8 bytes, not characters, and leaves out the newline that follows
    // it: "é" adds two.
    item["length"] = payload.size();
    std::string out = header.dump();
    out += '\n';
    out += item.dump();
    out += '\n';
    out += payload;
    out += '\n';
    return QByteArray::fromStdString(out);
}

Json envelopeHeader(const EnvelopeContext &context)
{
    Json header = Json::object();
    header["dsn"] = utf8(context.dsn.toString());
    header["sent_at"] = utf8(isoUtc(context.sentAt));
    header["sdk"] = sdkJson(context);
    return header;
}

} // namespace

QByteArray encodeEventEnvelope(const ReportEvent &event, const EnvelopeContext &context)
{
    Json header = Json::object();
    header["event_id"] = utf8(event.eventId);
    // The id is set before this merge so that it stays the first key; the common header has no key
    // of that name to overwrite it.
    header.update(envelopeHeader(context));
    // An indent of -1 gives compact text. The replace handler swaps invalid UTF-8 for the
    // replacement character, where the default handler would throw and lose the report.
    const std::string payload
        = eventJson(event, context).dump(-1, ' ', false, Json::error_handler_t::replace);
    return envelope(
        header, Json { { "type", "event" }, { "content_type", "application/json" } }, payload);
}

QByteArray encodeLogEnvelope(const QList<LogRecord> &records, const QString &traceId,
    const QString &environment, const QString &release, const EnvelopeContext &context)
{
    Json items = Json::array();
    for (const LogRecord &record : records) {
        items.push_back(logJson(record, traceId, environment, release));
    }
    const std::string payload
        = Json { { "items", items } }.dump(-1, ' ', false, Json::error_handler_t::replace);
    // A batch has no event id, so the common header is used as it is. The item count must match
    // the array in the payload; both come from the same list.
    return envelope(envelopeHeader(context),
        Json { { "type", "log" }, { "item_count", records.size() },
            { "content_type", "application/vnd.sentry.items.log+json" } },
        payload);
}

} // namespace platform
