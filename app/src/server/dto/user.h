#pragma once

#include "server/dto/driver_shift.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

using Json = nlohmann::ordered_json;

class Included;
class JsonValue;
class Resource;

// A user's personal names (a "profile" resource).
class Profile
{
public:
    QString id;
    QString firstName; // "" when absent
    QString lastName; // "" when absent

    static Profile fromJson(const Resource &resource);
};

// A driver's counts of deliveries by stage (a plain map; all four are required integers).
class Deliveries
{
public:
    qint64 scheduled = 0;
    qint64 pending = 0;
    qint64 ready = 0;
    qint64 completed = 0;

    static Deliveries fromJson(JsonValue json);
    // {"scheduled", "pending", "ready", "completed"}
    Json toJson() const;
};

// A staff member as the server describes one (a "user" resource): who signs in by PIN, or a
// driver with delivery counters and driver shifts.
class User
{
public:
    QString id;
    std::optional<QString> name;
    std::optional<QString> email;
    bool isManager = false;
    std::optional<Deliveries> deliveries;
    std::optional<Profile> profile;
    // None when the relationship or its data is absent; the first entry is the driver's current
    // or last shift. Shifts not included are left out.
    std::optional<QList<DriverShift>> openShifts;
    // Any value in its text form (12.5 gives "12.5"); "0.0" when absent.
    QString totalUnpaidDeliveriesAmount = QStringLiteral("0.0");

    static User fromJson(const Resource &resource, const Included &included);
};
