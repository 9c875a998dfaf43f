#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// One structured log record built key by key, so that every record about an order reads the same
// way wherever it is written:
//
//     LogRecord().order(number).terminal(terminalId).with("skip_reason", "duplicate_order")
//         .now("check_time").info(QStringLiteral("Skipping duplicate order %1").arg(number));
//
// Values are kept as the texts the log records carry (see utils::logInfo).
namespace utils {

class LogRecord
{
public:
    LogRecord() = default;
    explicit LogRecord(QVariantMap attributes)
        : m_attributes(std::move(attributes))
    { }

    // "order_id": the order's number as staff know it.
    LogRecord &order(const QString &number) { return with(QStringLiteral("order_id"), number); }
    // "terminal_id": the terminal's id, or "unknown" when there is none.
    LogRecord &terminal(const std::optional<QString> &id)
    {
        return with(QStringLiteral("terminal_id"), id ? *id : QStringLiteral("unknown"));
    }
    // Any other key; a later value of the same key replaces the earlier one.
    LogRecord &with(const QString &key, const QVariant &value)
    {
        m_attributes.insert(key, value);
        return *this;
    }
    // A flag as text: "true", "false", or "unknown" when the value is missing.
    LogRecord &flag(const QString &key, const std::optional<bool> &value)
    {
        return with(key, flagText(value));
    }
    // The current time in UTC as ISO-8601 text (from the process's clock).
    LogRecord &now(const QString &key);
    LogRecord &without(const QString &key)
    {
        m_attributes.remove(key);
        return *this;
    }

    const QVariantMap &attributes() const { return m_attributes; }

    // Writes the record at that level (utils::logInfo, logWarning, logSuccess).
    void info(const QString &message) const;
    void warning(const QString &message) const;
    void success(const QString &message) const;

    static QString flagText(const std::optional<bool> &value)
    {
        if (!value) {
            return QStringLiteral("unknown");
        }
        return *value ? QStringLiteral("true") : QStringLiteral("false");
    }
    // Now in UTC as ISO-8601 text with milliseconds.
    static QString utcNow();

private:
    QVariantMap m_attributes;
};

} // namespace utils
