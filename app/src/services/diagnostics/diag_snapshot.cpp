/*
 * Flattens a diagnostic snapshot into ordered key and value texts, and from those into one line. A
 * history entry pairs such a text with an optional time and is written to JSON and read back,
 * where unusable input gives no entry instead of an exception.
 */
#include "services/diagnostics/diag_snapshot.h"

#include "server/json/json_text_form.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"

#include <QStringList>

namespace {

QPair<QString, QString> diagNumber(const char *key, qint64 value)
{
    return { QLatin1String(key), QString::number(value) };
}

Json diagEntryJson(const DiagHistoryEntry &entry)
{
    Json out = Json::object();
    out["snapshot"] = jsonText(entry.snapshot);
    // Without a time the key is left out, and reading the entry back gives no time again. A
    // present time is converted to UTC before it is written.
    if (entry.recordedAt) {
        out["recorded_at"] = jsonText(isoDateTimeText(entry.recordedAt->toUTC()));
    }
    return out;
}

} // namespace

QList<QPair<QString, QString>> DiagSnapshot::toAttributes() const
{
    // The order here is also the order of the fields in `toLine`.
    return {
        diagNumber("seq", seq),
        diagNumber("uptime_s", uptimeS),
        { QStringLiteral("lifecycle"), lifecycle },
        diagNumber("lifecycle_s", lifecycleS),
        diagNumber("frames", frames),
        diagNumber("frames_total", framesTotal),
        diagNumber("last_frame_ms", lastFrameMs),
        { QStringLiteral("ws"), ws },
        diagNumber("orders_total", ordersTotal),
        diagNumber("orders_last_s", ordersLastS),
        diagNumber("rss_mb", rssMb),
        diagNumber("img_count", imgCount),
        diagNumber("img_mb", imgMb),
        { QStringLiteral("cd_enabled"),
            cdEnabled ? QStringLiteral("true") : QStringLiteral("false") },
        diagNumber("mem_pressure_n", memPressureN),
        diagNumber("unfocus_n", unfocusN),
        diagNumber("unfocus_max_ms", unfocusMaxMs),
    };
}

QString DiagSnapshot::toLine() const
{
    QStringList pairs;
    // With seq 7 and uptimeS 120 the line starts "seq=7 uptime_s=120".
    for (const auto &[key, value] : toAttributes()) {
        pairs.append(key + QLatin1Char('=') + value);
    }
    return pairs.join(QLatin1Char(' '));
}

QByteArray DiagHistoryEntry::toJsonText() const
{
    return dumpJson(diagEntryJson(*this));
}

QVariantMap DiagHistoryEntry::toVariantMap() const
{
    // Uses the same JSON as `toJsonText`, so both forms carry the same keys.
    return jsonToVariantMap(diagEntryJson(*this));
}

std::optional<DiagHistoryEntry> DiagHistoryEntry::fromJsonText(const QString &text)
{
    try {
        const ParsedJson json = ParsedJson::parse(text.toUtf8());
        const JsonValue root = json.root();
        const JsonValue snapshot = root["snapshot"];
        // The snapshot text is the one required part; without it there is nothing to restore.
        if (!root.isObject() || !snapshot.isText()) {
            return std::nullopt;
        }
        DiagHistoryEntry entry { snapshot.text(), std::nullopt };
        const JsonValue recorded = root["recorded_at"];
        if (!recorded.isMissing()) {
            // A value that is not text is turned into text first and then has to parse as a date
            // like the others.
            const QString when = recorded.isText() ? recorded.text() : jsonTextForm(recorded);
            const QDateTime parsed = QDateTime::fromString(when, Qt::ISODateWithMs);
            // An unreadable time costs only the time: the entry is still returned with its
            // snapshot.
            if (parsed.isValid()) {
                entry.recordedAt = parsed;
            }
        }
        return entry;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}
