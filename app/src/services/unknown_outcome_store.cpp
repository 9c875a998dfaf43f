/*
 * Keeps money calls whose answer never came, so that a retry can be told from a new attempt. Each
 * operation goes through known(), which gives the process's JSON object for the preferences store,
 * read once and then shared by every UnknownOutcomeStore on that same store. Changes are made to
 * that object first and then written out whole by writeAll(), so memory stays right when the write
 * fails. A caller asks requestIdFor() for an id, puts it in the outcome, calls keep() before
 * sending, and settle() once the result is known.
 */
#include "services/unknown_outcome_store.h"

#include "config/preferences_store.h"
#include "server/dto/order.h"
#include "server/json/json_errors.h"
#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QUuid>

#include <map>

namespace {

// The outcomes as this process knows them, per preferences store: written through to the store,
// and kept here even when the store refuses the write, so that an attempt that could not be noted
// on disk still stands (and keeps its request id) for as long as the program runs. Each store
// reads its preference once, on first use.
struct Remembered
{
    // Weak, so that remembering the outcomes does not keep the store alive; known() uses it to see
    // that the store is gone.
    std::weak_ptr<PreferencesStore> owner;
    Json all;
};

std::map<const PreferencesStore *, Remembered> &remembered()
{
    static std::map<const PreferencesStore *, Remembered> all;
    return all;
}

// The stored object of every outcome; none when the preference is absent or unreadable.
std::optional<QByteArray> storedText(const std::shared_ptr<PreferencesStore> &preferences)
{
    // A PreferenceFormatError is answered like an absent preference, so it leads to an empty
    // object in readAll() without the warning there.
    try {
        const std::optional<QString> text
            = preferences ? preferences->text(UnknownOutcomeStore::kPreference) : std::nullopt;
        if (text) {
            return text->toUtf8();
        }
    } catch (const PreferenceFormatError &) { }
    return std::nullopt;
}

Json readAll(const std::shared_ptr<PreferencesStore> &preferences)
{
    const std::optional<QByteArray> bytes = storedText(preferences);
    if (!bytes) {
        return Json::object();
    }
    try {
        const ParsedJson json = ParsedJson::parse(*bytes);
        if (json.root().isObject()) {
            return toOrderedJson(json.root());
        }
    } catch (const JsonReadError &) { }
    // Reached both by text that does not parse and by valid JSON whose root is not an object, such
    // as a list.
    qCWarning(lcConfig) << "The unknown payment outcomes could not be read; they are dropped";
    return Json::object();
}

// The outcomes this process holds for the store: read from it the first time.
Json &known(const std::shared_ptr<PreferencesStore> &preferences)
{
    std::map<const PreferencesStore *, Remembered> &all = remembered();
    // Entries of destroyed stores go first: the key is a bare address, and a new store created at
    // a reused address would otherwise inherit the old one's outcomes. References handed out for
    // other stores stay valid, as std::map does not move its elements.
    for (auto it = all.begin(); it != all.end();) {
        it = it->second.owner.expired() ? all.erase(it) : std::next(it);
    }
    const auto found = all.find(preferences.get());
    if (found != all.end()) {
        return found->second.all;
    }
    Remembered fresh { preferences, readAll(preferences) };
    return all.emplace(preferences.get(), std::move(fresh)).first->second.all;
}

bool writeAll(const std::shared_ptr<PreferencesStore> &preferences, const Json &all)
{
    // With no outcome left the preference is removed rather than stored as an empty object. A
    // missing preferences store counts as a failed write.
    const bool written = preferences
        && (all.empty() ? preferences->remove(UnknownOutcomeStore::kPreference)
                        : preferences->setText(
                            UnknownOutcomeStore::kPreference, QString::fromUtf8(dumpJson(all))));
    if (!written) {
        qCWarning(lcConfig) << "The unknown payment outcomes could not be written to the "
                               "preferences";
    }
    return written;
}

std::string entryKey(const QString &kind, const QString &subjectId)
{
    // For example "payment:42". The kinds contain no colon, so a payment and a refund on the same
    // order get separate entries, while a second payment on order 42 replaces the first.
    return (kind + QLatin1Char(':') + subjectId).toStdString();
}

Json toJson(const UnknownOutcome &o)
{
    Json out = Json::object();
    out["kind"] = jsonText(o.kind);
    out["subject_id"] = jsonText(o.subjectId);
    out["amount_minor"] = o.amount;
    out["tender"] = jsonText(o.tender);
    out["before_minor"] = o.before;
    out["keyed_minor"] = o.keyed;
    out["change_minor"] = o.change;
    out["split"] = o.split;
    Json legs = Json::array();
    for (const QString &leg : o.legsBefore) {
        legs.push_back(jsonText(leg));
    }
    out["legs_before"] = std::move(legs);
    out["request_id"] = jsonText(o.requestId);
    // Stored in UTC, so that the text names the same moment whatever time zone the till has when
    // it is read back.
    out["at"] = jsonText(isoDateTimeText(o.at.toUTC()));
    return out;
}

std::optional<UnknownOutcome> fromJson(const Json &entry)
{
    if (!entry.is_object()) {
        return std::nullopt;
    }
    // The entry is dumped and parsed again so that it can be read through JsonValue's typed
    // access. A JsonReadError from here is left to find().
    const QByteArray bytes = dumpJson(entry);
    const ParsedJson json = ParsedJson::parse(bytes);
    const JsonValue in = json.root();
    // Without kind, subject and amount an entry says nothing usable and counts as none. The other
    // fields fall back to empty, zero or false, so an entry lacking them still loads.
    if (!in["kind"].isText() || !in["subject_id"].isText() || !in["amount_minor"].isInteger()) {
        return std::nullopt;
    }
    UnknownOutcome o;
    o.kind = in["kind"].text();
    o.subjectId = in["subject_id"].text();
    o.amount = in["amount_minor"].toInt();
    o.tender = in["tender"].isText() ? in["tender"].text() : QString();
    o.before = in["before_minor"].isInteger() ? in["before_minor"].toInt() : 0;
    o.keyed = in["keyed_minor"].isInteger() ? in["keyed_minor"].toInt() : 0;
    o.change = in["change_minor"].isInteger() ? in["change_minor"].toInt() : 0;
    o.split = in["split"].isBool() && in["split"].toBool();
    for (const JsonValue leg : in["legs_before"].elements()) {
        if (leg.isText()) {
            o.legsBefore << leg.text();
        }
    }
    o.requestId = in["request_id"].isText() ? in["request_id"].text() : QString();
    if (in["at"].isText()) {
        o.at = QDateTime::fromString(in["at"].text(), Qt::ISODateWithMs);
    }
    return o;
}

} // namespace

bool UnknownOutcome::sameAttempt(const UnknownOutcome &other) const
{
    // The balance before, the split flag, the legs and the time describe the circumstances and are
    // not compared. The same card payment of 500 sent again after the balance moved is still a
    // retry; one of 600 is a new attempt.
    return kind == other.kind && subjectId == other.subjectId && tender == other.tender
        && amount == other.amount && keyed == other.keyed && change == other.change;
}

const QString UnknownOutcomeStore::kPreference = QStringLiteral("unknown_money_outcomes");

UnknownOutcomeStore::UnknownOutcomeStore(
    std::shared_ptr<PreferencesStore> preferences, Clock *clock)
    : m_preferences(std::move(preferences))
    , m_clock(clock)
{ }

QDateTime UnknownOutcomeStore::now() const
{
    return (m_clock ? *m_clock : Clock::instance()).now();
}

std::optional<UnknownOutcome> UnknownOutcomeStore::find(
    const QString &kind, const QString &subjectId) const
{
    const Json &all = known(m_preferences);
    const auto entry = all.find(entryKey(kind, subjectId));
    if (entry == all.end()) {
        return std::nullopt;
    }
    // A damaged entry hides only itself; outcomes under other keys can still be found.
    try {
        return fromJson(*entry);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

bool UnknownOutcomeStore::keep(UnknownOutcome outcome)
{
    if (!outcome.at.isValid()) {
        outcome.at = now();
    }
    Json &all = known(m_preferences);
    // Memory is changed before the write, so the outcome stands even when writeAll() returns
    // false.
    all[entryKey(outcome.kind, outcome.subjectId)] = toJson(outcome);
    return writeAll(m_preferences, all);
}

bool UnknownOutcomeStore::settle(const QString &kind, const QString &subjectId)
{
    Json &all = known(m_preferences);
    // Nothing to forget is a success and causes no write. Otherwise the entry leaves memory even
    // if the write fails; false then means that the stored copy may come back at the next start.
    if (all.erase(entryKey(kind, subjectId)) == 0) {
        return true;
    }
    return writeAll(m_preferences, all);
}

QString UnknownOutcomeStore::requestIdFor(const UnknownOutcome &attempt) const
{
    const std::optional<UnknownOutcome> standing = find(attempt.kind, attempt.subjectId);
    // A standing outcome without an id cannot be matched by the server, so it gets a fresh one.
    // Nothing is stored here: asking twice for a new attempt without keep() in between gives two
    // different ids.
    if (standing && standing->sameAttempt(attempt) && !standing->requestId.isEmpty()) {
        return standing->requestId;
    }
    return newRequestId();
}

QString UnknownOutcomeStore::newRequestId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

namespace unknown_outcome {

QString legsText(const Order &order, const QString &symbol)
{
    QStringList legs;
    for (const Payment &payment : order.orderPayments.value_or(QList<Payment>())) {
        QString label = payment.paymentMethod ? payment.paymentMethod->paymentName : QString();
        if (const std::optional<QString> card = payment.cardDescription()) {
            label += (label.isEmpty() ? QString() : QStringLiteral(" \u00b7 ")) + *card;
        }
        const QString amount = money::format(symbol, money::fromDecimal(payment.amount));
        legs << (label.isEmpty() ? amount : label + QLatin1Char(' ') + amount);
    }
    if (legs.isEmpty()) {
        return QStringLiteral("The order shows no payments.");
    }
    // The last leg is taken off to be joined with "and": three legs give "A, B and C", two give "A
    // and B", and a single one stands alone because the list is then empty.
    const QString last = legs.takeLast();
    return QStringLiteral("The order shows ")
        + (legs.isEmpty() ? last : legs.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last)
        + QLatin1Char('.');
}

} // namespace unknown_outcome
