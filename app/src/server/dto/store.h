#pragma once

#include <QString>

#include <optional>

class Included;
class Resource;

// The shop the terminal belongs to. So far only what the terminal record and the header's four
// settable fields need; the domain model fills in the rest.
class Store
{
public:
    QString id;
    QString name;
    // The four fields the header changes after the back office confirms a change.
    std::optional<qint64> collectionTimeEta;
    std::optional<bool> collectionTempDisabled;
    std::optional<qint64> deliveryTimeEta;
    std::optional<bool> deliveryTempDisabled;

    static Store fromJson(const Resource &resource, const Included &included);
};
