#pragma once

#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/server_document.h"
#include "utils/logging.h"

#include <QString>

#include <exception>
#include <utility>

// What every service does alike with the answers it reads and the values it puts in paths.
namespace service_reading {

// Ids, codes and search terms go into paths and queries encoded, so a "&" or "/" in them cannot
// change what is asked.
QString percentEncoded(const QString &value);

// The shortest C-locale text that reads back as the same number, whatever the user's locale.
QString numberText(double value);

// The answer's document, which must carry a list under "data".
ServerDocument listDocument(ApiAnswer answer);

// The reason a list element was skipped, for the log line.
QString skippedReason(std::exception_ptr error);

// The list under "data", read element by element: one odd element does not blank the list, it is
// left out and logged once with `what` naming the kind of record.
template<class Read>
auto readLoggedList(const ServerDocument &document, const QString &what, Read read)
{
    return readResourceList(document, read, [&what](const Resource &, std::exception_ptr error) {
        utils::logWarning(QStringLiteral("Skipped an unreadable %1").arg(what),
            { { QStringLiteral("reason"), skippedReason(error) } });
    });
}

} // namespace service_reading
