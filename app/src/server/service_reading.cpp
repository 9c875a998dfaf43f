/*
 * Shared helpers for services that read lists from server answers: they check the answer's shape,
 * word the errors and write the log lines. A document without a list fails the whole reading
 * through requireList(), while a single bad element only reaches logSkipped(). reportCutList()
 * covers the case between, a list cut short by its related reads.
 */
#include "server/service_reading.h"

#include "server/app_http_exception.h"
#include "utils/log_categories.h"

#include <QLocale>

namespace service_reading {

QString numberText(double value)
{
    // For example, 12.50 gives "12.5" and 1e21 gives a 1 followed by 21 zeros.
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

// `total` is the records read plus those cut, without elements skipped for other errors: of 10
// records with 1 odd and 2 cut, the log says "2 of 9".
void reportCutList(const ServerDocument &document, const QString &what, int leftOut, int total,
    std::exception_ptr error)
{
    const QString path
        = document.source().isEmpty() ? QStringLiteral("unknown") : document.source();
    // The three texts go in with one arg() call, so a "%" sequence inside the path is not taken
    // for a place marker.
    qCWarning(lcHttp).noquote() << QStringLiteral("%1 of %2 %3 records of \"%4\" were left out: %5")
                                       .arg(leftOut)
                                       .arg(total)
                                       .arg(what, path, skippedReason(error));
    const std::exception_ptr cut = std::make_exception_ptr(IncompleteListException(
        QStringLiteral("Part of a list could not be read (%1 %2 records left out). Refresh to "
                       "try again.")
            .arg(leftOut)
            .arg(what)));
    utils::logError(cut,
        utils::LogErrorOptions().withHint(
            { { QStringLiteral("location"), QStringLiteral("readLoggedList") },
                { QStringLiteral("path"), path }, { QStringLiteral("left_out"), leftOut },
                { QStringLiteral("records"), total },
                { QStringLiteral("reason"), skippedReason(error) } }));
}

void logSkipped(const QString &what, std::exception_ptr error)
{
    utils::logWarning(QStringLiteral("Skipped an unreadable %1").arg(what),
        { { QStringLiteral("reason"), skippedReason(error) } });
}

} // namespace service_reading
