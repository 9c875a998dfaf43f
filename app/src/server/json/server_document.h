#pragma once

#include "server/json/included.h"
#include "server/json/parsed_json.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <concepts>
#include <exception>
#include <type_traits>
#include <utility>

// One answer of the back office in its document format:
//   {"data": resource | [resource...] | null, "included": [...], "links": {...}, "meta": {...}}
// It owns the parsed bytes; the resources, values and the included index it hands out are views
// into it and must be read into records before it goes away.
class ServerDocument
{
public:
    // Throws JsonFormatError for bytes that are not JSON and JsonTypeError for a document that is
    // not a map or whose "included" is not a list of resources with text type and id.
    static ServerDocument parse(QByteArrayView bytes);
    // The same, reading the array in place when it has room for that (see ParsedJson).
    template<class Bytes>
    requires std::same_as<Bytes, QByteArray>
    static ServerDocument parse(const Bytes &bytes)
    {
        return ServerDocument(ParsedJson::parse(bytes));
    }
    explicit ServerDocument(ParsedJson json);

    ServerDocument(ServerDocument &&) noexcept = default;
    ServerDocument &operator=(ServerDocument &&) noexcept = default;

    JsonValue root() const { return m_json.root(); }
    JsonValue data() const { return m_json.root()["data"]; }
    bool hasData() const { return !data().isAbsent(); }
    bool isList() const { return data().isArray(); }

    // "data" as one resource; JsonTypeError when it is not a map.
    Resource resource() const;
    // "data" as a list of resources; JsonTypeError when it is not a list (a null or missing
    // "data" gives an empty list).
    QList<Resource> resources() const;

    const Included &included() const { return m_included; }
    JsonValue links() const { return m_json.root()["links"]; }
    JsonValue meta() const { return m_json.root()["meta"]; }

    // Where the document came from (the API path without its query), for reports; may be empty.
    const QString &source() const { return m_source; }
    void setSource(QString source) { m_source = std::move(source); }

private:
    ParsedJson m_json;
    Included m_included;
    QString m_source;
};

// Reads every resource of a list document with `read(resource, included)`. A resource that fails
// is left out and handed to `skipped(resource, error)` so the caller can report it; the others
// are kept, so one odd record does not blank a whole list. Failures of the document itself (not a
// list) are thrown.
template<class Read, class Skipped>
auto readResourceList(const ServerDocument &document, Read read, Skipped skipped)
{
    using T = std::decay_t<decltype(read(
        std::declval<const Resource &>(), std::declval<const Included &>()))>;
    QList<T> out;
    const QList<Resource> resources = document.resources();
    out.reserve(resources.size());
    for (const Resource &resource : resources) {
        try {
            out.append(read(resource, document.included()));
        } catch (const std::exception &) {
            skipped(resource, std::current_exception());
        }
    }
    return out;
}

// Parses `bytes` and hands the document to `read`, which turns it into records; nothing of the
// document outlives the call.
//
//     const Order order = readServerDocument(body, [](const ServerDocument &doc) {
//         return Order::fromJson(doc.resource(), doc.included());
//     });
template<class Read> auto readServerDocument(QByteArrayView bytes, Read &&read)
{
    const ServerDocument document = ServerDocument::parse(bytes);
    return std::forward<Read>(read)(document);
}
template<class Bytes, class Read>
requires std::same_as<Bytes, QByteArray>
auto readServerDocument(const Bytes &bytes, Read &&read)
{
    const ServerDocument document = ServerDocument::parse(bytes);
    return std::forward<Read>(read)(document);
}
