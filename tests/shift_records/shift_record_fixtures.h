#pragma once

#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace shift_fixtures {

// A document of tests/fixtures/shifts as editable JSON.
inline Json fixtureJson(const char *name)
{
    QFile file(QStringLiteral(POS_TEST_FIXTURES_DIR "/shifts/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(std::string("missing fixture ") + name);
    }
    const QByteArray bytes = file.readAll();
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// Reads a flat record from editable JSON (the parsed bytes live as long as the call).
template<class Read> auto readFlat(const Json &json, Read read)
{
    const ParsedJson parsed = ParsedJson::parse(dumpJson(json));
    return read(parsed.root());
}

enum class Failure { none, type, format, invalidType };

inline const char *shiftFailureName(Failure f)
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

// Runs `read` and checks the kind of failure; `mentions` (the record and key) must appear in its
// text so a log line says what was wrong.
inline void expectShiftFailure(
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
    EXPECT_STREQ(shiftFailureName(got), shiftFailureName(expected)) << message.toStdString();
    if (!mentions.isEmpty()) {
        EXPECT_TRUE(message.contains(mentions))
            << "failure text \"" << message.toStdString() << "\" does not mention \""
            << mentions.toStdString() << "\"";
    }
}

} // namespace shift_fixtures
