/*
 * Reads staff members with their profile, shifts and delivery counters. A user pulls its profile
 * and shifts from the included index, while the counters come as a plain map inside its own
 * attributes. Missing names in a profile become empty strings, but a user's own name and email
 * stay none.
 */
#include "server/dto/user.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

Profile Profile::fromJson(const Resource &resource)
{
    const RecordReader in(resource, "profile");
    Profile p;
    p.id = in.id();
    in.requireAttributes();
    p.firstName = in.optionalText("first_name").value_or(QString());
    p.lastName = in.optionalText("last_name").value_or(QString());
    // The phone number is not kept, yet its kind is still checked.
    in.expectOptionalText("phone");
    return p;
}

Deliveries Deliveries::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "deliveries");
    Deliveries d;
    // Once the map is present, all four counts must be there: a map with only "scheduled" fails
    // instead of filling the rest with 0.
    d.scheduled = in.integer("scheduled");
    d.pending = in.integer("pending");
    d.ready = in.integer("ready");
    d.completed = in.integer("completed");
    return d;
}

Json Deliveries::toJson() const
{
    Json out = Json::object();
    out["scheduled"] = scheduled;
    out["pending"] = pending;
    out["ready"] = ready;
    out["completed"] = completed;
    return out;
}

User User::fromJson(const Resource &resource, const Included &included)
{
    const RecordReader in(resource, "user");
    in.requireAttributes();
    in.requireRelationships();
    User u;
    u.profile = in.toOne<Profile>("profile", included);
    u.openShifts = in.toMany<DriverShift>("open_shifts", included);
    u.id = in.id();
    u.name = in.optionalText("name");
    u.email = in.optionalText("email");
    // Without the flag the user is treated as having no manager rights.
    u.isManager = in.optionalBoolean("is_manager").value_or(false);
    u.totalUnpaidDeliveriesAmount
        = in.optionalTextForm("total_unpaid_deliveries_amount").value_or(QStringLiteral("0.0"));
    u.deliveries = in.optionalObject<Deliveries>("deliveries");
    return u;
}
