#pragma once

#include "record_cases.h"
#include "server/dto/order.h"
#include "server/json/server_document.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace panel_fixture {

// The panel's order fixture (tests/fixtures/orders/panel_order.json): a delivery order for Ada
// with a half-and-half deal, a pizza with options, an item whose products sit in two
// categories, a product without category and a drink.
inline Json orderJson()
{
    return testing_support::fixtureJson(QStringLiteral("orders/panel_order.json"));
}

// The included resource with this type and id.
inline Json &resource(Json &document, const char *type, const char *id)
{
    for (Json &r : document["included"]) {
        if (r["type"] == type && r["id"] == id) {
            return r;
        }
    }
    throw std::runtime_error(std::string("no included ") + type + " " + id);
}

inline Json &attributes(Json &document, const char *type, const char *id)
{
    return resource(document, type, id)["attributes"];
}

inline Json &orderAttributes(Json &document)
{
    return document["data"]["attributes"];
}

using Edit = std::function<void(Json &)>;

// The fixture order after the edit, read as the server's document.
inline Order readOrder(const Edit &edit = {})
{
    Json json = orderJson();
    if (edit) {
        edit(json);
    }
    const ServerDocument doc = testing_support::toDocument(json);
    return Order::fromJson(doc.resource(), doc.included());
}

inline const QString kPound = QStringLiteral("£");

// "-" for none.
inline QString opt(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("-");
}

inline Edit both(Edit a, Edit b)
{
    return [=](Json &j) {
        for (const Edit &edit : { a, b }) {
            if (edit) {
                edit(j);
            }
        }
    };
}

inline Edit setOrder(const char *key, Json value)
{
    return [=](Json &j) { orderAttributes(j)[key] = value; };
}

inline Edit removeOrder(const char *key)
{
    return [=](Json &j) { orderAttributes(j).erase(key); };
}

inline Edit setAttr(const char *type, const char *id, const char *key, Json value)
{
    return [=](Json &j) { attributes(j, type, id)[key] = value; };
}

inline Edit removeAttr(const char *type, const char *id, const char *key)
{
    return [=](Json &j) { attributes(j, type, id).erase(key); };
}

} // namespace panel_fixture
