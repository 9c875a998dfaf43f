/*
 * Cuts order lines into single units and works out what each guest of a table owes for them. A
 * plan begins in start() or fromJson(), and tap(), withGuestCount(), withPaidGuests() and
 * reconcile() each hand back an edited copy, leaving the plan they are called on unchanged. The
 * owner map holds assigned units only, so a unit without an entry counts as shared. Guests are
 * numbered from 0 and the first m_paidGuests of them have paid, which locks their units. Money
 * flows from unitsOf() and sharedPennies() through weights() into amounts(), where the balance is
 * fitted.
 */
#include "pages/payment/model/item_split.h"

#include "pages/payment/model/split_arithmetic.h"

#include "server/json/json_write.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char *kGuestsKey = "guests";
constexpr const char *kOwnersKey = "owners";
constexpr const char *kPaidKey = "paid";
constexpr const char *kUnitsKey = "units";

// Clamps in 64 bits before narrowing, so a huge stored number ends at the upper limit instead of
// wrapping in the cast to int.
int clampGuests(qint64 guests)
{
    return int(std::clamp<qint64>(guests, ItemSplit::kMinGuests, ItemSplit::kMaxGuests));
}

// A JSON integer (3; neither 3.0 nor "3") within the signed range.
std::optional<qint64> storedInteger(JsonValue value)
{
    if (!value.isInteger() || value.kind() == JsonKind::unsignedInteger) {
        return std::nullopt;
    }
    return value.toInt();
}

MinorUnits sumOf(const QList<SplitUnit> &units)
{
    MinorUnits sum = 0;
    for (const SplitUnit &unit : units) {
        sum += unit.pennies;
    }
    return sum;
}

} // namespace

std::optional<QString> SplitUnit::fullDetail() const
{
    QStringList parts;
    // A detail made of spaces only counts as no detail, so no stray separator is printed.
    const QString trimmed = detail ? detail->trimmed() : QString();
    if (!trimmed.isEmpty()) {
        parts << trimmed;
    }
    // The index counts from 0: index 1 of count 3 reads "2 of 3".
    if (count >= 2) {
        parts << QStringLiteral("%1 of %2").arg(index + 1).arg(count);
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

namespace item_split {

QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QList<UnitGroup> groupByLine(const QList<SplitUnit> &units)
{
    QList<UnitGroup> groups;
    for (const SplitUnit &unit : units) {
        // Searching all groups, not just the last, brings a line's units together even when other
        // lines' units lie between them.
        auto group = std::find_if(groups.begin(), groups.end(),
            [&unit](const UnitGroup &g) { return g.first.lineId == unit.lineId; });
        if (group == groups.end()) {
            // The group starts at zero because the two additions below also count its first unit.
            // The iterator is fetched anew since appending may move the list.
            groups << UnitGroup { unit, 0, 0 };
            group = std::prev(groups.end());
        }
        ++group->count;
        group->pennies += unit.pennies;
    }
    return groups;
}

QList<SplitUnit> splitUnitsFor(const QList<SplitLine> &lines)
{
    QList<SplitUnit> units;
    for (const SplitLine &line : lines) {
        // A quantity of zero or less still gives one unit, which carries the whole total and
        // avoids a division by zero.
        const int n = line.quantity > 0 ? line.quantity : 1;
        // For 1000 over 3 units q is 333 and r is 1, giving 334, 333, 333. For -1000 q is -333 and
        // r is -1, giving -334, -333, -333.
        const MinorUnits q = line.pennies / n; // toward zero
        const MinorUnits r = line.pennies - n * q; // same sign as the total
        const MinorUnits step = r < 0 ? -1 : 1;
        for (int j = 0; j < n; ++j) {
            SplitUnit unit;
            // The key depends only on the line id and the position. When a quantity goes from 2 to
            // 3, "#0" and "#1" stay the same, so reconcile() keeps their owners.
            unit.key = line.lineId + QLatin1Char('#') + QString::number(j);
            unit.lineId = line.lineId;
            unit.index = j;
            unit.count = n;
            unit.title = line.title;
            unit.detail = line.detail;
            unit.pennies = q + (j < std::abs(r) ? step : 0);
            units << unit;
        }
    }
    return units;
}

} // namespace item_split

ItemSplit ItemSplit::start(QList<SplitUnit> units, int guests)
{
    ItemSplit plan;
    plan.m_units = std::move(units);
    plan.m_guests = clampGuests(guests);
    return plan;
}

std::optional<ItemSplit> ItemSplit::fromJson(JsonValue plan, QList<SplitUnit> current)
{
    const std::optional<qint64> storedGuests = storedInteger(plan[kGuestsKey]);
    if (!storedGuests || !plan[kOwnersKey].isObject() || !plan[kUnitsKey].isArray()) {
        return std::nullopt;
    }
    ItemSplit stored;
    stored.m_guests = clampGuests(*storedGuests);
    // The placeholders carry nothing but a key. That is enough because reconcile() compares keys
    // only and then puts the current units in their place.
    for (const JsonValue key : plan[kUnitsKey].elements()) {
        if (key.isText()) {
            SplitUnit placeholder;
            placeholder.key = key.text();
            stored.m_units << placeholder;
        }
    }
    // Only owners that name a guest of the plan: a stored -1 or 15 would name nobody.
    for (const JsonMember owner : plan[kOwnersKey].members()) {
        const std::optional<qint64> guest = storedInteger(owner.value);
        if (guest && *guest >= 0 && *guest < stored.m_guests) {
            stored.m_owners.insert(owner.keyText(), int(*guest));
        }
    }
    // A missing or unreadable paid count reads as 0, so nothing is locked.
    const qint64 paid = storedInteger(plan[kPaidKey]).value_or(0);
    stored.m_paidGuests = int(std::clamp<qint64>(paid, 0, stored.m_guests));
    return stored.reconcile(std::move(current));
}

Json ItemSplit::toJson() const
{
    Json owners = Json::object();
    for (auto it = m_owners.begin(); it != m_owners.end(); ++it) {
        owners[it.key().toStdString()] = it.value();
    }
    Json keys = Json::array();
    // Every unit's key is stored, owned or not: on loading, a current unit whose key is not in
    // this list is marked as added.
    for (const SplitUnit &unit : m_units) {
        keys.push_back(jsonText(unit.key));
    }
    Json plan = Json::object();
    plan[kGuestsKey] = m_guests;
    plan[kOwnersKey] = std::move(owners);
    plan[kPaidKey] = m_paidGuests;
    plan[kUnitsKey] = std::move(keys);
    return plan;
}

ItemSplit ItemSplit::tap(const QString &key, int guest) const
{
    const bool known = std::any_of(
        m_units.begin(), m_units.end(), [&key](const SplitUnit &unit) { return unit.key == key; });
    // The paid count is never below 0, so the first test turns away negative guests as well as
    // paid ones.
    if (guest < m_paidGuests || guest >= m_guests || isLocked(key) || !known) {
        return *this;
    }
    ItemSplit next = *this;
    // The default of -1 matches no guest, so a shared unit always goes on to the insert.
    if (m_owners.value(key, -1) == guest) {
        next.m_owners.remove(key);
    } else {
        next.m_owners.insert(key, guest);
    }
    // The mark goes on either outcome: a unit put back to shared has been looked at and is no
    // longer new.
    next.m_added.removeAll(key);
    return next;
}

ItemSplit ItemSplit::withGuestCount(int count) const
{
    const int clamped = std::clamp(count, std::max(m_paidGuests + 1, kMinGuests), kMaxGuests);
    if (clamped == m_guests) {
        return *this;
    }
    ItemSplit next = *this;
    next.m_guests = clamped;
    // Going from 5 guests to 3 drops the entries of guests 3 and 4. Erasing returns the next
    // position, so the loop steps on by itself only for entries it keeps.
    for (auto it = next.m_owners.begin(); it != next.m_owners.end();) {
        it = it.value() >= clamped ? next.m_owners.erase(it) : std::next(it);
    }
    return next;
}

ItemSplit ItemSplit::withPaidGuests(int count) const
{
    ItemSplit next = *this;
    next.m_paidGuests = std::clamp(count, 0, m_guests);
    return next;
}

ItemSplit ItemSplit::reconcile(QList<SplitUnit> units) const
{
    QSet<QString> newKeys;
    for (const SplitUnit &unit : units) {
        newKeys.insert(unit.key);
    }
    QSet<QString> oldKeys;
    for (const SplitUnit &unit : m_units) {
        oldKeys.insert(unit.key);
    }
    ItemSplit next = *this;
    for (auto it = next.m_owners.begin(); it != next.m_owners.end();) {
        it = newKeys.contains(it.key()) ? std::next(it) : next.m_owners.erase(it);
    }
    QStringList added;
    for (const QString &key : m_added) {
        // An earlier mark lasts only while its unit is still in the order and has no owner.
        if (newKeys.contains(key) && !next.m_owners.contains(key)) {
            added << key;
        }
    }
    for (const SplitUnit &unit : units) {
        // Earlier marks stay in front and new units follow in order. The second test keeps a key
        // from being listed twice.
        if (!oldKeys.contains(unit.key) && !added.contains(unit.key)) {
            added << unit.key;
        }
    }
    next.m_units = std::move(units);
    next.m_added = added;
    return next;
}

bool ItemSplit::isLocked(const QString &key) const
{
    // A shared unit has no entry and so is never locked, however many guests have paid.
    const auto owner = m_owners.constFind(key);
    return owner != m_owners.constEnd() && owner.value() < m_paidGuests;
}

QList<SplitUnit> ItemSplit::unitsOf(int guest) const
{
    QList<SplitUnit> own;
    for (const SplitUnit &unit : m_units) {
        if (m_owners.value(unit.key, -1) == guest) {
            own << unit;
        }
    }
    return own;
}

MinorUnits ItemSplit::ownPennies(int guest) const
{
    return sumOf(unitsOf(guest));
}

QList<SplitUnit> ItemSplit::sharedUnits() const
{
    QList<SplitUnit> shared;
    for (const SplitUnit &unit : m_units) {
        if (!m_owners.contains(unit.key)) {
            shared << unit;
        }
    }
    return shared;
}

MinorUnits ItemSplit::sharedPennies() const
{
    return sumOf(sharedUnits());
}

MinorUnits ItemSplit::itemPennies() const
{
    return sumOf(m_units);
}

QList<MinorUnits> ItemSplit::weights() const
{
    const MinorUnits shared = sharedPennies();
    QList<MinorUnits> result;
    // With 600 shared among 3 guests who own 1000, 500 and 0, the weights are 3600, 2100 and 600.
    // They add up to 6300, three times the items' 2100, and no third of a penny had to be rounded.
    for (int guest = 0; guest < m_guests; ++guest) {
        result << ownPennies(guest) * m_guests + shared;
    }
    return result;
}

QList<MinorUnits> ItemSplit::amounts(MinorUnits balance, const QList<MinorUnits> &paid) const
{
    // Paid legs beyond the number of guests are left out.
    const int k = std::min<int>(int(paid.size()), m_guests);
    // The weights are worked out for all guests before the paid ones are cut off, so an unpaid
    // guest's share still rests on the full guest count.
    const QList<MinorUnits> unpaid = weights().mid(k);
    QList<MinorUnits> result = paid.mid(0, k);
    result << split_payment::fitLegsToBalance(unpaid, balance);
    return result;
}

GuestBreakdown ItemSplit::breakdown(int guest, MinorUnits amount, bool hasExtras) const
{
    GuestBreakdown part;
    part.units = unitsOf(guest);
    part.ownPennies = sumOf(part.units);
    const MinorUnits shared = sharedPennies();
    const MinorUnits rest = amount - part.ownPennies;
    if (shared != 0 && hasExtras) {
        // Only the share is rounded and the extras take the difference, so the parts add up to the
        // amount. With 1000 shared by 3, own units of 500 and an amount of 900, the share is 333
        // and the extras are 67.
        part.sharePennies = std::llround(double(shared) / m_guests);
        part.extrasPennies = rest - part.sharePennies;
    } else if (shared != 0) {
        // Without extras the whole rest is the share, including any penny that the fitting moved
        // to this guest.
        part.sharePennies = rest;
    } else if (hasExtras) {
        part.extrasPennies = rest;
    }
    return part;
}

QList<int> ItemSplit::emptyGuests() const
{
    QList<int> empty;
    // One shared unit is enough to give everybody a part, so no guest counts as empty.
    if (!sharedUnits().isEmpty()) {
        return empty;
    }
    for (int guest = m_paidGuests; guest < m_guests; ++guest) {
        if (unitsOf(guest).isEmpty()) {
            empty << guest;
        }
    }
    return empty;
}
