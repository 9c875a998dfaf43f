#pragma once

#include "service_call_case.h"

#include "record_cases.h"
#include "server/json/json_write.h"

#include <QByteArray>

namespace menu_services_test {

using http_test::dropResult;
using http_test::HttpFixture;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::fixtureBytes;
using testing_support::fixtureJson;

// The store of the terminal fixture as the answer of its own read ("store").
inline QByteArray storeAnswer()
{
    const Json terminal = fixtureJson(QStringLiteral("store/terminal.json"));
    Json document = Json::object();
    for (const Json &resource : terminal["included"]) {
        if (resource["type"] == "store") {
            document["data"] = resource;
        }
    }
    document["included"] = terminal["included"];
    return dumpJson(document);
}

} // namespace menu_services_test
