#pragma once

#include "server/json/json_value.h"
#include "utils/money.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// One order line as the split by item sees it.
struct SplitLine
{
    QString lineId;
    QString title;
    std::optional<QString> detail;
    int quantity = 1;
    MinorUnits pennies = 0; // the line's total
};

// One unit of a line: a line of quantity n is cut into n units "<line id>#0" .. "#n-1".
struct SplitUnit
{
    QString key;
    QString lineId;
    int index = 0;
    int count = 1;
    QString title;
    std::optional<QString> detail;
    MinorUnits pennies = 0;

    // The trimmed detail and "2 of 3" (for a line of two or more units), joined with " · ".
    std::optional<QString> fullDetail() const;
    bool operator==(const SplitUnit &) const = default;
};

// One guest's part of a plan, as shown and printed.
struct GuestBreakdown
{
    QList<SplitUnit> units;
    MinorUnits ownPennies = 0;
    MinorUnits sharePennies = 0;
    // Charges when positive; a discount or an earlier payment when negative.
    MinorUnits extrasPennies = 0;
};

// Units of one line taken together (a guest's two of three burgers).
struct UnitGroup
{
    SplitUnit first;
    int count = 0;
    MinorUnits pennies = 0;
};

namespace item_split {
// The units grouped by line, the groups in the order of their first unit.
QList<UnitGroup> groupByLine(const QList<SplitUnit> &units);
// The text with its first letter in upper case ("Delivery").
QString capitalised(const QString &text);
// The units of the lines, in line order. A line's total is shared exactly among its units, the
// first ones carrying the remainder (a negative total too: its units sum to it).
QList<SplitUnit> splitUnitsFor(const QList<SplitLine> &lines);
} // namespace item_split

// A table's plan of who had what: units owned by one guest or shared, the leading guests paid
// (locked). A value: every edit returns a new plan. Amounts are whole minor units.
class ItemSplit
{
public:
    static constexpr int kMinGuests = 2;
    static constexpr int kMaxGuests = 12;

    static ItemSplit start(QList<SplitUnit> units, int guests);
    // None when "guests" is not an integer, "owners" not an object or "units" not an array. The
    // plan is then moved onto the current units.
    static std::optional<ItemSplit> fromJson(JsonValue plan, QList<SplitUnit> current);
    nlohmann::ordered_json toJson() const;

    const QList<SplitUnit> &units() const { return m_units; }
    int guests() const { return m_guests; }
    const QMap<QString, int> &owners() const { return m_owners; }
    int paidGuests() const { return m_paidGuests; }
    // Units that came into the order after the split was made and nobody has picked since.
    const QStringList &added() const { return m_added; }

    // Gives the unit to the guest, or shares it again when it was theirs; unchanged for a paid
    // or unknown guest, a locked unit or an unknown key.
    ItemSplit tap(const QString &key, int guest) const;
    // Clamped to one more than the paid guests (at least 2) and 12; removed guests' units are
    // shared.
    ItemSplit withGuestCount(int count) const;
    ItemSplit withPaidGuests(int count) const;
    // The plan on the order's current units: owners of units gone are dropped, new units are
    // marked added.
    ItemSplit reconcile(QList<SplitUnit> units) const;

    bool isLocked(const QString &key) const;
    QList<SplitUnit> unitsOf(int guest) const;
    MinorUnits ownPennies(int guest) const;
    QList<SplitUnit> sharedUnits() const;
    MinorUnits sharedPennies() const;
    MinorUnits itemPennies() const;
    // Each guest's own units plus an even share of the shared ones, scaled by the guest count
    // so that the weights are whole: own × guests + shared.
    QList<MinorUnits> weights() const;
    // What each guest pays: the paid legs as they were, then the balance fitted to the unpaid
    // guests' weights (summing to it exactly).
    QList<MinorUnits> amounts(MinorUnits balance, const QList<MinorUnits> &paid) const;
    // How a guest's amount is made up; hasExtras: the order's total differs from the items.
    GuestBreakdown breakdown(int guest, MinorUnits amount, bool hasExtras) const;
    // Unpaid guests who own nothing, while nothing is shared (payment waits for them).
    QList<int> emptyGuests() const;

    bool operator==(const ItemSplit &) const = default;

private:
    QList<SplitUnit> m_units;
    int m_guests = kMinGuests;
    QMap<QString, int> m_owners;
    int m_paidGuests = 0;
    QStringList m_added;
};
