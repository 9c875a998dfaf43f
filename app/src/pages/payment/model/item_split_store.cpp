/*
 * Turns saved plans to and from JSON and keeps those of all orders together in one preference.
 * Both save() and clear() go through readAll(), change the object and hand it to writeAll(), while
 * load() takes out a single entry and never writes. Old entries are aged out in save() alone,
 * measured by the store's clock against the time inside each entry. Failed writes are reported
 * through the return value, whereas unreadable content is logged and treated as an empty object.
 */
#include "pages/payment/model/item_split_store.h"

#include "config/preferences_store.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

namespace {

constexpr const char *kSplitKey = "split";
constexpr const char *kPaidPenniesKey = "paid_pennies";
constexpr const char *kPaidMethodsKey = "paid_methods";
constexpr const char *kSavedAtKey = "saved_at";

std::optional<QDateTime> storedTime(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

// The save time of a stored entry; none when it is not an object or has no readable time.
std::optional<QDateTime> entrySavedAt(const Json &entry)
{
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto at = entry.find(kSavedAtKey);
    // The type is checked first because get<std::string>() throws on any other kind of value.
    if (at == entry.end() || !at->is_string()) {
        return std::nullopt;
    }
    return storedTime(QString::fromStdString(at->get<std::string>()));
}

} // namespace

const QString ItemSplitStore::kPreference = QStringLiteral("item_split_plans");

std::optional<SavedItemSplit> SavedItemSplit::fromJson(JsonValue stored, const QDateTime &now)
{
    if (!stored[kSplitKey].isObject()) {
        return std::nullopt;
    }
    SavedItemSplit plan;
    plan.split = toOrderedJson(stored[kSplitKey]);
    for (const JsonValue amount : stored[kPaidPenniesKey].elements()) {
        if (amount.kind() == JsonKind::integer) {
            plan.paidPennies << amount.toInt();
        }
    }
    for (const JsonValue method : stored[kPaidMethodsKey].elements()) {
        // An entry that is not text still takes up a place, so the methods after it stay with
        // their own legs.
        plan.paidMethods << (method.isText() ? std::optional(method.text()) : std::nullopt);
    }
    const JsonValue savedAt = stored[kSavedAtKey];
    plan.savedAt = (savedAt.isText() ? storedTime(savedAt.text()) : std::nullopt).value_or(now);
    return plan;
}

Json SavedItemSplit::toJson() const
{
    Json amounts = Json::array();
    for (const MinorUnits amount : paidPennies) {
        amounts.push_back(amount);
    }
    Json methods = Json::array();
    for (const std::optional<QString> &method : paidMethods) {
        methods.push_back(jsonText(method));
    }
    Json out = Json::object();
    out[kSplitKey] = split;
    out[kPaidPenniesKey] = std::move(amounts);
    out[kPaidMethodsKey] = std::move(methods);
    out[kSavedAtKey] = jsonText(isoDateTimeText(savedAt.toUTC()));
    return out;
}

ItemSplitStore::ItemSplitStore(std::shared_ptr<PreferencesStore> preferences, Clock *clock)
    : m_preferences(std::move(preferences))
    , m_clock(clock)
{ }

QDateTime ItemSplitStore::now() const
{
    return (m_clock ? *m_clock : Clock::instance()).now();
}

std::optional<SavedItemSplit> ItemSplitStore::load(const QString &orderId) const
{
    const Json plans = readAll();
    const auto entry = plans.find(orderId.toStdString());
    if (entry == plans.end() || !entry->is_object()) {
        return std::nullopt;
    }
    // The entry is written out and parsed again because fromJson() reads a JsonValue, while
    // readAll() returns the writable Json type.
    const QByteArray bytes = dumpJson(*entry);
    const ParsedJson json = ParsedJson::parse(bytes);
    return SavedItemSplit::fromJson(json.root(), now());
}

bool ItemSplitStore::save(const QString &orderId, const SavedItemSplit &plan)
{
    Json plans = readAll();
    // The cut-off lies 172800 seconds back: a plan saved on Monday at noon goes at the first save
    // after Wednesday noon.
    const QDateTime cutOff = now().addSecs(-std::chrono::seconds(kKeepFor).count());
    // Pruning comes before the insert, so the plan being saved is kept whatever its own savedAt
    // says. Erasing returns the next entry, so only kept entries are stepped over.
    for (auto it = plans.begin(); it != plans.end();) {
        const std::optional<QDateTime> savedAt = entrySavedAt(*it);
        it = !savedAt || *savedAt < cutOff ? plans.erase(it) : std::next(it);
    }
    plans[orderId.toStdString()] = plan.toJson();
    return writeAll(plans);
}

bool ItemSplitStore::clear(const QString &orderId)
{
    Json plans = readAll();
    // Nothing erased means there was no plan, which counts as success and spares a write.
    if (plans.erase(orderId.toStdString()) == 0) {
        return true;
    }
    return writeAll(plans);
}

Json ItemSplitStore::readAll() const
{
    std::optional<QString> text;
    // Both the preference read and the parse can throw. The two empty handlers and a root that is
    // not an object all fall through to the warning below, while an absent preference returns
    // earlier without one.
    try {
        text = m_preferences ? m_preferences->text(kPreference) : std::nullopt;
        if (!text) {
            return Json::object();
        }
        const QByteArray bytes = text->toUtf8();
        const ParsedJson json = ParsedJson::parse(bytes);
        if (json.root().isObject()) {
            return toOrderedJson(json.root());
        }
    } catch (const PreferenceFormatError &) {
    } catch (const JsonReadError &) { }
    qCWarning(lcConfig) << "The saved split-by-item plans could not be read; starting afresh";
    return Json::object();
}

bool ItemSplitStore::writeAll(const Json &plans)
{
    // Without preferences readAll() finds no plans and this reports failure, so the store can
    // still be called.
    if (!m_preferences) {
        return false;
    }
    const bool written = plans.empty()
        ? m_preferences->remove(kPreference)
        : m_preferences->setText(kPreference, QString::fromUtf8(dumpJson(plans)));
    if (!written) {
        qCWarning(lcConfig) << "The split-by-item plans could not be written to the preferences";
    }
    return written;
}
