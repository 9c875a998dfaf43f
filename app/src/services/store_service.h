#pragma once

#include "server/dto/store.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>

#include <memory>

class HttpService;

// The body of a change to the store's collection and delivery: {"store": map}. Each builder sets
// one key and returns the same request; keys nothing set are not sent, and keys keep their
// first-set order.
class UpdateStoreRequest
{
public:
    using Json = nlohmann::ordered_json;

    // Collection switched off for a while.
    UpdateStoreRequest &withStatus(bool collectionTempDisabled);
    UpdateStoreRequest &withDeliveryTempDisabled(bool disabled);
    // The collection (preparation) time in minutes.
    UpdateStoreRequest &withPrepTime(qint64 minutes);
    UpdateStoreRequest &withDeliveryTime(qint64 minutes);

    Json store = Json::object();

    Json toJson() const;
};

// The store record with its discount templates, and the switches and times of its collection
// and delivery. Keeps no state.
class StoreService
{
public:
    using Json = nlohmann::ordered_json;

    explicit StoreService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~StoreService() = default;

    virtual QCoro::Task<Store> getStore();
    // The store's new state as the back office answered it: exactly "collection_temp_disabled",
    // "delivery_temp_disabled", "collection_time_eta" and "delivery_time_eta", in that order, each
    // the answer's value (null when it sent none).
    virtual QCoro::Task<Json> updateStore(UpdateStoreRequest request);

protected:
    std::shared_ptr<HttpService> m_http;
};
