/*
 * Turns a stored customer into the record the form edits, makes a new record at each edit and
 * works out which part of it to send. The stored addresses travel unchanged from record to record
 * beside the working ones, so a comparison is always with what modelFrom() read and not with the
 * previous edit. addressesToSend() matches the two lists by id first and by content where there is
 * no id, then chooses the types. toRequest() adds that result to the plain fields that have a
 * value.
 */
#include "shared/components/customer/model/customer_details_data.h"

#include "server/customer_service.h"
#include "server/dto/customer.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

QString norm(const std::optional<QString> &text)
{
    static const QRegularExpression kWhiteSpaceRun(QStringLiteral("\\s+"));
    return text.value_or(QString()).trimmed().toUpper().replace(
        kWhiteSpaceRun, QStringLiteral(" "));
}

// Gives no id for absent text, for text that is not a whole number and for a number too big for 64
// bits: " 42 " gives 42, "a42" gives none. addressesToSend() then has to recognise such an address
// by its content.
std::optional<qint64> integerId(const std::optional<QString> &text)
{
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The type is passed separately because the one to send can differ from the one in the address.
CustomerAddressPayload payload(
    const CreateUpdateCustomerAddress &address, std::optional<QString> type)
{
    return CustomerAddressPayload { address.id, std::move(type), address.line1, address.line2,
        address.city, address.postCode };
}

std::optional<QString> firstOf(std::optional<QString> given, const std::optional<QString> &old)
{
    // An edit to "" is a set value and wins over the old one; only an unset edit keeps it. That is
    // how a field can be cleared.
    return given ? given : old;
}

} // namespace

bool isBlankCustomerAddress(const CreateUpdateCustomerAddress &address)
{
    return address.line1.trimmed().isEmpty() && address.postCode.trimmed().isEmpty();
}

bool sameAddress(const CreateUpdateCustomerAddress &a, const CreateUpdateCustomerAddress &b)
{
    return norm(a.line1) == norm(b.line1) && norm(a.line2) == norm(b.line2)
        && norm(a.city) == norm(b.city) && norm(a.postCode) == norm(b.postCode);
}

nlohmann::ordered_json CustomerAddressPayload::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (id) {
        json["id"] = *id;
    }
    if (addressType) {
        json["addr_type"] = addressType->toStdString();
    }
    json["line1"] = line1.toStdString();
    json["line2"] = line2.value_or(QString()).toStdString();
    json["city"] = city.value_or(QString()).toStdString();
    json["country_code"] = "GB";
    json["post_code"] = postCode.toStdString();
    json["lat"] = nullptr;
    json["lng"] = nullptr;
    return json;
}

CustomerDetailsData CustomerDetailsData::modelFrom(const Customer &customer)
{
    CustomerDetailsData data;
    // Blank addresses are set aside and added after the usable ones. With stored addresses A
    // (blank), B and C, storedAddresses stays A, B, C while workingAddresses becomes B, C, A, and
    // the form shows B.
    QList<CreateUpdateCustomerAddress> blank;
    for (const Address &a : customer.addresses.value_or(QList<Address>())) {
        const CreateUpdateCustomerAddress address { integerId(a.id), a.addrType,
            a.line1.value_or(QString()), a.line2, a.city, a.postCode.value_or(QString()) };
        data.storedAddresses.append(address);
        (isBlankCustomerAddress(address) ? blank : data.workingAddresses).append(address);
    }
    data.workingAddresses.append(blank);
    data.firstName = customer.firstName;
    data.lastName = customer.lastName;
    data.email = customer.email;
    data.mobile = customer.mobile;
    data.home = customer.home;
    data.other = customer.other;
    data.company = customer.companyName;
    data.specialInstructions = customer.specialInstructions;
    return data;
}

CustomerDetailsData CustomerDetailsData::updateModel(
    const std::optional<CustomerDetailsData> &old, const CustomerEdits &edits)
{
    const CustomerDetailsData before = old.value_or(CustomerDetailsData {});
    const CreateUpdateCustomerAddress first = before.workingAddresses.isEmpty()
        ? CreateUpdateCustomerAddress {}
        : before.workingAddresses.first();

    CustomerDetailsData data;
    // The id and type of the first address are kept, so an edit of a stored address is later sent
    // as a change to it and not as a new one.
    data.workingAddresses = { CreateUpdateCustomerAddress { first.id, first.addressType,
        edits.line1.value_or(first.line1), firstOf(edits.line2, first.line2),
        firstOf(edits.city, first.city), edits.postCode.value_or(first.postCode) } };
    data.storedAddresses = before.storedAddresses;
    // The names and the mobile number become "" when neither the edit nor the old record has them,
    // so they are sent after any edit. The fields from email on stay absent and are left out.
    data.firstName = firstOf(edits.firstName, before.firstName).value_or(QString());
    data.lastName = firstOf(edits.lastName, before.lastName).value_or(QString());
    data.mobile = firstOf(edits.mobile, before.mobile).value_or(QString());
    data.email = firstOf(edits.email, before.email);
    data.home = firstOf(edits.home, before.home);
    data.other = firstOf(edits.other, before.other);
    data.company = firstOf(edits.company, before.company);
    data.specialInstructions = firstOf(edits.specialInstructions, before.specialInstructions);
    return data;
}

QList<CustomerAddressPayload> CustomerDetailsData::addressesToSend() const
{
    static const QString kTypes[]
        = { QStringLiteral("home"), QStringLiteral("office"), QStringLiteral("other") };

    QHash<qint64, CreateUpdateCustomerAddress> storedById;
    // Filled from all stored addresses, blank ones included, so a new address does not take a type
    // that is already in use.
    QSet<QString> usedTypes;
    for (const CreateUpdateCustomerAddress &stored : storedAddresses) {
        if (stored.id) {
            storedById.insert(*stored.id, stored);
        }
        if (stored.addressType) {
            usedTypes.insert(*stored.addressType);
        }
    }

    QList<CustomerAddressPayload> sent;
    for (const CreateUpdateCustomerAddress &address : workingAddresses) {
        if (isBlankCustomerAddress(address)) {
            continue;
        }
        if (address.id && storedById.contains(*address.id)) {
            const CreateUpdateCustomerAddress &stored = storedById[*address.id];
            if (!sameAddress(address, stored)) {
                // The stored type is sent, whatever type the working copy has.
                sent.append(payload(address, stored.addressType));
            }
            continue;
        }
        // With an id that is not among the stored ones there is nothing to compare with, so the
        // address is sent as it stands.
        if (address.id) {
            sent.append(payload(address, address.addressType));
            continue;
        }
        // A stored address the server gave without a usable id is shown like any other; it is
        // not new, so it is not sent again unless it was edited.
        const bool storedWithoutId = std::any_of(storedAddresses.cbegin(), storedAddresses.cend(),
            [&](const CreateUpdateCustomerAddress &s) { return !s.id && sameAddress(s, address); });
        if (storedWithoutId) {
            continue;
        }
        // A new address keeps its own type if that is free, otherwise it takes the first free one
        // of the three. With "home" stored, a new "home" address goes out as "office"; with all
        // three in use the type stays unset and toJson() leaves the key out.
        std::optional<QString> type;
        if (address.addressType && !usedTypes.contains(*address.addressType)) {
            type = address.addressType;
        } else {
            for (const QString &candidate : kTypes) {
                if (!usedTypes.contains(candidate)) {
                    type = candidate;
                    break;
                }
            }
        }
        if (type) {
            // Reserves the type at once, so that a second new address in the same list gets
            // another one.
            usedTypes.insert(*type);
        }
        sent.append(payload(address, type));
    }
    return sent;
}

CreateUpdateCustomerRequest CustomerDetailsData::toRequest() const
{
    CreateUpdateCustomerRequest request;
    const QList<CustomerAddressPayload> addresses = addressesToSend();
    // With no address to send the key is left out altogether, instead of sending an empty list.
    if (!addresses.isEmpty()) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const CustomerAddressPayload &address : addresses) {
            list.push_back(address.toJson());
        }
        request.customer["addresses_attributes"] = std::move(list);
    }
    // Calls the given setter only for a value that is present, so "" reaches the request and an
    // absent field does not.
    const auto put
        = [&request](const std::optional<QString> &value,
              CreateUpdateCustomerRequest &(CreateUpdateCustomerRequest::*with)(const QString &)) {
              if (value) {
                  (request.*with)(*value);
              }
          };
    put(firstName, &CreateUpdateCustomerRequest::withFirstName);
    put(lastName, &CreateUpdateCustomerRequest::withLastName);
    put(email, &CreateUpdateCustomerRequest::withEmail);
    put(mobile, &CreateUpdateCustomerRequest::withMobile);
    put(home, &CreateUpdateCustomerRequest::withHome);
    put(other, &CreateUpdateCustomerRequest::withOther);
    put(company, &CreateUpdateCustomerRequest::withCompany);
    put(specialInstructions, &CreateUpdateCustomerRequest::withSpecialInstructions);
    return request;
}
