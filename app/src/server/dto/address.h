#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>

using Json = nlohmann::ordered_json;

class Included;
class Resource;

// A postal address of a customer, an order or the store (a resource of type "address").
class Address
{
public:
    std::optional<QString> id;
    std::optional<QString> addrType; // the terminal writes "delivery" for addresses it creates
    std::optional<QString> line1;
    std::optional<QString> line2;
    std::optional<QString> city;
    std::optional<QString> postCode;
    std::optional<QString> countryCode;
    std::optional<double> lat;
    std::optional<double> lng;

    // The delivery zone of relationship "delivery_info" is read (so a malformed one fails the
    // address) but not kept.
    static Address fromJson(const Resource &resource, const Included &included);
    // The flat form inside a written store: "id" as a number. Throws JsonTypeError without an id
    // and JsonFormatError when the id is not an integer text.
    Json toInlineJson() const;
};

// The server's delivery zone for an address: which zone it falls in and what delivery costs.
class ZipDeliveryCharge
{
public:
    QString id;
    std::optional<double> charge;
    std::optional<QString> name;

    static ZipDeliveryCharge fromJson(const Resource &resource);
};
