#pragma once

#include "server/dto/ordered_set.h"
#include "server/dto/requests/cart_requests.h"
#include "server/dto/side.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

class MenuSnoozeService;

// A value id that cannot be sent: the server takes option value ids as whole numbers.
class OptionValueIdError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// The operator's choice within one option group of the product being configured: explicit
// quantities, defaults taken off, and the value the quantity stepper acts on. Values are the
// group's ProductOptionCustomValue entries, known by their id.
//
// A group whose option record is missing has no limits: no minimum and no maximum.
class SelectedSide
{
public:
    // Value id (as a whole number) and chosen quantity, in the order described at selectedItems.
    using SelectedItems = QList<std::pair<qint64, int>>;

    // Defaults that are snoozed start taken off; snoozed is what the snooze service says when
    // there is one, else the value's own flag.
    explicit SelectedSide(Side side, const MenuSnoozeService *snooze = nullptr);

    void select(const ProductOptionCustomValue &value);
    void deselect(const ProductOptionCustomValue &value);
    void increase();
    void decrease();
    // Prefill from a line already in the order; no maximum applies.
    void selectWithQuantity(const ProductOptionCustomValue &value, int quantity);
    void markAsRemoved(const ProductOptionCustomValue &value);

    bool isSelected(const ProductOptionCustomValue &value) const;
    // Single choice: the explicit choice when there is one, else the kept defaults. Otherwise
    // the kept defaults in the group's order, then the explicit choices in the order first made
    // (an explicit quantity replacing a default's implicit 1). Ids that are not whole numbers
    // cannot be sent and are left out.
    SelectedItems getSelectedItems() const;
    int getSelectedCount() const;
    bool canAdd() const;
    // The explicit choices, then the defaults taken off (quantity -1); kept defaults are implied.
    // Throws OptionValueIdError for an id that is not a whole number.
    QList<AddProductOptionRequest> toRequest() const;

    const Side &side() const { return m_side; }
    const QList<std::pair<QString, int>> &quantities() const { return m_quantities; }
    const OrderedSet<QString> &removedDefaults() const { return m_removedDefaults; }
    const std::optional<QString> &lastTouched() const { return m_lastTouched; }
    std::optional<qint64> maximum() const;
    std::optional<qint64> minimum() const;

private:
    const ProductOptionCustomValue *valueWithId(const QString &id) const;
    bool isDefault(const QString &id) const;
    std::optional<int> explicitQuantity(const QString &id) const;
    void setQuantity(const QString &id, int quantity);
    void removeQuantity(const QString &id);
    // Every default of the group but `except`, taken off.
    void removeDefaultsExcept(const std::optional<QString> &except);
    // What getSelectedItems gives, with the ids as they are.
    QList<std::pair<QString, int>> selectedByText() const;

    Side m_side;
    QList<std::pair<QString, int>> m_quantities;
    OrderedSet<QString> m_removedDefaults;
    std::optional<QString> m_lastTouched;
};
