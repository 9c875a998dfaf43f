#pragma once

#include "server/json/value_parsers.h"

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

using Json = nlohmann::ordered_json;

class Included;
class Resource;

// How the till treats one sales channel (an "order_source_setting" resource).
class OrderSourceSetting
{
public:
    QString id;
    bool isDefault = false; // the order-source dialog falls back to the default source
    bool creditPayments = false;

    static OrderSourceSetting fromJson(const Resource &resource);
    // {"id", "type": "order_source_setting", "attributes": {"default", "credit_payments"}}
    Json toJson() const;
};

// A sales channel orders come through (an "order_source" resource). Its `code` names it in cart
// requests ("order_source_code") and in the order-list query ("order_source[]").
class OrderSource
{
public:
    QString id;
    QString name;
    QString code;
    std::optional<ArgbColor> color;
    // None when there are no relationships or the setting is not included.
    std::optional<OrderSourceSetting> orderSourceSetting;

    static OrderSource fromJson(const Resource &resource, const Included &included);
};
