#pragma once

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

inline QByteArray fixtureBytes(const char *name)
{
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
    return ServerDocument::parse(dumpJson(json));
}

inline ServerDocument fixtureDocument(const char *name)
{
    return ServerDocument::parse(fixtureBytes(name));
}

// One change to a document: the JSON text `value` put at the JSON pointer `at`, or the key removed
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

} // namespace menu_test
