#pragma once

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

#include <optional>

class CreateUpdateCustomerRequest;
class Customer;

// One address as the customer form edits it.
struct CreateUpdateCustomerAddress
{
    std::optional<qint64> id; // the server's id of a stored address; none for a new one
    std::optional<QString> addressType; // "home", "office", "other" or a type the server gave
    QString line1;
    std::optional<QString> line2;
    std::optional<QString> city;
    QString postCode;

    bool operator==(const CreateUpdateCustomerAddress &) const = default;
};

// Line 1 and postcode both empty after trimming: nothing the form could send.
bool isBlankCustomerAddress(const CreateUpdateCustomerAddress &address);

// Line 1, line 2, city and postcode equal once trimmed, upper-cased and with white space runs
// collapsed: re-typing an address in other letter case or spacing is no change.
bool sameAddress(const CreateUpdateCustomerAddress &a, const CreateUpdateCustomerAddress &b);

// The form of an address that is sent.
struct CustomerAddressPayload
{
    std::optional<qint64> id;
    std::optional<QString> addressType;
    QString line1;
    std::optional<QString> line2;
    std::optional<QString> city;
    QString postCode;

    // "id" and "addr_type" only when set, then "line1", "line2", "city", "country_code" ("GB"),
    // "post_code", "lat" and "lng" (both null).
    nlohmann::ordered_json toJson() const;
};

// The values one edit of the form gives; an unset value keeps what the record had.
struct CustomerEdits
{
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> email;
    std::optional<QString> mobile;
    std::optional<QString> home;
    std::optional<QString> other;
    std::optional<QString> company;
    std::optional<QString> specialInstructions;
    std::optional<QString> line1;
    std::optional<QString> line2;
    std::optional<QString> city;
    std::optional<QString> postCode;
};

// What the operator typed into the customer form; replaced, never changed, at every edit. An
// absent value is not sent, a present one is sent as it is, "" included.
struct CustomerDetailsData
{
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> email;
    std::optional<QString> mobile;
    std::optional<QString> home;
    std::optional<QString> other;
    std::optional<QString> company;
    std::optional<QString> specialInstructions;
    // What the form shows; it edits the first one only.
    QList<CreateUpdateCustomerAddress> workingAddresses;
    // The customer's addresses as stored when the record was built; never edited.
    QList<CreateUpdateCustomerAddress> storedAddresses;

    // The record of a stored customer: usable addresses first, so the form shows one of them.
    static CustomerDetailsData modelFrom(const Customer &customer);
    // A new record from `old` (none for a form that was empty) and one edit. The working list
    // then holds just the edited first address.
    static CustomerDetailsData updateModel(
        const std::optional<CustomerDetailsData> &old, const CustomerEdits &edits);

    // The addresses that changed or are new, each with the type it is saved under; an address
    // that was not edited is not sent and nothing is ever deleted.
    QList<CustomerAddressPayload> addressesToSend() const;
    // "addresses_attributes" when anything is to be sent, then each value the record has.
    CreateUpdateCustomerRequest toRequest() const;

    bool operator==(const CustomerDetailsData &) const = default;
};
