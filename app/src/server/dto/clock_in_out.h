#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

using Json = nlohmann::ordered_json;

class JsonValue;

// The staff member on a clock record (flat object).
class ClockInOutUser
{
public:
    qint64 id = 0;
    QString firstName;
    QString lastName;
    QStringList roles;
    bool isManager = false;

    static ClockInOutUser fromJson(JsonValue json);
    // {"id", "first_name", "last_name", "roles", "is_manager"}
    Json toJson() const;
};

// One clock-in record of a staff member (flat object).
class ClockInOut
{
public:
    qint64 id = 0;
    qint64 userId = 0;
    // None when the server sent no readable time: the clock-in is shown as unknown rather than
    // taken from the terminal's clock.
    std::optional<QDateTime> clockInAt;
    std::optional<QDateTime> clockOutAt;
    ClockInOutUser user;

    // `user`, when given, is the staff member on the record whatever its own "user" holds; else
    // its "user" object; else a placeholder with the "user_id" and empty names.
    static ClockInOut fromJson(JsonValue json, const std::optional<ClockInOutUser> &user = {});
    // {"id", "user_id", "clock_in_at", "clock_out_at", "user"}; unknown times as null.
    Json toJson() const;
};

// The server's answer to a clock-in or clock-out by PIN.
class ClockInOutResponse
{
public:
    bool success = false;
    std::optional<ClockInOut> userShift;
    std::optional<ClockInOutUser> user;
    QString action; // the server's words for what was done

    static ClockInOutResponse fromJson(JsonValue json);
    // {"success", "user_shift", "user", "action"}
    Json toJson() const;
};
