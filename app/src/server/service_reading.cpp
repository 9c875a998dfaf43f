#include "server/service_reading.h"

#include "server/app_http_exception.h"

#include <QLocale>

namespace service_reading {

QString numberText(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

ServerDocument listDocument(ApiAnswer answer)
{
    ServerDocument document = std::move(answer).document();
    requireList(document);
    return document;
}

void requireList(const ServerDocument &document)
{
    if (!document.isList()) {
        throw JsonTypeError(QStringLiteral("\"data\" is not a list"));
    }
}

QString skippedReason(std::exception_ptr error)
{
    return describeError(std::move(error));
}

void logSkipped(const QString &what, std::exception_ptr error)
{
    utils::logWarning(QStringLiteral("Skipped an unreadable %1").arg(what),
        { { QStringLiteral("reason"), skippedReason(error) } });
}

} // namespace service_reading
