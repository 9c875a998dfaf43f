/*
 * Keeps what staff picked for a refund (a payment leg, units per line, ticked charges) and derives
 * the amounts from it on request. What each line really cost is worked out once at construction
 * and reused by the totals and the printed lines, so they agree. initState() has to run before a
 * leg can be chosen, and until one is chosen the refund total is 0 and there is no result. Methods
 * that change the selection emit changed(), after which listeners read the figures again.
 */
#include "pages/payment/refund/model/refund_dialog_state.h"

#include "pages/payment/model/split_arithmetic.h"

#include <algorithm>

namespace {

// What the customer paid for the whole order: its total; for a record read without one (a total
// of 0 while its payment legs hold money) what the legs took, refunds aside. Falling back to the
// lines' prices would give back more than a discounted order cost, and 0 would give back nothing.
MinorUnits orderPaid(const Order &order)
{
    const MinorUnits total = money::fromDecimal(order.total);
    if (total > 0) {
        return total;
    }
    MinorUnits taken = 0;
    for (const Payment &payment : order.orderPayments.value_or(QList<Payment>())) {
        // Refunds are stored as negative payments and count as 0 here: legs of 20.00 and -5.00
        // give 20.00 taken, not 15.00.
        taken += std::max<MinorUnits>(money::fromDecimal(payment.amount), 0);
    }
    return taken > 0 ? taken : total;
}

} // namespace

// The paid prices are read from `m_order`, not from the moved-from argument. This depends on
// `m_order` being declared before `m_paidPrices` in the class, since members are initialised in
// declaration order.
RefundDialogState::RefundDialogState(Order order, QObject *parent)
    : QObject(parent)
    , m_order(std::move(order))
    , m_paidPrices(paidPrices(m_order))
{ }

void RefundDialogState::initState()
{
    m_resolution = refund_target::resolveRefundTargets(m_order.orderPayments);
    // Empty unless there is exactly one leg. With two or more, nothing can be refunded until
    // selectTarget() is called.
    m_selectedTarget = m_resolution.single();
    Q_EMIT changed();
}

QList<CartItem> RefundDialogState::cartItems() const
{
    return m_order.cartItems.value_or(QList<CartItem>());
}

QList<Charge> RefundDialogState::charges() const
{
    return m_order.charges.value_or(QList<Charge>());
}

qint64 RefundDialogState::fullQuantity(const CartItem &item)
{
    // The result is at least 1, which unitsShare() needs as a divisor and stepLine() as an upper
    // bound.
    return item.quantity > 0 ? item.quantity : 1;
}

// Works in two passes: it first adds up the listed prices and the charges, then shares out what
// was paid for the items. Lines of 10.00 and 20.00 with a 2.00 charge and a total of 29.00 leave
// 27.00 for items listed at 30.00, so the lines cost 9.00 and 18.00.
QMap<QString, MinorUnits> RefundDialogState::paidPrices(const Order &order)
{
    const QList<CartItem> items = order.cartItems.value_or(QList<CartItem>());
    QList<MinorUnits> prices;
    MinorUnits listed = 0;
    for (const CartItem &item : items) {
        prices << money::fromDecimal(item.price);
        listed += prices.back();
    }
    MinorUnits charged = 0;
    for (const Charge &charge : order.charges.value_or(QList<Charge>())) {
        charged += money::fromDecimal(charge.amount);
    }
    const MinorUnits itemsPaid = orderPaid(order) - charged;
    // Only a reduction is shared out: a total above the lines' prices (or lines that cannot be
    // weighed) leaves every line at its own price.
    const bool reduced = listed > 0 && itemsPaid < listed
        && std::none_of(prices.cbegin(), prices.cend(), [](MinorUnits p) { return p < 0; });
    // Charges can exceed what was paid, which would leave a negative amount for the items; it is
    // raised to 0, so the lines then cost nothing.
    const QList<MinorUnits> paid = reduced
        ? split_payment::fitLegsToBalance(prices, std::max<MinorUnits>(itemsPaid, 0))
        : prices;
    QMap<QString, MinorUnits> byLine;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Keyed by line id, so ids must be unique within the order: a repeated id would keep only
        // the last line's amount.
        byLine.insert(items[i].id, paid.value(i));
    }
    return byLine;
}

MinorUnits RefundDialogState::paidPrice(const CartItem &item) const
{
    return m_paidPrices.value(item.id, money::fromDecimal(item.price));
}

MinorUnits RefundDialogState::lineShare(const CartItem &item, qint64 selected) const
{
    return unitsShare(item, paidPrice(item), selected);
}

// Works out part of a line's cost without floating point. Negative amounts are rounded on their
// absolute value and negated again, so they mirror positive ones.
MinorUnits RefundDialogState::unitsShare(const CartItem &item, MinorUnits linePaid, qint64 selected)
{
    const MinorUnits price = linePaid;
    const qint64 units = fullQuantity(item);
    // The full quantity returns the exact line cost, with no rounding involved.
    if (selected >= units) {
        return price;
    }
    // Half away from zero, in integers: round(price × selected / units).
    const MinorUnits scaled = price * selected;
    // Adding half the divisor before dividing rounds to nearest. For 2 of 3 units at 1000 minor
    // units: 2000 + 1 = 2001, and 2001 / 3 = 667.
    const MinorUnits half = units / 2;
    return scaled >= 0 ? (scaled + half) / units : -((-scaled + half) / units);
}

// Rounds line by line before adding, just as buildRefundLines() does, so the sum matches the line
// amounts it lists. A line missing from the selection counts as 0 units.
MinorUnits RefundDialogState::calculateRefundTotal(const QList<CartItem> &cartItems,
    const QMap<QString, MinorUnits> &paidPrices, const QMap<QString, qint64> &selectedQuantities)
{
    MinorUnits sum = 0;
    for (const CartItem &item : cartItems) {
        const qint64 selected = selectedQuantities.value(item.id, 0);
        if (selected > 0) {
            sum += unitsShare(
                item, paidPrices.value(item.id, money::fromDecimal(item.price)), selected);
        }
    }
    return sum;
}

MinorUnits RefundDialogState::calculateChargesTotal(
    const QList<Charge> &charges, const QSet<QString> &selectedCharges)
{
    MinorUnits sum = 0;
    for (const Charge &charge : charges) {
        if (selectedCharges.contains(charge.id)) {
            sum += money::fromDecimal(charge.amount);
        }
    }
    return sum;
}

QString RefundDialogState::chargeLabel(const Charge &charge)
{
    // A missing type and an unrecognised one both end up empty here and get the generic label.
    const std::optional<ChargeType> type
        = charge.chargeType ? charge.chargeType->known() : std::nullopt;
    if (!type) {
        return QStringLiteral("Charge");
    }
    switch (*type) {
    case ChargeType::processingFee:
        return QStringLiteral("Processing fee");
    case ChargeType::delivery:
        return QStringLiteral("Delivery");
    case ChargeType::service:
        return QStringLiteral("Service charge");
    }
    return QStringLiteral("Charge");
}

// Lists the ticked cart lines first, then the ticked charges, each in the order's own sequence
// rather than in the order of ticking. A charge counts as one unit.
QList<RefundLine> RefundDialogState::buildRefundLines(const QList<CartItem> &cartItems,
    const QMap<QString, MinorUnits> &paidPrices, const QMap<QString, qint64> &selectedQuantities,
    const QList<Charge> &charges, const QSet<QString> &selectedCharges)
{
    QList<RefundLine> lines;
    for (const CartItem &item : cartItems) {
        const qint64 selected = selectedQuantities.value(item.id, 0);
        if (selected > 0) {
            lines.append({ item.name, selected,
                unitsShare(
                    item, paidPrices.value(item.id, money::fromDecimal(item.price)), selected) });
        }
    }
    for (const Charge &charge : charges) {
        if (selectedCharges.contains(charge.id)) {
            lines.append({ chargeLabel(charge), 1, money::fromDecimal(charge.amount) });
        }
    }
    return lines;
}

// What the selection is worth before the chosen leg's limit is applied.
MinorUnits RefundDialogState::selectedTotal() const
{
    return calculateRefundTotal(cartItems(), m_paidPrices, m_selectedQuantities)
        + calculateChargesTotal(charges(), m_selectedCharges);
}

MinorUnits RefundDialogState::refundTotal() const
{
    if (!m_selectedTarget) {
        return 0;
    }
    return std::min(selectedTotal(), m_selectedTarget->refundable);
}

bool RefundDialogState::isCapped() const
{
    return m_selectedTarget && selectedTotal() > m_selectedTarget->refundable;
}

bool RefundDialogState::hasSelection() const
{
    const bool anyLine = std::any_of(m_selectedQuantities.cbegin(), m_selectedQuantities.cend(),
        [](qint64 units) { return units > 0; });
    // Ticking something is not enough: if the items cost nothing or the leg has nothing left, the
    // total is 0 and there is nothing to refund.
    return m_selectedTarget && (anyLine || !m_selectedCharges.isEmpty()) && refundTotal() > 0;
}

bool RefundDialogState::isEverythingSelected() const
{
    const QList<CartItem> items = cartItems();
    const QList<Charge> all = charges();
    // Without this check an order with no lines or charges would pass both loops and count as
    // fully selected.
    if (items.isEmpty() && all.isEmpty()) {
        return false;
    }
    for (const CartItem &item : items) {
        if (m_selectedQuantities.value(item.id, 0) != fullQuantity(item)) {
            return false;
        }
    }
    for (const Charge &charge : all) {
        if (!m_selectedCharges.contains(charge.id)) {
            return false;
        }
    }
    return true;
}

bool RefundDialogState::offersEverything() const
{
    return cartItems().size() + charges().size() >= 2;
}

// An index outside the resolved legs is ignored without a signal. Changing the leg keeps the
// ticked lines and charges; only the limit on the total changes.
void RefundDialogState::selectTarget(int index)
{
    if (index < 0 || index >= m_resolution.targets.size()) {
        return;
    }
    m_selectedTarget = m_resolution.targets.at(index);
    Q_EMIT changed();
}

std::optional<CartItem> RefundDialogState::line(const QString &lineId) const
{
    for (const CartItem &item : cartItems()) {
        if (item.id == lineId) {
            return item;
        }
    }
    return std::nullopt;
}

void RefundDialogState::setLineTicked(const QString &lineId, bool ticked)
{
    // An unknown id is dropped here, so the selection holds only lines of this order.
    const std::optional<CartItem> item = line(lineId);
    if (!item) {
        return;
    }
    if (ticked) {
        m_selectedQuantities.insert(lineId, fullQuantity(*item));
    } else {
        m_selectedQuantities.remove(lineId);
    }
    Q_EMIT changed();
}

void RefundDialogState::stepLine(const QString &lineId, int delta)
{
    const std::optional<CartItem> item = line(lineId);
    const qint64 selected = m_selectedQuantities.value(lineId, 0);
    // Stepping works only on a line that is already ticked; it cannot tick one.
    if (!item || selected <= 0) {
        return;
    }
    // The lower bound of 1 means stepping down never unticks a line. At 3 of 3 units a step up
    // gives 4, is brought back to 3, and emits nothing.
    const qint64 next = std::clamp<qint64>(selected + delta, 1, fullQuantity(*item));
    if (next != selected) {
        m_selectedQuantities.insert(lineId, next);
        Q_EMIT changed();
    }
}

void RefundDialogState::setChargeTicked(const QString &chargeId, bool ticked)
{
    if (ticked) {
        m_selectedCharges.insert(chargeId);
    } else {
        m_selectedCharges.remove(chargeId);
    }
    Q_EMIT changed();
}

// Starts from an empty selection either way, and signals once at the end so listeners never see a
// half-filled one.
void RefundDialogState::toggleEverything(bool select)
{
    m_selectedQuantities.clear();
    m_selectedCharges.clear();
    if (select) {
        for (const CartItem &item : cartItems()) {
            m_selectedQuantities.insert(item.id, fullQuantity(item));
        }
        for (const Charge &charge : charges()) {
            m_selectedCharges.insert(charge.id);
        }
    }
    Q_EMIT changed();
}

std::optional<QString> RefundDialogState::confirmationText(const QString &symbol) const
{
    if (!m_selectedTarget) {
        return std::nullopt;
    }
    const QString amount = money::format(symbol, refundTotal());
    const QString order = QString::number(m_order.orderId);
    if (m_selectedTarget->isStripe || m_selectedTarget->isViva) {
        return QStringLiteral("Refund %1 for order #%2 back to the customer's card?")
            .arg(amount, order);
    }
    // Passing all three texts to one arg() call replaces them in a single pass, so a percent sign
    // in a method name is not taken for a placeholder.
    return QStringLiteral("Refund %1 for order #%2 in %3?")
        .arg(amount, order, m_selectedTarget->methodName);
}

// Copies the leg's details and the current figures into a value that stands on its own. It does
// not check that anything is ticked, so the total can be 0; hasSelection() answers that.
std::optional<RefundResult> RefundDialogState::result() const
{
    if (!m_selectedTarget) {
        return std::nullopt;
    }
    RefundResult r;
    r.total = refundTotal();
    r.paymentMethodId = m_selectedTarget->paymentMethodId;
    r.chargeId = m_selectedTarget->chargeId;
    r.isStripe = m_selectedTarget->isStripe;
    r.isViva = m_selectedTarget->isViva;
    r.lines = buildRefundLines(
        cartItems(), m_paidPrices, m_selectedQuantities, charges(), m_selectedCharges);
    r.methodName = m_selectedTarget->methodName;
    r.legLabel = m_selectedTarget->label;
    return r;
}
