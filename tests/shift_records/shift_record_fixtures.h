#pragma once

#include "record_cases.h"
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

using testing_support::Change;
using testing_support::changed;
using testing_support::expectFailure;
using testing_support::Failure;
using testing_support::failureName;

// Runs `read` and checks the kind of failure and that its text names the record and key.
inline void expectShiftFailure(
    const std::function<void()> &read, Failure expected, const QString &mentions = {})
{
    expectFailure(read, expected, mentions);
}

// A document of tests/fixtures/shifts as editable JSON.
inline Json fixtureJson(const char *name)
{
    return testing_support::fixtureJson(QStringLiteral("shifts/") + QLatin1String(name));
}

// Reads a flat record from editable JSON (the parsed bytes live as long as the call).
template<class Read> auto readFlat(const Json &json, Read read)
{
    const ParsedJson parsed = ParsedJson::parse(dumpJson(json));
    return read(parsed.root());
}

} // namespace shift_fixtures
