#include "server/service_reading.h"

#include <QLocale>
#include <QUrl>

namespace service_reading {

QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

ServerDocument listDocument(ApiAnswer answer)
{
    ServerDocument document = std::move(answer).document();
    if (!document.isList())
        throw JsonTypeError(QStringLiteral("\"data\" is not a list"));
    return document;
}

QString skippedReason(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

void logSkipped(const QString &what, std::exception_ptr error)
{
    utils::logWarning(QStringLiteral("Skipped an unreadable %1").arg(what),
        { { QStringLiteral("reason"), skippedReason(error) } });
}

} // namespace service_reading
