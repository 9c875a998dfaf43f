#pragma once

#include "server/json/value_parsers.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Included;
class Resource;
class User;

// A batch of delivery orders given to one driver (a "delivery_group" resource).
class DeliveryGroup
{
public:
    std::optional<QString> id;
    // The group's order numbers; the order hub counts these, else `orders`.
    std::optional<QList<qint64>> orderIds;
    std::optional<ArgbColor> color;
    // Null when not included, or when it is a user already being read further up.
    std::shared_ptr<const User> driver;
    // The ids of relationship "orders", as sent (not looked up).
    std::optional<QList<QString>> orders;

    // "pay_per_delivery" must be a number or a decimal text although it is not kept.
    static DeliveryGroup fromJson(const Resource &resource, const Included &included);
};
