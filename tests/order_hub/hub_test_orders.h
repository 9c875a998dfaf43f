#pragma once

#include "hub_documents.h"
#include "record_cases.h"

#include "server/dto/order.h"

#include <QList>

// Orders of the hub's documents read as the terminal reads them.
namespace hub_test {

using hub_documents::HubOrder;

// The terminal's clock in these tests: Monday 5 January 2026, 12:00 local time.
inline const QDateTime kNow(QDate(2026, 1, 5), QTime(12, 0));

inline Order readHubOrder(const HubOrder &o)
{
    const ServerDocument doc = ServerDocument::parse(hub_documents::hubOrderDocument(o));
    return Order::fromJson(doc.resource(), doc.included());
}

inline QList<Order> readHubOrders(const std::vector<HubOrder> &orders)
{
    QList<Order> out;
    for (const HubOrder &o : orders) {
        out.append(readHubOrder(o));
    }
    return out;
}

} // namespace hub_test
