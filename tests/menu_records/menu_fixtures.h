/*
 * Loads the menu fixtures for the record tests, as raw bytes, as editable JSON or as a parsed
 * server document. A test that needs a variant takes the JSON, changes it and passes it to
 * documentOf.
 */
#pragma once

#include "record_cases.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace menu_test {

using testing_support::Change;
using testing_support::changed;
using testing_support::expectFailure;
using testing_support::Failure;
using testing_support::failureName;

// A file that cannot be opened marks the test as failed and gives empty bytes, but does not stop
// the caller.
inline QByteArray fixtureBytes(const char *name)
{
    // The directory macro must expand to a string literal, because it is joined with "/menu/" at
    // compile time.
    QFile file(QStringLiteral(POS_TEST_FIXTURES_DIR "/menu/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name;
        return {};
    }
    return file.readAll();
}

inline Json fixtureJson(const char *name)
{
    const QByteArray bytes = fixtureBytes(name);
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
}

inline ServerDocument documentOf(const Json &json)
{
    // Writes the JSON out and parses it again, so a changed fixture is read in the same way as an
    // unchanged one.
    return ServerDocument::parse(dumpJson(json));
}

inline ServerDocument fixtureDocument(const char *name)
{
    return ServerDocument::parse(fixtureBytes(name));
}

} // namespace menu_test
