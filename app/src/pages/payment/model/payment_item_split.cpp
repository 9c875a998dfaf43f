// The payment dialog's split-by-item plan kept on the terminal: restored when the dialog opens
// on an order paid in several goes, saved whenever the plan or the paid legs change.
#include "pages/payment/model/item_split_store.h"
#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/payment_state.h"
#include "pages/payment/model/pos_item_split_model.h"
#include "pages/payment/model/pos_payment_model.h"
#include "pages/payment/model/split_arithmetic.h"

#include "server/json/json_write.h"
#include "server/json/parsed_json.h"
#include "shared/components/order_panel/model/pos_order_mapper.h"
#include "utils/logging.h"

#include <QSet>

#include <algorithm>
#include <tuple>

namespace {

// The stored paid legs as far as the server has the money: a leg the server never booked (its
// answer lost, a payment taken back) is not paid, so the legs never claim more than the order's
// paid figure; the last leg within it keeps only what is left of that figure.
QList<MinorUnits> paidWithin(const QList<MinorUnits> &stored, MinorUnits paidOnServer)
{
    QList<MinorUnits> paid;
    MinorUnits left = paidOnServer;
    for (const MinorUnits leg : stored) {
        // Takes the legs in order until the server's figure runs out: stored legs 500, 500, 500
        // against 800 paid give 500, then 300, and the third finds nothing left.
        const MinorUnits kept = std::min(leg, left);
        // Ends the walk rather than skipping the leg: the result must stay an unbroken run from
        // leg 0, because a leg's position is also its guest and its key in the paid methods.
        if (kept <= 0) {
            break;
        }
        paid << kept;
        left -= kept;
    }
    return paid;
}

} // namespace

QList<SplitUnit> PaymentState::splitUnits() const
{
    const std::optional<QList<CartItem>> &items = m_updatedOrder.cartItems;
    // An order held without its items while a plan is in force still yields units, taken from that
    // plan, so the guests' assignments keep something to refer to.
    if ((!items || items->isEmpty()) && m_controller.itemSplit()) {
        return m_controller.itemSplit()->units();
    }
    QList<SplitLine> lines;
    for (const CartItem &item : items.value_or(QList<CartItem> {})) {
        SplitLine line;
        line.lineId = item.id;
        line.title = PosOrderMapper::itemTitle(item);
        line.detail = PosOrderMapper::itemDetail(item);
        // Bounded before the narrowing to int, so a negative quantity counts as 0 and a huge one
        // as 999.
        line.quantity = int(std::clamp<qint64>(item.quantity, 0, 999));
        line.pennies = split_payment::round2(item.price);
        lines << line;
    }
    return item_split::splitUnitsFor(lines);
}

// A plan in force is enough by itself, since splitUnits() can then draw on the plan when the order
// lists no items.
bool PaymentState::canSplitByItem() const
{
    return m_controller.itemSplit().has_value()
        || (m_updatedOrder.cartItems && !m_updatedOrder.cartItems->isEmpty());
}

void PaymentState::restoreItemSplit()
{
    try {
        const std::optional<SavedItemSplit> saved
            = m_services.itemSplits ? m_services.itemSplits->load(m_updatedOrder.id) : std::nullopt;
        // A split already in the controller wins over the stored one, so restoring never replaces
        // legs that are being worked on.
        if (saved && m_shown && canSplitByItem() && !m_controller.isSplit()) {
            const QByteArray bytes = dumpJson(saved->split);
            const ParsedJson stored = ParsedJson::parse(bytes);
            const std::optional<ItemSplit> plan = ItemSplit::fromJson(stored.root(), splitUnits());
            const MinorUnits balance = order_balance::outstandingBalance(m_updatedOrder);
            // A stored plan that cannot be read against the current units, or one for an order
            // with nothing left to pay, is dropped from the store instead of being tried at every
            // opening.
            if (!plan || balance <= 0) {
                forgetItemSplit();
            } else {
                // With a total of 3000 and a balance of 1800 the server has 1200, so stored legs
                // of 1000 and 500 come back as 1000 and 200.
                const MinorUnits paidOnServer
                    = split_payment::round2(m_updatedOrder.total) - balance;
                // At most guests - 1 legs count as paid: the balance is above zero here and needs
                // at least one unpaid guest to carry it.
                const QList<MinorUnits> paid
                    = paidWithin(saved->paidPennies.mid(0, plan->guests() - 1), paidOnServer);
                // Only legs that survived the check above get their method word back; the two
                // stored lists may differ in length, so both bounds are tested.
                for (int leg = 0; leg < paid.size() && leg < saved->paidMethods.size(); ++leg) {
                    if (const std::optional<QString> &word = saved->paidMethods.at(leg)) {
                        m_paidMethods.insert(leg, *word);
                    }
                }
                // The method words go in first: if the watch is already connected, this change is
                // saved at once, and the save reads them.
                m_controller.applyItemSplit(*plan, balance, paid);
                // Done after the plan is applied, so that the card amount is worked out from the
                // restored legs.
                if (m_selectedMethod && payment_view_model::isCardMethod(*m_selectedMethod)) {
                    m_controller.setAmount(cardAmountCents());
                }
                Q_EMIT changed();
            }
        }
    } catch (...) {
        // A failed restore is only logged, without a toast; the dialog carries on without the
        // stored plan.
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
    // Started last, so that on a first opening the restored plan is the starting point of the
    // comparison and not a change to save. It also runs when nothing was restored or the restore
    // failed.
    watchItemSplit();
}

void PaymentState::watchItemSplit()
{
    if (m_watching || !m_shown) {
        return;
    }
    m_watching = true;
    m_watchedPlan = m_controller.itemSplit();
    m_watchedIndex = m_controller.currentSplitIndex();
    connect(&m_controller, &PaymentController::changed, this, [this] {
        if (!m_shown) {
            return;
        }
        // The controller announces keypad and leg edits on the same signal; only a different plan
        // or a move to another leg is worth a save. A plan that has gone differs too, and the save
        // then clears the stored copy.
        if (m_controller.itemSplit() == m_watchedPlan
            && m_controller.currentSplitIndex() == m_watchedIndex) {
            return;
        }
        m_watchedPlan = m_controller.itemSplit();
        m_watchedIndex = m_controller.currentSplitIndex();
        saveItemSplit();
    });
}

void PaymentState::saveItemSplit()
{
    // After completion the store is left alone, whatever the controller still announces.
    if (m_completed || !m_services.itemSplits) {
        return;
    }
    const std::optional<ItemSplit> &plan = m_controller.itemSplit();
    if (!plan) {
        forgetItemSplit();
        return;
    }
    const int paidLegs = m_controller.currentSplitIndex();
    SavedItemSplit saved;
    // With currentSplitIndex at 2, guests 0 and 1 are stored as paid along with their two amounts
    // and words. Unpaid amounts are left out, as a restore works them out again from the balance.
    saved.split = plan->withPaidGuests(paidLegs).toJson();
    saved.paidPennies = m_controller.legAmounts().mid(0, paidLegs);
    saved.paidMethods = paidMethodWords(paidLegs);
    saved.savedAt = m_services.itemSplits->now();
    m_services.itemSplits->save(m_updatedOrder.id, saved);
}

QList<std::optional<QString>> PaymentState::paidMethodWords(int legs) const
{
    QList<std::optional<QString>> words;
    for (int leg = 0; leg < legs; ++leg) {
        const auto word = m_paidMethods.constFind(leg);
        // A leg without a known method keeps an empty place, so the list has one entry per leg and
        // index still means leg.
        words << (word == m_paidMethods.constEnd() ? std::nullopt : std::optional(word.value()));
    }
    return words;
}

void PaymentState::forgetItemSplit()
{
    if (m_services.itemSplits) {
        m_services.itemSplits->clear(m_updatedOrder.id);
    }
}

std::optional<ItemSplit> PaymentState::itemSplitToEdit() const
{
    if (!canSplitByItem() || m_processing) {
        return std::nullopt;
    }
    const std::optional<ItemSplit> &held = m_controller.itemSplit();
    if (!held && m_controller.isSplit() && m_controller.currentSplitIndex() > 0) {
        return std::nullopt; // an even split that has taken money stays even
    }
    const QList<SplitUnit> units = splitUnits();
    if (held) {
        // The order may have changed since the plan was made, so the plan is matched to the
        // present units, and the paid guests are taken from the controller's index.
        return held->reconcile(units).withPaidGuests(m_controller.currentSplitIndex());
    }
    // An even split into four opens the item split with four guests; without a split it starts
    // with two.
    return ItemSplit::start(units, m_controller.isSplit() ? m_controller.splitCount() : 2);
}

void PaymentState::takeItemSplit(const ItemSplit &plan)
{
    if (!m_shown) {
        return;
    }
    // No paid legs are passed, so the controller keeps the ones it already holds as paid.
    m_controller.applyItemSplit(plan, order_balance::outstandingBalance(m_updatedOrder));
    if (m_selectedMethod && payment_view_model::isCardMethod(*m_selectedMethod)) {
        m_controller.setAmount(cardAmountCents());
    }
    Q_EMIT changed();
    // Saved explicitly because the watch passes over a plan equal to the one it last saw.
    saveItemSplit();
}

QString PaymentState::splitOrderLabel() const
{
    QStringList parts;
    parts << (m_updatedOrder.orderId < 1 ? QStringLiteral("This order")
                                         : QStringLiteral("Order #%1").arg(m_updatedOrder.orderId));
    if (m_updatedOrder.table) {
        const QString name = m_updatedOrder.table->name;
        if (!name.trimmed().isEmpty()) {
            // A table named "5" reads "Table 5", while "Table 5" is not given the word twice.
            parts << (name.toLower().startsWith(QLatin1String("table"))
                    ? name
                    : QStringLiteral("Table ") + name);
        }
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

std::pair<QString, QString> PaymentState::extrasLabels() const
{
    QSet<QString> kinds;
    std::optional<ChargeType> only;
    for (const Charge &charge : m_updatedOrder.charges.value_or(QList<Charge> {})) {
        // Charges without a type are passed over. Kinds are told apart by code, so two delivery
        // charges still count as one kind.
        if (charge.chargeType) {
            kinds.insert(charge.chargeType->code());
            only = charge.chargeType->known();
        }
    }
    QString charges = QStringLiteral("charges");
    // The specific word needs exactly one kind that is also a known one; mixed or unrecognised
    // kinds keep the general "charges".
    if (kinds.size() == 1 && only) {
        switch (*only) {
        case ChargeType::processingFee:
            charges = QStringLiteral("fees");
            break;
        case ChargeType::delivery:
            charges = QStringLiteral("delivery");
            break;
        case ChargeType::service:
            charges = QStringLiteral("service charge");
            break;
        }
    }
    const QString reduction = split_payment::round2(m_updatedOrder.discount) > 0
        ? QStringLiteral("discount")
        : QStringLiteral("paid earlier");
    return { charges, reduction };
}

ItemSplitContext PaymentState::itemSplitContext(const ItemSplit &plan) const
{
    ItemSplitContext context;
    context.symbol = m_services.currencySymbol;
    context.orderLabel = splitOrderLabel();
    context.balancePennies = order_balance::outstandingBalance(m_updatedOrder);
    // The paid count comes from the plan handed in, and the amounts and method words are cut to
    // it, so both lists line up with that plan's paid guests.
    const int paid = plan.paidGuests();
    context.paidPennies = m_controller.legAmounts().mid(0, paid);
    context.paidMethods = paidMethodWords(paid);
    // Compared with the order's total and not its balance, so taking a payment does not by itself
    // make extras appear.
    context.hasExtras = split_payment::round2(m_updatedOrder.total) != plan.itemPennies();
    std::tie(context.chargesLabel, context.reductionLabel) = extrasLabels();
    return context;
}
