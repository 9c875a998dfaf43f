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
#include <string>
#include <vector>

namespace order_fixtures {

using testing_support::Change;
using testing_support::changed;
using testing_support::expectFailure;
using testing_support::Failure;
using testing_support::failureName;

// A fixture document of tests/fixtures/orders as editable JSON.
inline Json fixtureJson(const char *name)
{
    return testing_support::fixtureJson(QStringLiteral("orders/") + QLatin1String(name));
}

using testing_support::toDocument;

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
