#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

using Json = nlohmann::ordered_json;

class Resource;

// A kitchen printer station ("kitchen_printer" resource) that the terminal and order lines are
// routed to. "duplicate" is required.
class KitchenPrinter
{
public:
    QString id;
    QString name;
    bool duplicate = false; // print two copies

    static KitchenPrinter fromJson(const Resource &resource);
    // {"id", "type": "kitchen_printer", "attributes": {"name", "duplicate"}}
    Json toJson() const;

    bool operator==(const KitchenPrinter &) const = default;
};

// A label printer station ("label_printer" resource). A missing "duplicate" means one copy.
class LabelPrinter
{
public:
    QString id;
    QString name;
    bool duplicate = false;

    static LabelPrinter fromJson(const Resource &resource);
    // {"id", "type": "label_printer", "attributes": {"name", "duplicate"}}
    Json toJson() const;

    bool operator==(const LabelPrinter &) const = default;
};
