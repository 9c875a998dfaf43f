#pragma once

// Helpers for the record-reading case tables: edit a known-good document, read it, and check how
// the read failed. Shared by every records test folder.

#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// The bytes of a file under tests/fixtures/ (for example "orders/order_page.json").
inline QByteArray fixtureBytes(const QString &relativePath)
{
    QFile file(QStringLiteral(POS_TEST_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("missing fixture " + relativePath.toStdString());
    }
    return file.readAll();
}

// A fixture document as editable JSON.
inline Json fixtureJson(const QString &relativePath)
{
    const QByteArray bytes = fixtureBytes(relativePath);
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// One edit of a document: the JSON text `value` put at the JSON pointer `at`, or the key removed
// when `value` is null.
struct Change
{
    const char *at;
    const char *value;
};

// An edited fixture as the server document a reader takes.
inline ServerDocument toDocument(const Json &json)
{
    return ServerDocument::parse(dumpJson(json));
}

inline Json changed(Json json, const std::vector<Change> &changes)
{
    for (const Change &change : changes) {
        const Json::json_pointer pointer(change.at);
        if (change.value) {
            json[pointer] = Json::parse(change.value);
        } else {
            json.at(pointer.parent_pointer()).erase(pointer.back());
        }
    }
    return json;
}

enum class Failure { none, type, format, invalidType, invalidArgument };

inline const char *failureName(Failure f)
{
    switch (f) {
    case Failure::none:
        return "none";
    case Failure::type:
        return "type";
    case Failure::format:
        return "format";
    case Failure::invalidType:
        return "invalid type";
    case Failure::invalidArgument:
        return "invalid argument";
    }
    return "?";
}

// Runs `read`; the failure must be of the expected kind and its text must mention `mentions`
// (the record and the key, so a log line says what was wrong). Gives the failure's text.
inline QString expectFailure(
    const std::function<void()> &read, Failure expected, const QString &mentions = {})
{
    Failure got = Failure::none;
    QString message;
    try {
        read();
    } catch (const InvalidTypeError &e) {
        got = Failure::invalidType;
        message = e.message();
    } catch (const InvalidArgumentError &e) {
        got = Failure::invalidArgument;
        message = e.message();
    } catch (const JsonFormatError &e) {
        got = Failure::format;
        message = e.message();
    } catch (const JsonTypeError &e) {
        got = Failure::type;
        message = e.message();
    }
    EXPECT_STREQ(failureName(got), failureName(expected)) << message.toStdString();
    if (!mentions.isEmpty()) {
        EXPECT_TRUE(message.contains(mentions))
            << "failure text \"" << message.toStdString() << "\" does not mention \""
            << mentions.toStdString() << "\"";
    }
    return message;
}

} // namespace testing_support
