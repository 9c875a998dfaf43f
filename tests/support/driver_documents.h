/*
 * Turns small test structs into back-office JSON documents. The resource functions return one
 * object, and those for shifts and drivers also put what it refers to into the `included` array
 * they are given. The driver and shift documents create that array, pass it down and serialise it
 * next to `data`. A driver thus pulls in its shift, and the shift its unpaid orders.
 */
#pragma once

#include "hub_documents.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>
#include <string>
#include <vector>

// Drivers, driver shifts and delivery groups as the back office sends them, for the order hub's
// driver tests.
namespace driver_documents {

struct DocShift
{
    std::string id = "900";
    QDateTime start;
    std::optional<QDateTime> end;
    std::string floatText = "20.0";
    std::vector<hub_documents::HubOrder> unpaid;
};

struct DocDriver
{
    std::string id;
    std::optional<std::string> name;
    std::optional<DocShift> shift;
    qint64 pending = 0;
    qint64 ready = 0;
    qint64 completed = 0;
    // Held as Json rather than text, so a test can also send a number or null.
    Json unpaidTotal = "0.0";
};

inline Json shiftResource(const DocShift &s, Json &included)
{
    // An explicit array, so that a shift without unpaid orders sends [] and not null.
    Json unpaid = Json::array();
    for (const hub_documents::HubOrder &o : s.unpaid) {
        // The whole order goes to `included`, while the shift keeps a type and id pair that points
        // to it.
        hub_documents::addIncluded(included, hub_documents::hubOrderResource(o, included));
        unpaid.push_back({ { "type", "order" }, { "id", o.id } });
    }
    return { { "id", s.id }, { "type", "driver_shift" },
        { "attributes",
            { { "start_time", hub_documents::hubWire(s.start) },
                { "end_time", s.end ? Json(hub_documents::hubWire(*s.end)) : Json(nullptr) },
                { "float", s.floatText } } },
        { "relationships", { { "unpaid_orders", { { "data", unpaid } } } } } };
}

inline Json driverResource(const DocDriver &d, Json &included)
{
    Json shifts = Json::array();
    if (d.shift) {
        // The argument is built first, so the shift's unpaid orders enter `included` ahead of the
        // shift itself.
        hub_documents::addIncluded(included, shiftResource(*d.shift, included));
        shifts.push_back({ { "type", "driver_shift" }, { "id", d.shift->id } });
    }
    Json a = { { "name", d.name ? Json(*d.name) : Json(nullptr) }, { "is_manager", false },
        { "deliveries",
            { { "scheduled", 0 }, { "pending", d.pending }, { "ready", d.ready },
                { "completed", d.completed } } },
        { "total_unpaid_deliveries_amount", d.unpaidTotal } };
    return { { "id", d.id }, { "type", "user" }, { "attributes", a },
        { "relationships", { { "open_shifts", { { "data", shifts } } } } } };
}

inline QByteArray driversDocument(const std::vector<DocDriver> &drivers)
{
    // One array serves every driver, so the shifts and orders of all of them end up side by side.
    Json included = Json::array();
    Json data = Json::array();
    for (const DocDriver &d : drivers) {
        data.push_back(driverResource(d, included));
    }
    return dumpJson(Json { { "data", data }, { "included", included } });
}

inline QByteArray shiftDocument(const DocShift &s)
{
    Json included = Json::array();
    Json data = shiftResource(s, included);
    return dumpJson(Json { { "data", data }, { "included", included } });
}

struct DocGroup
{
    std::string id;
    std::optional<std::vector<qint64>> orderIds;
    std::string color = "#ff8800";
};

inline Json groupResource(const DocGroup &g)
{
    Json a = { { "color", g.color }, { "pay_per_delivery", "2.50" } };
    // Absent and empty differ: with no orderIds the key is left out, while an empty vector is sent
    // as [].
    if (g.orderIds) {
        a["order_ids"] = *g.orderIds;
    }
    return { { "id", g.id }, { "type", "delivery_group" }, { "attributes", a },
        { "relationships", Json::object() } };
}

inline QByteArray groupsDocument(const std::vector<DocGroup> &groups)
{
    Json data = Json::array();
    for (const DocGroup &g : groups) {
        data.push_back(groupResource(g));
    }
    return dumpJson(Json { { "data", data } });
}

inline QByteArray groupDocument(const DocGroup &g)
{
    // Here `data` is a single object, where groupsDocument sends an array even for one group.
    return dumpJson(Json { { "data", groupResource(g) } });
}

} // namespace driver_documents
