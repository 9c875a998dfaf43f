#pragma once

#include "server/api_path.h"
#include "server/dto/address.h"
#include "server/dto/customer.h"
#include "server/dto/order_source.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class HttpService;

// The body of creating or changing a customer: {"customer": map}. Each builder sets one key and
// returns the same request; keys nothing set are not sent, and keys keep their first-set order.
class CreateUpdateCustomerRequest
{
public:
    using Json = nlohmann::ordered_json;

    CreateUpdateCustomerRequest &withFirstName(const QString &value);
    CreateUpdateCustomerRequest &withLastName(const QString &value);
    CreateUpdateCustomerRequest &withEmail(const QString &value);
    CreateUpdateCustomerRequest &withMobile(const QString &value);
    CreateUpdateCustomerRequest &withHome(const QString &value);
    CreateUpdateCustomerRequest &withOther(const QString &value);
    CreateUpdateCustomerRequest &withCompany(const QString &value);
    CreateUpdateCustomerRequest &withSpecialInstructions(const QString &value);

    // The customer map itself; the details form writes "addresses_attributes" here before the
    // builders, and the service sends it as it finds it.
    Json customer = Json::object();

    Json toJson() const;

private:
    CreateUpdateCustomerRequest &set(const char *key, const QString &value);
};

// The text an address is looked up by: {"q": query}.
class SearchAddressRequest
{
public:
    QString query;

    nlohmann::ordered_json toJson() const;
};

// Customers of the store, the sales channels an order can be given, delivery zones and the
// address lookup. Keeps no state.
class CustomerService
{
public:
    explicit CustomerService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~CustomerService() = default;

    // Newest change first; an empty term lists without a search. The term is sent as given.
    virtual QCoro::Task<QList<Customer>> getCustomers(QString searchTerm);
    virtual QCoro::Task<Customer> getCustomer(QString customerId);
    virtual QCoro::Task<Customer> createCustomer(CreateUpdateCustomerRequest request);
    virtual QCoro::Task<Customer> updateCustomer(
        QString customerId, CreateUpdateCustomerRequest request);
    virtual QCoro::Task<QList<OrderSource>> getOrderSources();
    // By the address's position when it has both coordinates, else by the postcode.
    virtual QCoro::Task<ZipDeliveryCharge> verifyDeliveryAddress(
        QString postcode, std::optional<Address> address);
    // An empty query sends nothing and finds nothing.
    virtual QCoro::Task<QList<Address>> searchAddresses(SearchAddressRequest request);

    // The relative paths (with query) that the calls above request.
    static ApiPath customersPath(const QString &searchTerm);
    static ApiPath deliveryInfoPath(const QString &postcode, const std::optional<Address> &address);

protected:
    std::shared_ptr<HttpService> m_http;
};
