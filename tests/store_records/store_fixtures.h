#pragma once

#include "record_cases.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace store_fixtures {

using testing_support::Change;
using testing_support::changed;
using testing_support::expectFailure;
using testing_support::Failure;
using testing_support::failureName;

// A fixture document of tests/fixtures/store as editable JSON.
inline Json fixtureJson(const char *name)
{
    return testing_support::fixtureJson(QStringLiteral("store/") + QLatin1String(name));
}

using testing_support::toDocument;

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

// Runs `read` and checks it fails as expected; `mentions` must appear in the failure's text
// (normally the record and the key), so the log says what was wrong.
inline void expectOutcome(
    const std::function<void()> &read, Failure expected, const QString &mentions = {})
{
    const QString message = testing_support::expectFailure(read, expected, mentions);
    if (expected == Failure::invalidType) {
        EXPECT_EQ(message, QStringLiteral("Invalid type"));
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
