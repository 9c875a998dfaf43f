/*
 * Builds JSON:API-style documents from plain structs, so a test states only the fields it cares
 * about. hubOrderResource() turns one HubOrder into a resource and, as it goes, puts the customer,
 * table, payments and other records it refers to into a shared "included" array through
 * addIncluded(). hubPage() passes the same array for all its orders, so a record they have in
 * common appears once; hubOrderDocument() wraps a single order. References and records are matched
 * by type and id, and most ids are derived from the order's id, so orders on one page need
 * different ids.
 */
#pragma once

#include "server/json/json_write.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// Order-list documents for the order hub's tests: orders with the related records the hub's rows
// read, pages with their next link, and the tab counts.
namespace hub_documents {

inline std::string hubWire(const QDateTime &t)
{
    // Local times are converted to UTC and written to the second: 11:30 on a machine one hour
    // ahead of UTC becomes "2026-01-05T10:30:00Z".
    return t.toUTC().toString(Qt::ISODate).toStdString();
}

// One payment leg (a negative amount refunds).
struct HubPayment
{
    // Must be decimal text: it is also written as a number through std::stoll, which throws on
    // something like "p-1".
    std::string id;
    double amount = 0;
    // Legs with the same method id share one payment method record, so the name and type of the
    // first such leg apply to them all.
    qint64 methodId = 1;
    std::string methodName = "Cash";
    std::string methodType = "cash";
    std::optional<std::string> chargeId = std::nullopt;
};

// An unset optional normally leaves its key out of the document. The exceptions are the five
// optional times and the current status name, which are written as null.
struct HubOrder
{
    std::string id = "1";
    qint64 number = 1001;
    std::string type = "take_away";
    std::string status = "inkitchen";
    // Falls back to the order's own status when unset; set it to make the two differ.
    std::optional<std::string> currentStatus; // "order_status_details" → "current_status"
    std::optional<std::string> currentName;
    std::optional<std::string> nextStatus;
    // Set by default, unlike the other optionals; reset it to leave "payment_status" out.
    std::optional<std::string> payment = std::string("unpaid");
    std::optional<double> paymentDue;
    // Written as given: it is not worked out from the payments or from the kitchen line, whose
    // price is fixed.
    double total = 12.5;
    // Given in local time, so the text in the document depends on the machine's time zone.
    QDateTime createdAt = QDateTime(QDate(2026, 1, 5), QTime(11, 30));
    std::optional<QDateTime> dueTime;
    std::optional<bool> dueAsap;
    std::optional<QDateTime> completedAt;
    std::optional<QDateTime> kitchenSentAt;
    std::optional<QDateTime> kitchenSendTime;
    std::optional<QDateTime> boostedAt;
    qint64 amendments = 0;
    std::optional<std::string> brand;
    std::optional<std::string> remoteDisplayId;
    std::optional<std::string> remoteSystemId;
    // Related records, included when set.
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::optional<std::string> postCode;
    std::optional<std::string> sourceName;
    // Used only when sourceName is set. It also forms the record's id, so orders with the same
    // code on one page share the first one's source name.
    std::string sourceCode = "pos";
    std::optional<std::string> tableName;
    // Ignored without a tableName, since the area hangs off the table record.
    std::optional<std::string> areaName;
    std::optional<std::string> groupColor; // a delivery group of this colour
    // Ignored without a groupColor, since the driver hangs off the delivery group.
    std::optional<std::string> driverName; // its driver
    std::optional<bool> isWeborder;
    std::vector<HubPayment> payments;
    // One pizza line, its product routed to this kitchen printer, when set.
    std::optional<std::string> kitchenPrinter;
};

inline void addIncluded(Json &included, Json resource)
{
    // The first record of a type and id wins; a later one with other attributes is dropped without
    // notice. Both keys must be present in the resource.
    for (const Json &r : included) {
        if (r["type"] == resource["type"] && r["id"] == resource["id"]) {
            return;
        }
    }
    included.push_back(std::move(resource));
}

// The order's resource; its related records go into `included`.
inline Json hubOrderResource(const HubOrder &o, Json &included)
{
    Json a = Json::object();
    a["order_id"] = o.number;
    a["order_type_code"] = o.type;
    a["order_status"] = o.status;
    if (o.payment) {
        a["payment_status"] = *o.payment;
    }
    if (o.paymentDue) {
        a["payment_due"] = *o.paymentDue;
    }
    a["total"] = o.total;
    a["created_at"] = hubWire(o.createdAt);
    const auto time = [&](const char *key, const std::optional<QDateTime> &t) {
        // The key is written even when there is no time, so a reader meets an explicit null rather
        // than a missing key.
        a[key] = t ? Json(hubWire(*t)) : Json(nullptr);
    };
    time("due_time", o.dueTime);
    time("completed_at", o.completedAt);
    time("kitchen_sent_at", o.kitchenSentAt);
    time("kitchen_send_time", o.kitchenSendTime);
    time("boosted_at", o.boostedAt);
    if (o.dueAsap) {
        a["due_asap"] = *o.dueAsap;
    }
    a["amendment_count"] = o.amendments;
    if (o.brand) {
        // A named brand is marked as not the default one; without a brand neither key appears.
        a["virtual_brand_default"] = false;
        a["virtual_brand_name"] = *o.brand;
    }
    if (o.remoteDisplayId) {
        a["remote_display_id"] = *o.remoteDisplayId;
    }
    if (o.remoteSystemId) {
        a["remote_system_id"] = *o.remoteSystemId;
    }
    if (o.isWeborder) {
        a["is_weborder"] = *o.isWeborder;
    }
    Json details = Json::object();
    // With status "inkitchen" and no currentStatus, both "order_status" and "current_status" say
    // "inkitchen".
    const std::string current = o.currentStatus.value_or(o.status);
    details["current_status"] = { { "status", current },
        { "status_name", o.currentName ? Json(*o.currentName) : Json(nullptr) },
        { "button_name", nullptr } };
    // Without a next status the key is absent, not null.
    if (o.nextStatus) {
        details["next_status"] = { { "status", *o.nextStatus }, { "status_name", nullptr },
            { "button_name", "Next" } };
    }
    a["order_status_details"] = details;

    Json rel = Json::object();
    // Writes a to-one reference, {"data":{"type":…,"id":…}}. It adds no record, so each caller
    // must also put one with the same type and id into `included`.
    const auto one = [&](const char *key, const std::string &type, const std::string &id) {
        rel[key] = { { "data", { { "type", type }, { "id", id } } } };
    };
    // Either name is enough for a customer record, which then holds just the names that were set.
    if (o.firstName || o.lastName) {
        const std::string id = "c-" + o.id;
        one("customer", "customer", id);
        Json c = Json::object();
        if (o.firstName) {
            c["first_name"] = *o.firstName;
        }
        if (o.lastName) {
            c["last_name"] = *o.lastName;
        }
        addIncluded(included,
            { { "id", id }, { "type", "customer" }, { "attributes", c },
                { "relationships", Json::object() } });
    }
    if (o.postCode) {
        const std::string id = "a-" + o.id;
        one("address", "address", id);
        addIncluded(included,
            { { "id", id }, { "type", "address" },
                { "attributes", { { "line1", "1 High St" }, { "post_code", *o.postCode } } },
                { "relationships", Json::object() } });
    }
    if (o.sourceName) {
        // Built from the code, not the order's id, so that orders from one source refer to a
        // single record.
        const std::string id = "os-" + o.sourceCode;
        one("order_source", "order_source", id);
        addIncluded(included,
            { { "id", id }, { "type", "order_source" },
                { "attributes",
                    { { "name", *o.sourceName }, { "code", o.sourceCode },
                        { "color", "#3366cc" } } },
                { "relationships", Json::object() } });
    }
    if (o.tableName) {
        const std::string id = "t-" + o.id;
        one("table", "table", id);
        Json tableRel = Json::object();
        if (o.areaName) {
            // The area id is fixed, so a page holds one table area: if a second order names
            // another area, its table still points to the first.
            tableRel["table_area"] = { { "data", { { "type", "table_area" }, { "id", "ta-1" } } } };
            addIncluded(included,
                { { "id", "ta-1" }, { "type", "table_area" },
                    { "attributes",
                        { { "name", *o.areaName }, { "x_size", 10 }, { "y_size", 10 } } },
                    { "relationships", Json::object() } });
        }
        addIncluded(included,
            { { "id", id }, { "type", "table" },
                { "attributes",
                    { { "name", *o.tableName }, { "covers", 4 }, { "x_size", 1 }, { "y_size", 1 },
                        { "x_position", 0 }, { "y_position", 0 }, { "shape", "square" } } },
                { "relationships", tableRel } });
    }
    if (o.groupColor) {
        const std::string id = "g-" + o.id;
        one("delivery_group", "delivery_group", id);
        Json groupRel = Json::object();
        if (o.driverName) {
            // The driver is a "user" record of this order alone, so two orders with the same
            // driver name still have two different drivers.
            groupRel["driver"] = { { "data", { { "type", "user" }, { "id", "u-" + o.id } } } };
            addIncluded(included,
                { { "id", "u-" + o.id }, { "type", "user" },
                    { "attributes", { { "name", *o.driverName } } },
                    { "relationships", Json::object() } });
        }
        addIncluded(included,
            { { "id", id }, { "type", "delivery_group" },
                { "attributes", { { "color", *o.groupColor }, { "pay_per_delivery", "2.50" } } },
                { "relationships", groupRel } });
    }
    if (!o.payments.empty()) {
        Json legs = Json::array();
        for (const HubPayment &p : o.payments) {
            legs.push_back({ { "type", "payment" }, { "id", p.id } });
            // The amount goes out as text with two decimals and keeps its sign: 12.5 becomes
            // "12.50" and a refund of -5 becomes "-5.00".
            Json attributes = { { "id", std::stoll(p.id) },
                { "amount", QString::number(p.amount, 'f', 2).toStdString() } };
            if (p.chargeId) {
                attributes["remote_charge_id"] = *p.chargeId;
            }
            // The leg refers to its method by this id, and the method record below must carry the
            // same one.
            const std::string method = "pm-" + std::to_string(p.methodId);
            addIncluded(included,
                { { "id", p.id }, { "type", "payment" }, { "attributes", attributes },
                    { "relationships",
                        { { "payment_method",
                            { { "data",
                                { { "type", "payment_method" }, { "id", method } } } } } } } });
            addIncluded(included,
                { { "id", method }, { "type", "payment_method" },
                    { "attributes",
                        { { "id", p.methodId }, { "payment_name", p.methodName },
                            { "payment_type", p.methodType } } } });
        }
        rel["order_payments"] = { { "data", legs } };
    }
    // The printer is reached through a chain: the order refers to a cart item, that to an order
    // product, and that to the printer. Each link needs its record in `included`, or the chain
    // breaks there. For order "1" the ids are "ci-1" and "op-1".
    if (o.kitchenPrinter) {
        const std::string line = "ci-" + o.id;
        const std::string product = "op-" + o.id;
        // A to-many reference, so "data" is an array even though there is one line.
        rel["cart_items"]
            = { { "data", Json::array({ { { "type", "cart_item" }, { "id", line } } }) } };
        addIncluded(included,
            { { "id", line }, { "type", "cart_item" },
                { "attributes",
                    { { "name", "Margherita" }, { "quantity", 1 }, { "price_total", "9.50" } } },
                { "relationships",
                    { { "deal", { { "data", nullptr } } },
                        { "order_products",
                            { { "data",
                                Json::array({ { { "type", "order_product" },
                                    { "id", product } } }) } } } } } });
        addIncluded(included,
            { { "id", product }, { "type", "order_product" },
                { "attributes",
                    { { "product_id", 101 }, { "quantity", 1 }, { "description", "Margherita" },
                        { "price", "9.50" }, { "price_subtotal", "9.50" },
                        { "price_total", "9.50" } } },
                { "relationships",
                    { { "order_attributes", { { "data", Json::array() } } },
                        { "order_product_option_values", { { "data", Json::array() } } },
                        { "product", { { "data", nullptr } } },
                        { "kitchen_printers",
                            { { "data",
                                Json::array({ { { "type", "kitchen_printer" },
                                    { "id", *o.kitchenPrinter } } }) } } } } } });
        // The printer's id is the field's value unchanged, so orders routed to the same printer
        // share this record.
        addIncluded(included,
            { { "id", *o.kitchenPrinter }, { "type", "kitchen_printer" },
                { "attributes", { { "name", "Pizza oven" }, { "duplicate", false } } } });
    }
    return { { "id", o.id }, { "type", "order" }, { "attributes", a }, { "relationships", rel } };
}

// A list page; `next` is the "next" link when given.
inline QByteArray hubPage(
    const std::vector<HubOrder> &orders, const std::optional<std::string> &next = std::nullopt)
{
    // One array for the whole page, filled by the calls in the loop; it has to be complete before
    // the document is put together below.
    Json included = Json::array();
    Json data = Json::array();
    for (const HubOrder &o : orders) {
        data.push_back(hubOrderResource(o, included));
    }
    Json doc = { { "data", data }, { "included", included } };
    // The last page has no "links" key at all.
    if (next) {
        doc["links"] = { { "next", *next } };
    }
    return dumpJson(doc);
}

// One order as "orders/<id>" answers it.
inline QByteArray hubOrderDocument(const HubOrder &o)
{
    Json included = Json::array();
    // Fills `included` as a side effect, so it must run before the document is built. Here "data"
    // is the resource itself, where a page has an array.
    Json data = hubOrderResource(o, included);
    return dumpJson(Json { { "data", data }, { "included", included } });
}

// The four tabs with their counts.
inline QByteArray hubStatusFilters(
    int scheduled = 2, int pending = 40, int ready = 3, int completed = 12)
{
    // The counts are whatever the test passes; they are not derived from any orders, so a test
    // that needs them to agree with a page must see to it.
    const auto tab = [](const char *id, const char *name, int count) {
        return Json { { "id", id }, { "type", "order_status_filter" },
            { "attributes", { { "name", name }, { "count", count } } } };
    };
    // The tabs stand in this fixed order, and a tab with count 0 is still listed.
    Json doc = { { "data",
        Json::array({ tab("scheduled", "Scheduled", scheduled), tab("pending", "Pending", pending),
            tab("ready", "Ready", ready), tab("completed", "Completed", completed) }) } };
    return dumpJson(doc);
}

} // namespace hub_documents
