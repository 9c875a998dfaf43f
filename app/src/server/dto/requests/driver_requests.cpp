/*
 * Builds the JSON bodies for writing delivery groups and driver shifts. Each toJson fills an inner
 * object from the request's fields and moves it under a single envelope key. Both shift bodies
 * pass their time through one helper, which converts it to UTC before writing.
 */
#include "server/dto/requests/driver_requests.h"

#include "server/json/json_write.h"

namespace {

// An invalid time goes out as null rather than as an empty text.
Json driverShiftTime(const QDateTime &time)
{
    return jsonDateTime(time.toUTC());
}

} // namespace

nlohmann::ordered_json CreateUpdateDeliveryGroupRequest::toJson() const
{
    Json group = Json::object();
    putIfSet(group, "driver_id", driverId);
    // Starting from an array makes an empty orderIds go out as [] and not as null.
    Json ids = Json::array();
    for (const qint64 id : orderIds) {
        ids.push_back(id);
    }
    group["order_ids"] = std::move(ids);
    Json body = Json::object();
    body["delivery_group"] = std::move(group);
    return body;
}

nlohmann::ordered_json CreateDriverShiftRequest::toJson() const
{
    Json shift = Json::object();
    shift["user_id"] = userId;
    shift["start_time"] = driverShiftTime(startTime);
    shift["float"] = floatAmount;
    Json body = Json::object();
    body["driver_shift"] = std::move(shift);
    return body;
}

nlohmann::ordered_json UpdateDriverShiftRequest::toJson() const
{
    Json shift = Json::object();
    shift["end_time"] = driverShiftTime(endTime);
    shift["float"] = floatAmount;
    Json body = Json::object();
    body["driver_shift"] = std::move(shift);
    return body;
}
