/*
 * Tracks which menu items are snoozed and words that state for display. A refresh replaces the
 * list of snoozed items with the server's; a change is posted, its answer is kept as overrides per
 * item, and a refresh follows. When a state is asked for, an override wins over what the caller
 * read from the menu, until menuApplied drops the overrides. Listeners learn of new state through
 * a change counter.
 */
#include "services/menu_snooze_service.h"

#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/json_write.h"
#include "server/json/record_reader.h"
#include "server/service_reading.h"
#include "utils/clock.h"
#include "utils/logging.h"

#include <array>

namespace {

// Shared by label, which writes it, and tileLabel, which looks for it to shorten the text.
const QString kSnoozeBackPrefix = QStringLiteral("Snoozed \u00B7 back ");
// An end before this hour is worded as part of the evening before, not as a time on the next day.
constexpr int kSnoozeMorningHour = 6;

// Weekday names are fixed, not the user's locale: the menu tiles are laid out for them.
const std::array<const char *, 7> kSnoozeWeekdays
    = { "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun" };

// The answer's "data" map; anything else is a failure of the answer's form.
JsonValue snoozeAnswerData(const ApiAnswer &answer)
{
    const JsonValue root = answer.json();
    if (!root.isObject() || !root["data"].isObject())
        throw JsonTypeError(QStringLiteral("menu availability: \"data\" is not a map"));
    return root["data"];
}

JsonValue snoozeAnswerItems(JsonValue data)
{
    const JsonValue items = data["items"];
    if (!items.isArray())
        throw JsonTypeError(QStringLiteral("menu availability: \"items\" is not a list"));
    return items;
}

// An id that is not a text is taken in its text form instead of failing the entry. List entries
// and override keys both go through here, so their ids have the same form.
QString snoozeItemId(JsonValue id)
{
    return id.isText() ? id.text() : jsonTextForm(id);
}

} // namespace

SnoozedItem SnoozedItem::fromJson(JsonValue json)
{
    const RecordReader in = RecordReader::forMap(json, "snoozed item");
    SnoozedItem item;
    item.type = in.text("type");
    item.id = snoozeItemId(in.value("id"));
    item.name = in.optionalText("name").value_or(QString());
    item.snoozedUntil = in.lenientLocalDateTime("snoozed_until");
    return item;
}

MenuSnoozeService::MenuSnoozeService(
    std::shared_ptr<HttpService> http, const Clock *clock, QObject *parent)
    : QObject(parent)
    , m_http(std::move(http))
    , m_clock(clock)
{ }

MenuSnoozeService::~MenuSnoozeService() = default;

QDateTime MenuSnoozeService::now() const
{
    return m_clock != nullptr ? m_clock->now() : Clock::instance().now();
}

// The counter moves before the signal, so a listener that reads it back sees the new number. Call
// this after the state has been changed.
void MenuSnoozeService::raiseChanges()
{
    ++m_changes;
    emit changesChanged(m_changes);
}

// Overrides are stored and looked up by this key alone, so both sides must build it here: kind "a"
// and id "7" give "a_7".
QString MenuSnoozeService::keyOf(const QString &kind, const QString &id)
{
    return kind + QLatin1Char('_') + id;
}

QCoro::Task<void> MenuSnoozeService::refresh()
{
    // Refreshes can overlap, and only the latest may apply its answer. If a second call starts
    // while the first waits, the first resumes with generation 1 against a member of 2 and leaves
    // without touching anything.
    const quint64 generation = ++m_refreshGeneration;
    try {
        const ApiAnswer answer = co_await m_http->get(ApiPath("menu_availability"));
        if (generation != m_refreshGeneration)
            co_return;
        const JsonValue data = snoozeAnswerData(answer);
        // A missing "supported", or one that is not a boolean, counts as false.
        m_supported = data["supported"].isBool() && data["supported"].toBool();
        m_loaded = true;
        const JsonValue items = snoozeAnswerItems(data);
        // One odd entry must not hide the others: it is left out and logged.
        QList<SnoozedItem> read;
        for (const JsonValue item : items.elements()) {
            try {
                read.append(SnoozedItem::fromJson(item));
            } catch (const std::exception &) {
                utils::logWarning(QStringLiteral("Skipped an unreadable snoozed item"),
                    { { QStringLiteral("reason"),
                        service_reading::skippedReason(std::current_exception()) } });
            }
        }
        // Replaced in one step after the whole answer is read, so a failed request or a malformed
        // answer leaves the previous list in place.
        m_snoozedItems = std::move(read);
        raiseChanges();
    } catch (...) {
        utils::logWarning(QStringLiteral("Menu availability refresh failed"),
            { { QStringLiteral("reason"),
                service_reading::skippedReason(std::current_exception()) } });
    }
}

// Unlike refresh, a failed request or an unreadable answer here reaches the caller as an
// exception. The result counts the items in the server's answer, not those sent.
QCoro::Task<int> MenuSnoozeService::setAvailability(
    QList<MenuItemRef> items, bool available, SnoozeLength length, std::optional<QString> userId)
{
    Json sent = Json::array();
    for (const MenuItemRef &item : items) {
        Json entry = Json::object();
        entry["type"] = jsonText(item.kind);
        entry["id"] = jsonText(item.id);
        sent.push_back(std::move(entry));
    }
    Json body = Json::object();
    body["items"] = std::move(sent);
    body["available"] = available;
    if (!available)
        body["until"] = jsonText(untilParam(length));
    putIfSet(body, "user_id", userId);

    const ApiAnswer answer = co_await m_http->post(ApiPath("menu_availability"), std::move(body));
    const JsonValue answered = snoozeAnswerItems(snoozeAnswerData(answer));
    for (const JsonValue item : answered.elements()) {
        const RecordReader in = RecordReader::forMap(item, "menu availability item");
        const QString kind = in.text("type");
        const QString id = snoozeItemId(in.value("id"));
        // An answer of "not snoozed" is stored too: it has to hide a snooze still present in the
        // menu the caller holds. A newer answer for the same key replaces the older one.
        m_overrides.insert(keyOf(kind, id),
            SnoozeState { in.lenientBoolean("snoozed").value_or(false),
                in.lenientLocalDateTime("snoozed_until") });
    }
    const int count = int(answered.size());
    // Raised before the refresh so that the overrides show without waiting for a second request. A
    // failing refresh is only logged and does not affect the count returned.
    raiseChanges();
    co_await refresh();
    co_return count;
}

SnoozeState MenuSnoozeService::stateOf(const QString &kind, const QString &id, bool menuSnoozed,
    const std::optional<QDateTime> &menuSnoozedUntil) const
{
    const auto found = m_overrides.constFind(keyOf(kind, id));
    // The override is taken whole, with its own end time; the two sources are never mixed.
    const SnoozeState state
        = found != m_overrides.constEnd() ? *found : SnoozeState { menuSnoozed, menuSnoozedUntil };
    // A snooze past its end gives the default state without asking the server. One without an end
    // time does not expire here, and one ending exactly now still holds.
    if (state.snoozed && state.snoozedUntil && *state.snoozedUntil < now())
        return {};
    return state;
}

void MenuSnoozeService::menuApplied()
{
    if (m_overrides.isEmpty())
        return;
    m_overrides.clear();
    raiseChanges();
}

// Timed lengths become an absolute UTC time: at 11:50 UTC, thirtyMinutes gives 12:20 UTC.
// restOfToday sends a fixed word instead of a time, and untilBack gives no value.
std::optional<QString> MenuSnoozeService::untilParam(SnoozeLength length) const
{
    switch (length) {
    case SnoozeLength::thirtyMinutes:
        return isoDateTimeText(now().addSecs(30 * 60).toUTC());
    case SnoozeLength::oneHour:
        return isoDateTimeText(now().addSecs(60 * 60).toUTC());
    case SnoozeLength::restOfToday:
        return QStringLiteral("end_of_day");
    case SnoozeLength::untilBack:
        break;
    }
    return std::nullopt;
}

// Days are compared in local time. On a Monday at 20:00, an end at 22:30 gives the prefix and
// "22:30", Tuesday 04:00 gives "Snoozed today", and Tuesday 09:00 gives the prefix and "Tue
// 09:00".
QString MenuSnoozeService::label(const std::optional<QDateTime> &snoozedUntil) const
{
    if (!snoozedUntil)
        return QStringLiteral("Snoozed");
    const QDateTime current = now().toLocalTime();
    const QDateTime until = snoozedUntil->toLocalTime();
    const QString clockTime = until.time().toString(QStringLiteral("HH:mm"));
    const bool beforeMorning = until.time().hour() < kSnoozeMorningHour;
    if (until.date() == current.date())
        return beforeMorning ? QStringLiteral("Snoozed today") : kSnoozeBackPrefix + clockTime;
    if (until.date() == current.addSecs(24 * 60 * 60).date() && beforeMorning)
        return QStringLiteral("Snoozed today");
    // Qt numbers weekdays from 1 for Monday to 7 for Sunday, hence the minus one.
    return kSnoozeBackPrefix + QLatin1String(kSnoozeWeekdays.at(until.date().dayOfWeek() - 1))
        + QLatin1Char(' ') + clockTime;
}

QString MenuSnoozeService::tileLabel(const std::optional<QDateTime> &snoozedUntil) const
{
    QString text = label(snoozedUntil);
    // Only texts with a return time carry the prefix: its "Tue 09:00" form becomes "Back Tue
    // 09:00", while "Snoozed" and "Snoozed today" pass unchanged.
    if (text.startsWith(kSnoozeBackPrefix))
        text.replace(0, kSnoozeBackPrefix.size(), QStringLiteral("Back "));
    return text;
}
