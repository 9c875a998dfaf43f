/*
 * Turns an item split plan and the payment dialog's figures into the texts, cards and button
 * states of the split dialog. itemSplitModel() works out the guests' amounts first, then makes one
 * card per guest and one per unit, while small helpers word the statuses, extras and notices.
 * Nothing is kept between calls, so an edited plan needs a new model. The print state is laid over
 * a finished model by withPrint().
 */
#include "pages/payment/model/pos_item_split_model.h"

#include <QStringList>

#include <cmath>
#include <numeric>

namespace {

const QString kDot = QStringLiteral(" \u00b7 ");
const QString kMinus = QStringLiteral("\u2212 ");

QString guestStatus(
    const ItemSplit &plan, const ItemSplitContext &context, int guest, const GuestBreakdown &part)
{
    if (guest < plan.paidGuests()) {
        // The list may be shorter than the number of paid guests: value() then gives none and the
        // card reads just "Paid".
        const std::optional<QString> word = context.paidMethods.value(guest);
        return word && !word->isEmpty() ? QStringLiteral("Paid") + kDot + *word
                                        : QStringLiteral("Paid");
    }
    if (part.units.isEmpty()) {
        return QStringLiteral("Nothing picked yet");
    }
    // Covers the guest's own picks only; the shared part and the charges are worded by
    // guestExtras().
    return pos_item_split_view::countOf(part.units.size(), QStringLiteral("item")) + kDot
        + context.money(part.ownPennies);
}

std::optional<QString> guestExtras(const ItemSplitContext &context, const GuestBreakdown &part)
{
    QStringList notes;
    // A share of 250 and extras of 125 give "+ £2.50 shared · + £1.25 charges" with the default
    // label. Parts that are zero are left out.
    if (part.sharePennies > 0) {
        notes << QStringLiteral("+ ") + context.money(part.sharePennies)
                + QStringLiteral(" shared");
    }
    if (part.extrasPennies > 0) {
        notes << QStringLiteral("+ ") + context.money(part.extrasPennies) + QLatin1Char(' ')
                + context.chargesLabel;
    } else if (part.extrasPennies < 0) {
        // money() drops the sign, so the minus is written here: extras of -300 read "− £3.00 paid
        // earlier".
        notes << kMinus + context.money(part.extrasPennies) + QLatin1Char(' ')
                + context.reductionLabel;
    }
    return notes.isEmpty() ? std::nullopt : std::optional(notes.join(kDot));
}

std::optional<QString> emptyNotice(const ItemSplit &plan)
{
    const QList<int> empty = plan.emptyGuests();
    if (empty.isEmpty()) {
        return std::nullopt;
    }
    QStringList names;
    for (const int guest : empty) {
        names << pos_payment_model::guestName(guest);
    }
    // For guests 1 and 2 by index this reads "Guest 2, Guest 3 have nothing to pay. Pick items for
    // each, or take a guest away."
    const bool one = empty.size() == 1;
    return names.join(QStringLiteral(", "))
        + (one ? QStringLiteral(" has") : QStringLiteral(" have"))
        + QStringLiteral(" nothing to pay. Pick items for ")
        + (one ? QStringLiteral("them") : QStringLiteral("each"))
        + QStringLiteral(", or take a guest away.");
}

std::optional<QString> addedNotice(const ItemSplit &plan)
{
    const qsizetype added = plan.added().size();
    if (added == 0) {
        return std::nullopt;
    }
    const bool one = added == 1;
    const QString them = one ? QStringLiteral("it") : QStringLiteral("them");
    return pos_item_split_view::countOf(added, QStringLiteral("item"))
        + (one ? QStringLiteral(" was") : QStringLiteral(" were"))
        + QStringLiteral(" added since you split the bill. Pick a guest for ") + them
        + QStringLiteral(", or leave ") + them + QStringLiteral(" shared.");
}

} // namespace

QString ItemSplitContext::money(MinorUnits amount) const
{
    return money::format(symbol, amount < 0 ? -amount : amount);
}

PosItemSplitModel PosItemSplitModel::withPrint(
    bool failed, std::optional<QString> message, bool busy) const
{
    // Leaves the original model as it was. canPrint is turned on whatever its value, so a caller
    // without a printer has to turn it off afterwards.
    PosItemSplitModel copy = *this;
    copy.canPrint = true;
    copy.printFailed = failed;
    copy.printMessage = std::move(message);
    copy.printing = busy;
    return copy;
}

namespace pos_payment_model {
QString guestName(int index)
{
    return QStringLiteral("Guest %1").arg(index + 1);
}
} // namespace pos_payment_model

namespace pos_item_split_view {

QString countOf(qsizetype count, const QString &word)
{
    // The plural is a plain "s", so the word passed in must form its plural that way; a count of 0
    // reads "0 items".
    return QStringLiteral("%1 %2%3").arg(count).arg(
        word, count == 1 ? QString() : QStringLiteral("s"));
}

PosItemSplitModel itemSplitModel(
    const ItemSplit &plan, const ItemSplitContext &context, int selected)
{
    const int paid = plan.paidGuests();
    const int guests = plan.guests();
    // Paid guests come first, so the first `paid` entries are theirs; mid() drops any beyond that.
    const QList<MinorUnits> amounts
        = plan.amounts(context.balancePennies, context.paidPennies.mid(0, paid));
    PosItemSplitModel model;
    model.amountLabel = paid == 0 ? QStringLiteral("To pay") : QStringLiteral("Still to pay");
    // Before anyone has paid, the guests' amounts are added up. Afterwards the list also covers
    // guests who are done, so the balance is shown instead.
    model.amountText
        = context.money(paid == 0 ? std::accumulate(amounts.cbegin(), amounts.cend(), MinorUnits(0))
                                  : context.balancePennies);
    model.subtitle
        = context.orderLabel + kDot + countOf(plan.units().size(), QStringLiteral("item"));
    for (int guest = 0; guest < guests; ++guest) {
        const MinorUnits amount = amounts.value(guest);
        const GuestBreakdown part = plan.breakdown(guest, amount, context.hasExtras);
        PosSplitGuest card;
        card.index = guest;
        card.paid = guest < paid;
        card.amountText = context.money(amount);
        card.status = guestStatus(plan, context, guest, part);
        if (!card.paid) {
            card.extras = guestExtras(context, part);
        }
        model.guests << card;
    }
    model.emptyNotice = emptyNotice(plan);
    const QList<SplitUnit> shared = plan.sharedUnits();
    if (!shared.isEmpty()) {
        // A rounded figure for this notice only: 1000 pennies among 3 guests is 333.33, shown as
        // £3.33. What each guest owes comes from amounts() above.
        model.sharedNotice = countOf(shared.size(), QStringLiteral("item"))
            + QStringLiteral(" not picked \u00b7 shared evenly, ")
            + context.money(std::llround(double(plan.sharedPennies()) / guests))
            + QStringLiteral(" each");
    }
    model.addedNotice = addedNotice(plan);
    for (const SplitUnit &unit : plan.units()) {
        PosSplitItem item;
        item.unitId = unit.key;
        item.name = unit.title;
        item.detail = unit.fullDetail();
        item.priceText = context.money(unit.pennies);
        // The check keeps an unpicked unit without an owner; value() alone would answer 0, which
        // is the first guest.
        if (plan.owners().contains(unit.key)) {
            item.owner = plan.owners().value(unit.key);
        }
        item.locked = plan.isLocked(unit.key);
        item.isNew = plan.added().contains(unit.key);
        model.items << item;
    }
    // At least one unpaid guest has to remain besides those who paid: with 2 of 3 paid, max(3,
    // kMinGuests) is not below 3, so no guest can go.
    model.canRemoveGuest = std::max(paid + 1, ItemSplit::kMinGuests) < guests;
    model.canAddGuest = guests < ItemSplit::kMaxGuests;
    // Reads "4 guests" before the first payment and "3 guests left" once one of the four has paid.
    model.payLabel = QStringLiteral("Take payment") + kDot
        + (paid == 0 ? countOf(guests, QStringLiteral("guest"))
                     : countOf(guests - paid, QStringLiteral("guest")) + QStringLiteral(" left"));
    model.payAmount = context.money(context.balancePennies);
    model.selected = selected;
    return model;
}

} // namespace pos_item_split_view
