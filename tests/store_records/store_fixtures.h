#pragma once

#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace store_fixtures {

// A fixture document of tests/fixtures/store as editable JSON.
inline Json fixtureJson(const char *name)
{
    QFile file(QStringLiteral(POS_TEST_FIXTURES_DIR "/store/") + QLatin1String(name));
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

inline ServerDocument fixtureDocument(const char *name)
{
    return toDocument(fixtureJson(name));
}

// The included resource of `document` with this id (fixtures keep ids unique).
inline Json &includedById(Json &document, const char *id)
{
    for (Json &resource : document["included"]) {
        if (resource["id"] == id) {
            return resource;
        }
    }
    throw std::runtime_error(std::string("no included resource ") + id);
}

enum class Failure { none, type, format, invalidType };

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
    }
    return "?";
}

// Runs `read` and checks it fails as expected; `mentions` must appear in the failure's text
// (normally the record and the key), so the log says what was wrong.
inline void expectOutcome(
    const std::function<void()> &read, Failure expected, const QString &mentions = {})
{
    Failure got = Failure::none;
    QString message;
    try {
        read();
    } catch (const InvalidTypeError &e) {
        got = Failure::invalidType;
        message = e.message();
    } catch (const JsonFormatError &e) {
        got = Failure::format;
        message = e.message();
    } catch (const JsonTypeError &e) {
        got = Failure::type;
        message = e.message();
    }
    EXPECT_EQ(failureName(got), std::string(failureName(expected))) << message.toStdString();
    if (expected == Failure::invalidType) {
        EXPECT_EQ(message, QStringLiteral("Invalid type"));
    }
    if (!mentions.isEmpty()) {
        EXPECT_TRUE(message.contains(mentions))
            << "failure text \"" << message.toStdString() << "\" does not mention \""
            << mentions.toStdString() << "\"";
    }
}

// The main resource's attributes and relationships of a document being edited for a case.
inline Json &attributes(Json &d)
{
    return d["data"]["attributes"];
}
inline Json &relationships(Json &d)
{
    return d["data"]["relationships"];
}

} // namespace store_fixtures
