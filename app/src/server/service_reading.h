#pragma once

#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/reading_thread.h"
#include "server/json/server_document.h"
#include "utils/logging.h"

#include <QList>
#include <QString>

// Services build request bodies; the full JSON type is needed wherever one is written.
#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

// What every service does alike with the answers it reads and the values it puts in paths.
namespace service_reading {

// The shortest C-locale decimal text (never an exponent) that reads back as the same number,
// whatever the user's locale.
QString numberText(double value);

// The answer's document, which must carry a list under "data".
ServerDocument listDocument(ApiAnswer answer);
// JsonTypeError unless the document carries a list under "data".
void requireList(const ServerDocument &document);

// The reason a list element was skipped, for the log line.
QString skippedReason(std::exception_ptr error);

// Logs once that a list element of the kind `what` was left out, and why.
void logSkipped(const QString &what, std::exception_ptr error);

// Tells staff once (with a crash report naming the document's path) that `leftOut` records of a
// list were not read because the document used up its related reads.
void reportCutList(const ServerDocument &document, const QString &what, int leftOut, int total,
    std::exception_ptr error);

// The list under "data", read element by element: one odd element does not blank the list, it is
// left out and logged once with `what` naming the kind of record. A document that used up its
// related reads cuts the list there: that is reported once for the whole list.
template<class Read>
auto readLoggedList(const ServerDocument &document, const QString &what, Read read)
{
    int cut = 0;
    int total = 0;
    std::exception_ptr cutBy;
    auto out = readResourceList(
        document, read, [&what, &cut, &cutBy](const Resource &, std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const RelatedReadBudgetError &) {
                ++cut;
                cutBy = cutBy ? cutBy : error;
                return;
            } catch (...) { }
            logSkipped(what, error);
        });
    total = int(out.size()) + cut;
    if (cut > 0) {
        reportCutList(document, what, cut, total, cutBy);
    }
    return out;
}

// `read(element)` for each element of `list`, which must be a list (JsonTypeError otherwise); an
// element that does not read is left out and handed to `skipped(element, error)`.
template<class Read, class Skipped>
auto readElements(JsonValue list, const QString &what, Read read, Skipped skipped)
{
    using T = std::decay_t<decltype(read(std::declval<JsonValue>()))>;
    if (!list.isArray()) {
        throw JsonTypeError(QStringLiteral("Expected a list of %1 records, got %2")
                                .arg(what, QLatin1String(jsonKindName(list.kind()))));
    }
    QList<T> out;
    out.reserve(list.size());
    for (const JsonValue element : list.elements()) {
        try {
            out.append(read(element));
        } catch (const std::exception &) {
            skipped(element, std::current_exception());
        }
    }
    return out;
}

// The same for a list found elsewhere in an answer, each element left out logged once with `what`.
template<class Read> auto readLoggedElements(JsonValue list, const QString &what, Read read)
{
    return readElements(list, what, std::move(read),
        [&what](JsonValue, std::exception_ptr error) { logSkipped(what, std::move(error)); });
}

// What a reading on the reading thread hands back: its value and the list elements it left out,
// which the caller's thread logs (the log and the crash reports live there).
template<class T> struct OffThreadReading
{
    T value;
    QList<std::exception_ptr> skipped;
};

// The document to read from an answer, a document already parsed, or stored bytes.
inline ServerDocument documentOf(ApiAnswer answer)
{
    return std::move(answer).document();
}
inline ServerDocument documentOf(ServerDocument document)
{
    return document;
}
inline ServerDocument documentOf(const QByteArray &bytes)
{
    return ServerDocument::parse(bytes);
}

using SkipElement = std::function<void(const Resource &, std::exception_ptr)>;

// Runs `read(document, skip)` on the reading thread over the document of `source` (see
// documentOf), where `skip` is a list reading's `skipped` callback; logs the elements it left
// out once it is back on the caller's thread.
template<class Source, class Read>
auto readDocumentOffThread(Source source, QString what, Read read)
    -> QCoro::Task<std::decay_t<decltype(read(
        std::declval<const ServerDocument &>(), std::declval<SkipElement &>()))>>
{
    using T = std::decay_t<decltype(read(
        std::declval<const ServerDocument &>(), std::declval<SkipElement &>()))>;
    auto job = [source = std::move(source), read = std::move(read)]() mutable {
        OffThreadReading<T> out;
        SkipElement skip = [&out](const Resource &, std::exception_ptr error) {
            out.skipped.append(std::move(error));
        };
        const ServerDocument document = documentOf(std::move(source));
        out.value = read(document, skip);
        return out;
    };
    OffThreadReading<T> reading = co_await reading_thread::run(std::move(job));
    for (const std::exception_ptr &error : std::as_const(reading.skipped)) {
        logSkipped(what, error);
    }
    co_return std::move(reading.value);
}

// The list under "data" of `answer`, read as readLoggedList() does, on the reading thread.
template<class Read> auto readLoggedListOffThread(ApiAnswer answer, QString what, Read read)
{
    auto readList = [read = std::move(read)](const ServerDocument &document, auto &skip) {
        requireList(document);
        return readResourceList(document, read, skip);
    };
    return readDocumentOffThread(std::move(answer), std::move(what), std::move(readList));
}

} // namespace service_reading
