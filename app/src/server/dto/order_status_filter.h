#pragma once

#include "server/dto/enums/order_status_filter_id.h"

#include <QString>

class Resource;

// One order-list tab with the number of orders under it (an "order_status_filter" resource).
class OrderStatusFilter
{
public:
    OrderStatusFilterId id = OrderStatusFilterId::scheduled;
    QString name; // the tab's caption
    qint64 count = 0;

    // The resource id is the tab's code in any case ("Ready" is `ready`); another id fails.
    static OrderStatusFilter fromJson(const Resource &resource);
};
