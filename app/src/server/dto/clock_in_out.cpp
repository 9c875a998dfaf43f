/*
 * Reads and writes clock-in and clock-out answers: the user, the shift and the response around
 * them. The response reads its user first and passes it to the shift, which otherwise looks for
 * its own nested user. Writing puts the user into the shift every time.
 */
#include "server/dto/clock_in_out.h"

#include "server/json/json_write.h"
#include "server/json/record_reader.h"

namespace {

// A clock time is a text read leniently; another kind of value is a malformed answer.
std::optional<QDateTime> clockTime(const RecordReader &in, std::string_view key)
{
    // Two steps keep the cases apart: optionalText rejects a value of the wrong kind, and only a
    // text that is there reaches the lenient date parser.
    const std::optional<QString> text = in.optionalText(key);
    if (!text) {
        return std::nullopt;
    }
    return parseDateTime(QStringView(*text));
}

} // namespace

// Only the id is required; missing names become "", missing roles an empty list, and a missing
// manager flag false.
ClockInOutUser ClockInOutUser::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "clock_in_out_user");
    ClockInOutUser u;
    u.id = in.integer("id");
    u.firstName = in.optionalText("first_name").value_or(QString());
    u.lastName = in.optionalText("last_name").value_or(QString());
    u.roles = in.optionalTexts("roles").value_or(QStringList());
    u.isManager = in.optionalBoolean("is_manager").value_or(false);
    return u;
}

Json ClockInOutUser::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["first_name"] = jsonText(firstName);
    out["last_name"] = jsonText(lastName);
    Json list = Json::array();
    for (const QString &role : roles) {
        list.push_back(jsonText(role));
    }
    out["roles"] = std::move(list);
    out["is_manager"] = isManager;
    return out;
}

ClockInOut ClockInOut::fromJson(JsonValue json, const std::optional<ClockInOutUser> &user)
{
    const RecordReader in = RecordReader::forMap(json, "clock_in_out");
    ClockInOut c;
    c.id = in.integer("id");
    c.userId = in.optionalInteger("user_id").value_or(0);
    c.clockInAt = clockTime(in, "clock_in_at");
    c.clockOutAt = clockTime(in, "clock_out_at");
    // The user comes from the first source available: the one passed in, then the shift's own
    // "user", then a stand-alone id. With a user passed in, the nested one is not even read, and
    // its id is not compared with user_id.
    if (user) {
        c.user = *user;
    } else if (const auto own = in.optionalObject<ClockInOutUser>("user")) {
        c.user = *own;
    } else {
        // With user_id 12 and no user, the shift gets a user of id 12 with empty names. If user_id
        // is missing too, both ids are 0.
        c.user.id = c.userId;
    }
    return c;
}

Json ClockInOut::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["user_id"] = userId;
    out["clock_in_at"] = jsonDateTime(clockInAt);
    out["clock_out_at"] = jsonDateTime(clockOutAt);
    out["user"] = user.toJson();
    return out;
}

ClockInOutResponse ClockInOutResponse::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "clock_in_out_response");
    ClockInOutResponse r;
    // Must be read before "user_shift", since the shift below takes this user in preference to its
    // own.
    r.user = in.optionalObject<ClockInOutUser>("user");
    // A missing flag counts as failure.
    r.success = in.optionalBoolean("success").value_or(false);
    if (const std::optional<JsonValue> shift = in.optionalObject("user_shift")) {
        r.userShift = ClockInOut::fromJson(*shift, r.user);
    }
    r.action = in.optionalText("action").value_or(QString());
    return r;
}

Json ClockInOutResponse::toJson() const
{
    Json out = Json::object();
    out["success"] = success;
    // An absent shift or user is written as null, so the keys are there in every output.
    out["user_shift"] = userShift ? userShift->toJson() : Json(nullptr);
    out["user"] = user ? user->toJson() : Json(nullptr);
    out["action"] = jsonText(action);
    return out;
}
