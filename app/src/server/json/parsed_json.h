#pragma once

#include "server/json/json_value.h"

#include <QByteArray>
#include <QByteArrayView>

#include <concepts>
#include <memory>

// One parsed JSON document. It owns everything its JsonValue views point into, so every value read
// from it must be used (copied into records) before it goes away. Typical use keeps it as a local
// of the function that reads the records:
//
//     const ParsedJson json = ParsedJson::parse(bytes);
//     return Settings::fromJson(json.root());
//
// Moving keeps views valid (the document lives on the heap); copying is not offered.
class ParsedJson
{
public:
    // No document the terminal reads comes near this; a larger one is refused unread, so that a
    // runaway answer or stored file cannot take the memory a parsed copy of it would need.
    static constexpr qsizetype kMaxBytes = 32 * 1024 * 1024;
    // Spare room past the end of a byte array that lets the parser read the array where it lies
    // (see parse below); whoever fills a buffer that will be parsed can leave this much.
    static constexpr qsizetype kRoomPastEnd = 65;

    // Throws JsonFormatError when the bytes are not one complete JSON value, nest deeper than
    // the parser's limit or are longer than kMaxBytes.
    static ParsedJson parse(QByteArrayView bytes);
    // The same; when the array has room past its end for the parser's look-ahead, its bytes are
    // read where they lie instead of being copied into the parser's own buffer first.
    // (A template so that a text literal still goes to the view form.)
    template<class Bytes>
    requires std::same_as<Bytes, QByteArray>
    static ParsedJson parse(const Bytes &bytes) { return parseArray(bytes); }

    ParsedJson(ParsedJson &&) noexcept;
    ParsedJson &operator=(ParsedJson &&) noexcept;
    ~ParsedJson();

    JsonValue root() const { return m_root; }
    // The length of the text parsed, in bytes.
    size_t byteCount() const { return m_bytes; }

private:
    struct Document;
    ParsedJson(std::unique_ptr<Document> document, JsonValue root, size_t bytes);
    static ParsedJson parseArray(const QByteArray &bytes);
    static ParsedJson parse(const char *data, size_t length, bool copy);

    std::unique_ptr<Document> m_document;
    JsonValue m_root;
    size_t m_bytes = 0;
};
