/*
 * Tracks which values of one option group are chosen, storing only what differs from the group as
 * offered: explicit quantities and defaults taken off. A default in neither list counts as one, so
 * the count and the selected items come from selectedByText, which merges both lists with the
 * group's defaults. select and selectWithQuantity record the last touched value, which increase
 * and decrease act on; deselect clears it. toRequest sends the stored differences, not the merged
 * view.
 */
#include "shared/components/menu/models/selected_side.h"

#include "services/menu_snooze_service.h"

#include <algorithm>

namespace {

// toLongLong reports text that is no number, and numbers beyond 64 bits, through ok: "12" gives
// 12, "12a" gives nothing. Without ok, a bad id would pass as 0.
std::optional<qint64> wholeNumber(const QString &id)
{
    bool ok = false;
    const qint64 number = id.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

SelectedSide::SelectedSide(Side side, const MenuSnoozeService *snooze)
    : m_side(std::move(side))
{
    for (const ProductOptionCustomValue &value : m_side.productOptionCustomValues) {
        // Other values need no entry: without an explicit quantity they already count as not
        // chosen.
        if (!value.isDefault) {
            continue;
        }
        const ProductOptionValue &option = value.productOptionValue;
        const bool snoozed = snooze ? snooze
                                          ->stateOf(QStringLiteral("ProductOptionValue"), option.id,
                                              option.snoozed, option.snoozedUntil)
                                          .snoozed
                                    : option.snoozed;
        if (snoozed) {
            m_removedDefaults.insert(value.id);
        }
    }
}

std::optional<qint64> SelectedSide::maximum() const
{
    return m_side.productOption ? m_side.productOption->maxValPerOpt : std::nullopt;
}

std::optional<qint64> SelectedSide::minimum() const
{
    return m_side.productOption ? m_side.productOption->minValPerOpt : std::nullopt;
}

const ProductOptionCustomValue *SelectedSide::valueWithId(const QString &id) const
{
    for (const ProductOptionCustomValue &value : m_side.productOptionCustomValues) {
        if (value.id == id) {
            return &value;
        }
    }
    return nullptr;
}

bool SelectedSide::isDefault(const QString &id) const
{
    const ProductOptionCustomValue *value = valueWithId(id);
    return value && value->isDefault;
}

std::optional<int> SelectedSide::explicitQuantity(const QString &id) const
{
    for (const auto &[valueId, quantity] : m_quantities) {
        if (valueId == id) {
            return quantity;
        }
    }
    return std::nullopt;
}

// Overwrites in place, so each id has one entry and keeps its position when its quantity changes.
// The order matters: selectedByText lists entries in it and, with a maximum of 1, reads only the
// first.
void SelectedSide::setQuantity(const QString &id, int quantity)
{
    for (auto &entry : m_quantities) {
        if (entry.first == id) {
            entry.second = quantity;
            return;
        }
    }
    m_quantities.append({ id, quantity });
}

void SelectedSide::removeQuantity(const QString &id)
{
    m_quantities.removeIf(
        [&id](const std::pair<QString, int> &entry) { return entry.first == id; });
}

void SelectedSide::removeDefaultsExcept(const std::optional<QString> &except)
{
    for (const ProductOptionCustomValue &value : m_side.productOptionCustomValues) {
        if (value.isDefault && value.id != except) {
            m_removedDefaults.insert(value.id);
        }
    }
}

void SelectedSide::select(const ProductOptionCustomValue &value)
{
    m_lastTouched = value.id;
    const std::optional<qint64> max = maximum();
    // A maximum of 1 skips this check because the new choice replaces the old one below. With a
    // maximum of 3, a default at its implicit 1 and another value at 2 make 3, so nothing more is
    // added.
    if (max && *max > 1 && getSelectedCount() >= *max) {
        return; // the group is full
    }
    if (value.isDefault) {
        m_removedDefaults.remove(value.id);
        if (max == 1) {
            m_quantities.clear();
            removeDefaultsExcept(value.id);
        }
        return;
    }
    if (max == 1) {
        m_quantities.clear();
        // Emptied first because markAsRemoved may have put in values that are not defaults.
        // Afterwards the set holds just the group's defaults, and toRequest sends the new choice
        // plus a removal for each of them.
        m_removedDefaults = {};
        removeDefaultsExcept(std::nullopt);
    }
    setQuantity(value.id, 1);
}

void SelectedSide::deselect(const ProductOptionCustomValue &value)
{
    m_lastTouched.reset();
    removeQuantity(value.id);
    if (value.isDefault) {
        m_removedDefaults.insert(value.id);
    }
}

void SelectedSide::increase()
{
    const QList<ProductOptionCustomValue> &values = m_side.productOptionCustomValues;
    if (!m_lastTouched) {
        if (values.isEmpty()) {
            return;
        }
        const auto firstDefault = std::find_if(values.cbegin(), values.cend(),
            [](const ProductOptionCustomValue &v) { return v.isDefault; });
        m_lastTouched = firstDefault != values.cend() ? firstDefault->id : values.first().id;
    }
    const std::optional<qint64> max = maximum();
    // The limit is on the group's total, not on this value: with a maximum of 3 and another value
    // at 2, this one can go from 0 to 1 and no further.
    if (max && getSelectedCount() >= *max) {
        return;
    }
    const QString id = *m_lastTouched;
    if (const auto quantity = explicitQuantity(id)) {
        setQuantity(id, *quantity + 1);
        return;
    }
    if (isDefault(id) && !m_removedDefaults.contains(id)) {
        setQuantity(id, 2); // its implicit 1, plus one
        return;
    }
    // Reached by a value that is not chosen. A removed default has to leave the set here, or
    // toRequest would send both a quantity and a removal for it.
    m_removedDefaults.remove(id);
    setQuantity(id, 1);
}

void SelectedSide::decrease()
{
    const QList<ProductOptionCustomValue> &values = m_side.productOptionCustomValues;
    if (!m_lastTouched) {
        if (!m_quantities.isEmpty()) {
            m_lastTouched = m_quantities.first().first;
        } else if (values.isEmpty()) {
            return;
        } else {
            const auto keptDefault = std::find_if(
                values.cbegin(), values.cend(), [this](const ProductOptionCustomValue &v) {
                    return v.isDefault && !m_removedDefaults.contains(v.id);
                });
            m_lastTouched = keptDefault != values.cend() ? keptDefault->id : values.first().id;
        }
    }
    const QString id = *m_lastTouched;
    const std::optional<int> quantity = explicitQuantity(id);
    if (!quantity) {
        // Taking a kept default off is no explicit quantity going down: no minimum applies.
        if (isDefault(id)) {
            m_removedDefaults.insert(id);
        }
        return;
    }
    const std::optional<qint64> min = minimum();
    // The minimum is compared with this value's own quantity: with a minimum of 2, 3 drops to 2
    // and then stays.
    if (min && *quantity <= *min) {
        return;
    }
    // The entry is dropped instead of storing 0, because isSelected takes the mere presence of an
    // entry as chosen.
    if (*quantity < 2) {
        removeQuantity(id);
    } else {
        setQuantity(id, *quantity - 1);
    }
}

void SelectedSide::selectWithQuantity(const ProductOptionCustomValue &value, int quantity)
{
    if (quantity <= 0) {
        return;
    }
    m_lastTouched = value.id;
    if (value.isDefault) {
        m_removedDefaults.remove(value.id);
        // One of a default is what a default without an entry already means, so the entry goes and
        // toRequest sends nothing for it. A quantity of 2 needs its entry.
        if (quantity == 1) {
            removeQuantity(value.id);
            return;
        }
    }
    setQuantity(value.id, quantity);
}

void SelectedSide::markAsRemoved(const ProductOptionCustomValue &value)
{
    removeQuantity(value.id);
    m_removedDefaults.insert(value.id);
}

bool SelectedSide::isSelected(const ProductOptionCustomValue &value) const
{
    if (value.isDefault && !m_removedDefaults.contains(value.id)) {
        return true;
    }
    return explicitQuantity(value.id).has_value();
}

QList<std::pair<QString, int>> SelectedSide::selectedByText() const
{
    QList<std::pair<QString, int>> selected;
    if (maximum() == 1 && !m_quantities.isEmpty()) {
        selected.append(m_quantities.first());
        return selected;
    }
    // With a default at an explicit 3 and another value at 1, this loop lists the default with 3,
    // and the next one skips it and adds the other: 4 in total. Without that check the default
    // would be counted twice.
    for (const ProductOptionCustomValue &value : m_side.productOptionCustomValues) {
        if (value.isDefault && !m_removedDefaults.contains(value.id)) {
            selected.append(
                { value.id, maximum() == 1 ? 1 : explicitQuantity(value.id).value_or(1) });
        }
    }
    if (maximum() == 1) {
        return selected;
    }
    for (const auto &entry : m_quantities) {
        const bool listed = std::any_of(selected.cbegin(), selected.cend(),
            [&entry](const std::pair<QString, int> &s) { return s.first == entry.first; });
        if (!listed) {
            selected.append(entry);
        }
    }
    return selected;
}

SelectedSide::SelectedItems SelectedSide::getSelectedItems() const
{
    SelectedItems items;
    for (const auto &[id, quantity] : selectedByText()) {
        if (const auto number = wholeNumber(id)) {
            items.append({ *number, quantity });
        }
    }
    return items;
}

// Also counts ids that are not whole numbers, which getSelectedItems leaves out, so the limits
// apply to what is chosen rather than to what can be sent.
int SelectedSide::getSelectedCount() const
{
    int count = 0;
    for (const auto &entry : selectedByText()) {
        count += entry.second;
    }
    return count;
}

// Checks the minimum only; select and increase hold the maximum, while selectWithQuantity can go
// past it.
bool SelectedSide::canAdd() const
{
    const std::optional<qint64> min = minimum();
    return !min || getSelectedCount() >= *min;
}

QList<AddProductOptionRequest> SelectedSide::toRequest() const
{
    // One bad id throws before anything is returned, so a caller gets the full list or none; the
    // selection itself is unchanged.
    const auto idOf = [](const QString &id) {
        const auto number = wholeNumber(id);
        if (!number) {
            throw OptionValueIdError(
                QStringLiteral("The option value id \"%1\" is not a whole number, so the option "
                               "cannot be sent.")
                    .arg(id)
                    .toStdString());
        }
        return *number;
    };
    QList<AddProductOptionRequest> requests;
    for (const auto &[id, quantity] : m_quantities) {
        requests.append({ idOf(id), quantity });
    }
    for (const QString &id : m_removedDefaults) {
        requests.append(AddProductOptionRequest::removed(idOf(id)));
    }
    return requests;
}
