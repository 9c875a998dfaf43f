#pragma once

#include "server/dto/enums/unknown_enum_value.h"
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

namespace order_fixtures {

// A fixture document of tests/fixtures/orders as editable JSON.
inline Json fixtureJson(const char *name)
{
    QFile file(QStringLiteral(POS_TEST_FIXTURES_DIR "/orders/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(std::string("missing fixture ") + name);
    }
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

inline ServerDocument toDocument(const Json &json)
{
    return ServerDocument::parse(dumpJson(json));
}

// The included resource with this type and id (fixtures keep pairs unique).
inline Json &included(Json &document, const char *type, const char *id)
{
    for (Json &resource : document["included"]) {
        if (resource["type"] == type && resource["id"] == id) {
            return resource;
        }
    }
    throw std::runtime_error(std::string("no included ") + type + " " + id);
}

// One edit of a document: the JSON text `value` put at the JSON pointer `at`, or the key removed
// when `value` is null.
struct Change
{
    const char *at;
    const char *value;
};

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

enum class Failure { none, type, format, invalidType, invalidArgument, unknownEnum };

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
    case Failure::unknownEnum:
        return "unknown enum value";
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
    } catch (const UnknownEnumValueError &e) {
        got = Failure::unknownEnum;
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

} // namespace order_fixtures

namespace order_fixtures {

// The page fixture re-pointed at one of its included resources: that resource becomes "data",
// with every included resource (the page's orders too, so references back to them resolve).
inline Json pageDocumentOf(const char *type, const char *id)
{
    Json page = fixtureJson("order_page.json");
    Json document = { { "data", included(page, type, id) }, { "included", page["included"] } };
    for (const Json &order : page["data"]) {
        document["included"].push_back(order);
    }
    return document;
}

// Reads "data" of `document` with T::fromJson(resource, included).
template<class T> T readData(const Json &document)
{
    const ServerDocument doc = toDocument(document);
    return T::fromJson(doc.resource(), doc.included());
}

// A table row of bad inputs: the edits, and how the read must fail.
struct BadInput
{
    const char *name;
    std::vector<Change> changes;
    Failure failure;
    const char *mentions;
};

inline void PrintTo(const BadInput &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace order_fixtures
