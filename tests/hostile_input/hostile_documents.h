#pragma once

// Documents built to exhaust a reader: nesting far past any real answer, a text of a hundred
// megabytes, and relationship graphs whose reading would never end or grow exponentially.

#include "server/json/json_write.h"

#include <QByteArray>
#include <QString>

namespace hostile {

constexpr int kDeepNesting = 10000;
constexpr qsizetype kHugeTextBytes = 100 * 1024 * 1024;

// `[[[...]]]` nested `depth` deep, as JSON text.
inline QByteArray nestedArrays(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// `{"a":{"a":...{}}}` nested `depth` deep, as JSON text.
inline QByteArray nestedObjects(int depth)
{
    QByteArray out;
    out.reserve(depth * 6 + 2);
    for (int i = 0; i < depth; ++i) {
        out += "{\"a\":";
    }
    out += "{}";
    out += QByteArray(depth, '}');
    return out;
}

// A JSON text of `bytes` letters, quotes included.
inline QByteArray hugeText(qsizetype bytes)
{
    QByteArray out(bytes, 'x');
    out[0] = '"';
    out[bytes - 1] = '"';
    return out;
}

// JSON text with `marker` (a quoted string in the template) replaced by `value`, which may be
// any JSON text however large; the template stays small and readable.
inline QByteArray withValue(const Json &document, const char *marker, const QByteArray &value)
{
    const QByteArray text = dumpJson(document);
    const QByteArray quoted = QByteArray("\"") + marker + '"';
    const qsizetype at = text.indexOf(quoted);
    QByteArray out;
    out.reserve(text.size() + value.size());
    out += text.left(at);
    out += value;
    out += text.mid(at + quoted.size());
    return out;
}

inline Json linkage(const std::string &type, const std::string &id)
{
    return { { "type", type }, { "id", id } };
}

inline Json order(const std::string &id, Json relationships = Json::object())
{
    return { { "id", id }, { "type", "order" },
        { "attributes",
            { { "order_type_code", "delivery" }, { "created_at", "2024-05-02T18:00:00Z" } } },
        { "relationships", std::move(relationships) } };
}

// Layers of `width` orders each. The orders of a layer share its delivery group, whose driver's
// one open shift lists the next layer's orders as unpaid; the last layer's shift lists the first
// layer's orders again. No resource repeats along a path until the cycle closes, so following
// the references walks width^layers paths, each four resources deeper per layer.
inline Json fanOutCycle(int layers, int width = 2)
{
    Json included = Json::array();
    const auto name = [](const char *kind, int layer) { return kind + std::to_string(layer); };
    const auto orderId
        = [](int layer, int k) { return "o" + std::to_string(layer) + "_" + std::to_string(k); };
    for (int layer = 0; layer < layers; ++layer) {
        const int next = (layer + 1) % layers;
        Json unpaid = Json::array();
        for (int k = 0; k < width; ++k) {
            included.push_back(order(orderId(layer, k),
                { { "delivery_group",
                    { { "data", linkage("delivery_group", name("dg", layer)) } } } }));
            unpaid.push_back(linkage("order", orderId(next, k)));
        }
        included.push_back({ { "id", name("dg", layer) }, { "type", "delivery_group" },
            { "attributes", { { "order_ids", Json::array() }, { "pay_per_delivery", 0 } } },
            { "relationships",
                { { "driver", { { "data", linkage("user", name("u", layer)) } } } } } });
        included.push_back({ { "id", name("u", layer) }, { "type", "user" },
            { "attributes", { { "name", "Val" } } },
            { "relationships",
                { { "open_shifts",
                    { { "data",
                        Json::array({ linkage("driver_shift", name("s", layer)) }) } } } } } });
        included.push_back({ { "id", name("s", layer) }, { "type", "driver_shift" },
            { "attributes", { { "start_time", "2024-05-02T17:00:00Z" }, { "float", "20.00" } } },
            { "relationships", { { "unpaid_orders", { { "data", unpaid } } } } } });
    }
    return { { "data", included[0] }, { "included", included } };
}

// Order 0's customer's last order is order 1, whose customer's last order is order 2, and so on:
// a chain of `length` distinct orders with no cycle at all.
inline Json customerChain(int length)
{
    Json included = Json::array();
    for (int i = 0; i < length; ++i) {
        const std::string customer = "c" + std::to_string(i);
        included.push_back(order(
            std::to_string(i), { { "customer", { { "data", linkage("customer", customer) } } } }));
        Json last = i + 1 < length ? linkage("order", std::to_string(i + 1)) : Json();
        included.push_back({ { "id", customer }, { "type", "customer" },
            { "attributes", { { "first_name", "Ann" } } },
            { "relationships", { { "last_order", { { "data", last } } } } } });
    }
    return { { "data", included[0] }, { "included", included } };
}

} // namespace hostile
