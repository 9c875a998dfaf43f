#pragma once

#include <QLatin1StringView>
#include <QString>

#include <concepts>
#include <utility>

// A path below the API root, and its query, in the form it goes on the wire.
//
// What a segment or query value is decides how it is written: text fixed in the code (a string
// literal, a QLatin1StringView) goes as it is and may hold "/" ("stripe/terminal_readers"); a
// QString or a number is a variable (an id, a code, a search term) and is percent-encoded, so a
// "/", "?", "&" or "#" in it can never change what is asked:
//
//     ApiPath("orders", orderId, "confirm")          orders/<orderId encoded>/confirm
//     ApiPath("customers").withQuery("search_term", term)
//
// An empty or all-blank variable segment is refused (std::invalid_argument) before any request:
// "orders/" for an empty id would address the collection, not the order.
class ApiPath
{
public:
    template<class First, class... Rest> explicit ApiPath(const First &first, const Rest &...rest)
    {
        appendSegment(segment(first));
        (appendSegment(segment(rest)), ...);
    }

    // Adds "key=value" to the query ("?" before the first, "&" before the others). The key is
    // written as it is (so "order_type[]" keeps its brackets); the value follows the segment rule.
    template<class Value> ApiPath &withQuery(const char *key, const Value &value) &
    {
        appendQuery(QLatin1StringView(key) + QLatin1Char('=') + piece(value));
        return *this;
    }
    template<class Value> ApiPath withQuery(const char *key, const Value &value) &&
    {
        withQuery(key, value);
        return std::move(*this);
    }

    // Adds a query that is already in wire form, as the server's next-page link carries it; it is
    // written as it is.
    ApiPath &withWireQuery(const QString &query) &;
    ApiPath withWireQuery(const QString &query) &&;

    // The path and query, relative to the API root.
    const QString &toString() const { return m_text; }

    // The wire form of one variable value, for finding it in a text (a logged address).
    static QString encoded(const QString &value);

private:
    template<class Value> static QString segment(const Value &value) { return piece(value); }
    // A variable segment: refused when empty or blank.
    QString segment(const QString &variable) const;

    static QString piece(const char *fixed) { return QString::fromLatin1(fixed); }
    static QString piece(QLatin1StringView fixed) { return fixed; }
    static QString piece(const QString &variable) { return encoded(variable); }
    template<std::integral Number> static QString piece(Number number)
    {
        return QString::number(number);
    }
    // A bool or a character is an integral type but never an id.
    static QString piece(bool) = delete;
    static QString piece(char) = delete;
    static QString piece(char16_t) = delete;
    static QString piece(char32_t) = delete;
    static QString piece(wchar_t) = delete;

    void appendSegment(const QString &segment);
    void appendQuery(const QString &item);

    QString m_text;
    bool m_hasSegment = false;
    bool m_hasQuery = false;
};
