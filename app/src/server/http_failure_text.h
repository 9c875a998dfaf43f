#pragma once

#include "server/json/json_text_form.h"
#include "server/json/json_value.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

// Texts built from failure answers: the server's own message, the grouping path and the bounded,
// scrubbed bodies that go into crash reports.

// The longest body text a report carries.
inline constexpr qsizetype reportTextLimit = 4096;

// An answer map whose "success" is the JSON value false (not null, not the text "false").
bool isSuccessFalse(JsonValue answer);

// The server's text from a failure answer, first match wins: a non-empty "messages" list (joined
// with ", "; an element that is an object with a non-empty text "detail" gives that text) or text,
// a non-empty "errors" list or text, any other non-bool "errors" value as its text form, a
// non-empty "error" text. None for anything else (also when `answer` is not a map).
std::optional<QString> extractApiErrorMessage(JsonValue answer);

// The same without the "any other errors value" rule: what staff see for a raw client failure.
std::optional<QString> extractStaffErrorMessage(JsonValue answer);

// The path without its query, every segment that reads as an integer replaced by ":id".
QString normalisePathForGrouping(const QString &path);

// At most 4,096 characters; a longer text becomes its first 4,096 followed by
// "… (truncated <n> chars)".
QString truncateForReport(const QString &text);

// The text form of a body for a report: values under secret keys ("api_key", "client_secret",
// "pin", "user_pin", "x-api-key", any case, at any depth) replaced, then truncated as above,
// without ever building the whole text of a large body.
QString reportBodyText(JsonValue body);
// A raw answer body: as above when it is JSON, else its text truncated.
QString reportBodyText(QByteArrayView body);
