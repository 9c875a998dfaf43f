/*
 * Takes parsed JSON, insists that its root is a map, builds the included index once, and wraps
 * "data" as one resource or as a list on each call.
 */
#include "server/json/server_document.h"

#include "server/json/json_errors.h"

ServerDocument ServerDocument::parse(QByteArrayView bytes)
{
    return ServerDocument(ParsedJson::parse(bytes));
}

ServerDocument::ServerDocument(ParsedJson json)
    : m_json(std::move(json))
{
    const JsonValue root = m_json.root();
    if (!root.isObject()) {
        throw JsonTypeError(QStringLiteral("Server document must be a map, got %1")
                                .arg(QLatin1String(jsonKindName(root.kind()))));
    }
    // The root comes from m_json after the move, so the views held by the index point into the
    // JSON this document owns.
    m_included = getIncludedByIdType(root["included"]);
    m_included.setDocumentBytes(m_json.byteCount());
}

Resource ServerDocument::resource() const
{
    const JsonValue d = data();
    if (!d.isObject()) {
        throw JsonTypeError(
            QStringLiteral("Server document: \"data\" must be a resource map, got %1")
                .arg(QLatin1String(jsonKindName(d.kind()))));
    }
    return Resource(d);
}

QList<Resource> ServerDocument::resources() const
{
    const JsonValue d = data();
    QList<Resource> out;
    // Null counts as absent here, so an empty answer is no error, while resource() throws for it.
    if (d.isAbsent()) {
        return out;
    }
    if (!d.isArray()) {
        throw JsonTypeError(QStringLiteral("Server document: \"data\" must be a list, got %1")
                                .arg(QLatin1String(jsonKindName(d.kind()))));
    }
    out.reserve(d.size());
    for (const JsonValue element : d.elements()) {
        out.append(Resource(element));
    }
    return out;
}
