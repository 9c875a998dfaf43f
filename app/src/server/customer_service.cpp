/*
 * Turns customer, address-lookup, delivery-zone and order-source calls into HTTP requests and
 * reads the answers into records. Request objects build their JSON bodies first, static helpers
 * build the two paths that carry a query, and each coroutine awaits the shared HttpService before
 * it parses. List answers go through listDocument and readLoggedList, while single customers go
 * through one local helper. Parameters are taken by value because a coroutine's frame must own
 * them across its co_await.
 */
#include "server/customer_service.h"

#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/service_reading.h"

namespace {

using service_reading::listDocument;
using service_reading::readLoggedList;

// Shared by the fetch, create and update calls, which all get one customer back. The answer is
// consumed, and the parsed document stays in a local while the customer is read from its resource
// and its included records.
Customer customerFromAnswer(ApiAnswer answer)
{
    const ServerDocument document = std::move(answer).document();
    return Customer::fromJson(document.resource(), document.included());
}

} // namespace

// Setting a key twice replaces its value but keeps its first position. An empty text is stored as
// "" and therefore sent, which differs from never calling the builder: then the key is not in the
// body at all.
CreateUpdateCustomerRequest &CreateUpdateCustomerRequest::set(const char *key, const QString &value)
{
    customer[key] = value.toStdString();
    return *this;
}

CreateUpdateCustomerRequest &CreateUpdateCustomerRequest::withFirstName(const QString &value)
{
    return set("first_name", value);
}

CreateUpdateCustomerRequest &CreateUpdateCustomerRequest::withLastName(const QString &value)
{
    return set("last_name", value);
}

CreateUpdateCustomerRequest &CreateUpdateCustomerRequest::withEmail(const QString &value)
{
    return set("email", value);
}

CreateUpdateCustomerRequest &CreateUpdateCustomerRequest::withMobile(const QString &value)
{
    return set("mobile", value);
}

CreateUpdateCustomerRequest &CreateUpdateCustomerRequest::withHome(const QString &value)
{
    return set("home", value);
}

CreateUpdateCustomerRequest &CreateUpdateCustomerRequest::withOther(const QString &value)
{
    return set("other", value);
}

CreateUpdateCustomerRequest &CreateUpdateCustomerRequest::withCompany(const QString &value)
{
    // The key is "company_name", unlike the other builders, whose keys follow their method names.
    return set("company_name", value);
}

CreateUpdateCustomerRequest &CreateUpdateCustomerRequest::withSpecialInstructions(
    const QString &value)
{
    return set("special_instructions", value);
}

// Copies the map, so the request can be changed or written again afterwards. With nothing set the
// body is still {"customer": {}}.
CreateUpdateCustomerRequest::Json CreateUpdateCustomerRequest::toJson() const
{
    Json body = Json::object();
    body["customer"] = customer;
    return body;
}

nlohmann::ordered_json SearchAddressRequest::toJson() const
{
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["q"] = query.toStdString();
    return body;
}

ApiPath CustomerService::customersPath(const QString &searchTerm)
{
    ApiPath path("customers");
    // The term is added in place before the fixed sorting. For "ann" the query holds
    // search_term=ann, sort_order=desc and sort_attribute=updated_at; for an empty term it holds
    // the two sort entries alone.
    if (!searchTerm.isEmpty())
        path.withQuery("search_term", searchTerm);
    return std::move(path)
        .withQuery("sort_order", "desc")
        .withQuery("sort_attribute", "updated_at");
}

ApiPath CustomerService::deliveryInfoPath(
    const QString &postcode, const std::optional<Address> &address)
{
    // This tests that the coordinates are present, not their values, so 0.0 is a valid position.
    // An address with a latitude but no longitude falls through to the postcode, and the address's
    // own postCode is not consulted.
    if (address && address->lat && address->lng) {
        return ApiPath("stores/delivery_info")
            .withQuery("lat", service_reading::numberText(*address->lat))
            .withQuery("lng", service_reading::numberText(*address->lng));
    }
    return ApiPath("stores/delivery_info").withQuery("postcode", postcode);
}

QCoro::Task<QList<Customer>> CustomerService::getCustomers(QString searchTerm)
{
    const ServerDocument document = listDocument(co_await m_http->get(customersPath(searchTerm)));
    co_return readLoggedList(document, QStringLiteral("customer"), &Customer::fromJson);
}

QCoro::Task<Customer> CustomerService::getCustomer(QString customerId)
{
    co_return customerFromAnswer(co_await m_http->get(ApiPath("customers", customerId)));
}

QCoro::Task<Customer> CustomerService::createCustomer(CreateUpdateCustomerRequest request)
{
    co_return customerFromAnswer(co_await m_http->post(ApiPath("customers"), request.toJson()));
}

QCoro::Task<Customer> CustomerService::updateCustomer(
    QString customerId, CreateUpdateCustomerRequest request)
{
    // Unlike createCustomer, the change is sent with ignoreError set. The answer is still read as
    // a customer, so one that does not read as such makes the call throw.
    const HttpCallOptions options { .ignoreError = true };
    co_return customerFromAnswer(
        co_await m_http->put(ApiPath("customers", customerId), request.toJson(), options));
}

QCoro::Task<QList<OrderSource>> CustomerService::getOrderSources()
{
    const ServerDocument document = listDocument(co_await m_http->get(ApiPath("order_sources")));
    co_return readLoggedList(document, QStringLiteral("order source"), &OrderSource::fromJson);
}

QCoro::Task<ZipDeliveryCharge> CustomerService::verifyDeliveryAddress(
    QString postcode, std::optional<Address> address)
{
    const HttpCallOptions options { .ignoreError = true };
    const ServerDocument document
        = std::move(co_await m_http->get(deliveryInfoPath(postcode, address), options)).document();
    const JsonValue data = document.data();
    // The checks run in this order so that at(0) is reached only on a non-empty list. An answer of
    // {"data": []} throws instead of returning an empty zone, and elements after the first are
    // ignored.
    if (!data.isArray() || data.size() == 0 || !data.at(0).isObject())
        throw JsonTypeError(QStringLiteral("\"data\" is not a list starting with an object"));
    co_return ZipDeliveryCharge::fromJson(Resource(data.at(0)));
}

QCoro::Task<QList<Address>> CustomerService::searchAddresses(SearchAddressRequest request)
{
    // Returns before the HTTP call. Only a truly empty text stops here: a query of one space is
    // posted.
    if (request.query.isEmpty())
        co_return {};
    const ServerDocument document
        = listDocument(co_await m_http->post(ApiPath("address_lookup"), request.toJson()));
    co_return readLoggedList(document, QStringLiteral("address"), &Address::fromJson);
}
