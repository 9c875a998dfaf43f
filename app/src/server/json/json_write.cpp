/*
 * Builds and serialises nlohmann JSON from Qt values, and converts documents in two directions: a
 * parsed JsonValue into a writable Json, and a Json into QVariants. The small builders settle how
 * absence is written, either as an explicit null or by leaving the key out. Both conversions
 * recurse through lists and maps and choose the target type from the kind of each value, so
 * integers do not pass through a double.
 */
#include "server/json/json_write.h"

#include <limits>

Json jsonText(const QString &text)
{
    return Json(text.toStdString());
}

Json jsonText(const std::optional<QString> &text)
{
    // No text becomes null, while an empty text stays an empty string, so a reader can tell them
    // apart.
    return text ? jsonText(*text) : Json(nullptr);
}

QString isoDateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid()) {
        return {};
    }
    static const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");
    // Local times are written as they stand, without a suffix. Other specs are converted first, so
    // 12:00 at +02:00 comes out as 10:00 with "Z".
    if (dateTime.timeSpec() == Qt::LocalTime) {
        return dateTime.toString(format);
    }
    return dateTime.toUTC().toString(format) + QLatin1Char('Z');
}

Json jsonDateTime(const QDateTime &dateTime)
{
    // The validity test is needed here because isoDateTimeText() would give an empty string, not
    // null.
    return dateTime.isValid() ? jsonText(isoDateTimeText(dateTime)) : Json(nullptr);
}

Json jsonDateTime(const std::optional<QDateTime> &dateTime)
{
    return dateTime ? jsonDateTime(*dateTime) : Json(nullptr);
}

void putIfSet(Json &object, const char *key, const std::optional<QString> &text)
{
    // When unset, the object is left untouched, so a value already stored under the key remains.
    if (text) {
        object[key] = jsonText(*text);
    }
}

QByteArray dumpJson(const Json &json)
{
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

Json toOrderedJson(JsonValue value)
{
    switch (value.kind()) {
    case JsonKind::missing:
    case JsonKind::null:
        return Json(nullptr);
    case JsonKind::boolean:
        return Json(value.toBool());
    case JsonKind::integer:
        return Json(value.toInt());
    case JsonKind::unsignedInteger:
        return Json(static_cast<std::uint64_t>(value.toUInt()));
    case JsonKind::decimal:
        return Json(value.toDouble());
    case JsonKind::text:
        return Json(std::string(value.textView()));
    case JsonKind::array: {
        // Starting from an explicit array keeps an empty list as [], where a default Json would be
        // null. The map branch does the same for {}.
        Json out = Json::array();
        for (const JsonValue element : value.elements()) {
            out.push_back(toOrderedJson(element));
        }
        return out;
    }
    case JsonKind::object: {
        Json out = Json::object();
        for (const JsonMember member : value.members()) {
            // A repeated key keeps its first position but takes the last value:
            // {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
            out[std::string(member.key)] = toOrderedJson(member.value);
        }
        return out;
    }
    }
    return Json(nullptr);
}

QVariant jsonToVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object:
        return jsonToVariantMap(value);
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const Json &element : value) {
            list.append(jsonToVariant(element));
        }
        return list;
    }
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue(value.get<qint64>());
    case Json::value_t::number_unsigned: {
        // The parser reads every non-negative whole number as unsigned; one type for all whole
        // numbers that fit keeps comparisons simple for the reader.
        const quint64 whole = value.get<quint64>();
        // 51 is stored as qint64; 9223372036854775808, one past the signed maximum, stays quint64
        // because the cast would change its value.
        return whole <= quint64(std::numeric_limits<qint64>::max())
            ? QVariant::fromValue(qint64(whole))
            : QVariant::fromValue(whole);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    default:
        return {};
    }
}

QVariantMap jsonToVariantMap(const Json &value)
{
    QVariantMap map;
    // This check must come before the loop, since key() on an iterator of a non-object throws.
    if (!value.is_object()) {
        return map;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        // QVariantMap sorts by key, so the order of members in the document is not carried over.
        map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
    }
    return map;
}
