#pragma once

#include "server/dto/address.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <memory>
#include <optional>

using Json = nlohmann::ordered_json;

class Included;
class Order;
class Resource;

// A customer of the shop as the back office keeps it (a "customer" resource).
class Customer
{
public:
    std::optional<QString> id;
    std::optional<QString> title; // form of address
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> companyName;
    std::optional<QString> mobile;
    std::optional<QString> home;
    std::optional<QString> other;
    std::optional<QString> email;
    std::optional<QString> loyaltyPoints; // in text form (120 gives "120")
    std::optional<QString> specialInstructions; // standing delivery or kitchen notes
    std::optional<qint64> orders; // number of orders
    // None when the relationship or its data is absent; references not included are left out.
    std::optional<QList<Address>> addresses;
    // Null when not included, or when it is the order this customer is being read for (a
    // customer's last order is often the very order that names the customer).
    std::shared_ptr<const Order> lastOrder;
    std::optional<bool> emailMarketing;
    std::optional<bool> smsMarketing;
    std::optional<QString> stripeCustomerId;
    std::optional<qint64> lifetimeOrdersCount;
    std::optional<QString> lifetimeOrdersValue; // text form, major units
    std::optional<QString> lifetimeOrdersAverage; // text form, major units

    static Customer fromJson(const Resource &resource, const Included &included);
    // The eighteen attribute keys, absent ones as null; neither addresses nor the last order.
    Json toJson() const;

    // "First Last", else the one name there is, else the company, else "Unknown". Present means
    // not none: empty names count and nothing is trimmed.
    QString fullName() const;
};
