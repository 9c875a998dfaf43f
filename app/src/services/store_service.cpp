#include "services/store_service.h"

#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/server_document.h"

#include <array>

namespace {

constexpr std::array<const char *, 4> kStoreAnswerKeys { "collection_temp_disabled",
    "delivery_temp_disabled", "collection_time_eta", "delivery_time_eta" };

} // namespace

UpdateStoreRequest &UpdateStoreRequest::withStatus(bool collectionTempDisabled)
{
    store["collection_temp_disabled"] = collectionTempDisabled;
    return *this;
}

UpdateStoreRequest &UpdateStoreRequest::withDeliveryTempDisabled(bool disabled)
{
    store["delivery_temp_disabled"] = disabled;
    return *this;
}

UpdateStoreRequest &UpdateStoreRequest::withPrepTime(qint64 minutes)
{
    store["prep_time"] = minutes;
    return *this;
}

UpdateStoreRequest &UpdateStoreRequest::withDeliveryTime(qint64 minutes)
{
    store["delivery_time_mins"] = minutes;
    return *this;
}

UpdateStoreRequest::Json UpdateStoreRequest::toJson() const
{
    Json body = Json::object();
    body["store"] = store;
    return body;
}

QCoro::Task<Store> StoreService::getStore()
{
    // The query asks the back office to add the store's discount templates.
    const ServerDocument document
        = std::move(co_await m_http->get(ApiPath("store").withQuery("discount_templates", "true")))
              .document();
    co_return Store::fromJson(document.resource(), document.included());
}

QCoro::Task<StoreService::Json> StoreService::updateStore(UpdateStoreRequest request)
{
    const ServerDocument document
        = std::move(co_await m_http->patch(ApiPath("stores"), request.toJson())).document();
    const JsonValue attributes = document.data()["attributes"];
    // Without the store's attributes there is no new state to show: reading the four keys of
    // anything else would report every switch as unknown after a change that may have failed.
    if (!document.data().isObject() || !attributes.isObject()) {
        throw JsonTypeError(QStringLiteral("Store update: \"data\" \"attributes\" must be a map"));
    }
    Json state = Json::object();
    for (const char *key : kStoreAnswerKeys) {
        const JsonValue value = attributes[key];
        state[key] = value.isMissing() ? Json(nullptr) : toOrderedJson(value);
    }
    co_return state;
}
