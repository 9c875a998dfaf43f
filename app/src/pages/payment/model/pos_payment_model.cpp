/*
 * Builds the payment screen's view model from the payment state, the methods and notes on offer
 * and the chosen reader. buildPosPayment() asks the controller for the split and its current leg,
 * settles the amount due for that leg, and then words the labels, notes, leg rows, status and
 * confirm button around it. The smaller functions sort, label and colour single pieces for it. The
 * state is only read and nothing is kept, so a change in the state shows after the next build.
 */
#include "pages/payment/model/pos_payment_model.h"

#include "pages/payment/model/payment_controller.h"
#include "pages/payment/model/pos_item_split_model.h"
#include "pages/payment/model/split_arithmetic.h"

#include <algorithm>
#include <cmath>

// A leg not reached yet returns early, so no method word is added to "Next"; the others can read
// "Paid · cash".
QString PosSplitLeg::stateText() const
{
    QString text;
    switch (state) {
    case PosSplitLegState::paid:
        text = QStringLiteral("Paid");
        break;
    case PosSplitLegState::current:
        text = QStringLiteral("Paying now");
        break;
    case PosSplitLegState::next:
        return QStringLiteral("Next");
    }
    if (methodWord && !methodWord->isEmpty()) {
        text += QStringLiteral(" \u00b7 ") + *methodWord;
    }
    return text;
}

namespace payment_view_model {
namespace {

// Type and name are searched as one text, so a match in either counts, and the space keeps the two
// from forming a word across the join. Callers must search for lower-case words.
QString methodKey(const PaymentMethodDto &method)
{
    return (method.paymentType + QLatin1Char(' ') + method.paymentName).toLower();
}

// The first match wins, so the order of the tests matters: a method with "cash" in its type or
// name comes first whatever else it says. Methods that match nothing get 2, which puts them
// between "stripe" and "later".
int rank(const PaymentMethodDto &method)
{
    const QString key = methodKey(method);
    if (key.contains(QLatin1String("cash"))) {
        return 0;
    }
    if (key.contains(QLatin1String("stripe"))) {
        return 1;
    }
    if (key.contains(QLatin1String("later"))) {
        return 3;
    }
    return 2;
}

PosPaymentMethod card(const PaymentMethodDto &method, const ReaderSubtitle &reader)
{
    PosPaymentMethod card;
    // Has to stay the same text form as selectedMethodId in buildPosPayment(), or the chosen card
    // could not be matched.
    card.id = QString::number(method.id);
    card.icon = methodIcon(method);
    // Decided by the kind and not by the name: a reader's card has a fixed label and takes its
    // subtitle and tone from the reader.
    if (method.kind == TenderKind::cardReader) {
        card.label = QStringLiteral("Card reader");
        card.subtitle = reader.text;
        card.tone = reader.tone;
    } else {
        // A method the server sent without a name still gets a card staff can tell apart.
        card.label = method.paymentName.trimmed().isEmpty()
            ? QStringLiteral("Method %1").arg(method.id)
            : method.paymentName;
        if (method.kind == TenderKind::cardRecorded) {
            card.subtitle = QStringLiteral("record only");
        }
    }
    return card;
}

} // namespace

QList<PaymentMethodDto> sortedMethods(const QList<PaymentMethodDto> &methods)
{
    QList<PaymentMethodDto> sorted = methods;
    // A stable sort, so methods of equal rank keep the order they came in.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const PaymentMethodDto &a, const PaymentMethodDto &b) { return rank(a) < rank(b); });
    return sorted;
}

PosPaymentIcon methodIcon(const PaymentMethodDto &method)
{
    const QString key = methodKey(method);
    if (key.contains(QLatin1String("cash"))) {
        return PosPaymentIcon::cash;
    }
    // Unlike rank(), this also looks for "card": a method with only that word gets the card icon
    // but still sorts among the others at 2.
    if (key.contains(QLatin1String("card")) || key.contains(QLatin1String("stripe"))) {
        return PosPaymentIcon::card;
    }
    if (key.contains(QLatin1String("later"))) {
        return PosPaymentIcon::payLater;
    }
    return PosPaymentIcon::wallet;
}

bool isCardMethod(const PaymentMethodDto &method)
{
    return method.isCard();
}

bool isPayLater(const std::optional<PaymentMethodDto> &method)
{
    // Goes by the kind, while rank() and methodIcon() go by words. A method that merely has
    // "later" in its name gets the icon and the last place, but is not treated as pay later.
    return method && method->kind == TenderKind::payLater;
}

PosStatusTone toneFor(StatusColour colour)
{
    switch (colour) {
    case StatusColour::red:
        return PosStatusTone::negative;
    case StatusColour::orange:
        return PosStatusTone::attention;
    case StatusColour::blue:
        return PosStatusTone::info;
    case StatusColour::green:
    case StatusColour::approvalGreen:
        return PosStatusTone::positive;
    case StatusColour::grey:
        break;
    }
    return PosStatusTone::neutral;
}

QString percent(double value)
{
    // 10.0 reads "10" and 7.5 reads "7.5".
    if (value == std::round(value)) {
        return QString::number(static_cast<qint64>(value));
    }
    return QString::number(value, 'f', 1);
}

namespace {

// Own items by line ("Burger ×2"), the shared part named by its lines, charges or reductions.
PosGuestBreakdown guestBreakdown(const PaymentState &state, const ItemSplit &plan, int guest,
    const std::function<QString(MinorUnits)> &money)
{
    // at() needs a valid index, so the caller checks the guest against the size of legAmounts()
    // first.
    const MinorUnits amount = state.paymentController().legAmounts().at(guest);
    // When the units do not add up to the order's total, the difference is charges or reductions
    // that breakdown() has to account for.
    const bool hasExtras = plan.itemPennies() != split_payment::round2(state.updatedOrder().total);
    const GuestBreakdown part = plan.breakdown(guest, amount, hasExtras);
    const auto label = [](const UnitGroup &group) {
        return group.count == 1 ? group.first.title
                                : group.first.title + QStringLiteral(" \u00d7%1").arg(group.count);
    };
    PosGuestBreakdown card;
    card.guestIndex = guest;
    for (const UnitGroup &group : item_split::groupByLine(part.units)) {
        card.lines.append({ label(group), money(group.pennies) });
    }
    // The label names all the shared lines, but the amount beside it is this guest's share alone.
    if (part.sharePennies != 0) {
        QStringList shared;
        for (const UnitGroup &group : item_split::groupByLine(plan.sharedUnits())) {
            shared << label(group);
        }
        card.extras.append({ QStringLiteral("Shared: ") + shared.join(QStringLiteral(", ")),
            money(part.sharePennies) });
    }
    const auto [charges, reduction] = state.extrasLabels();
    if (part.extrasPennies > 0) {
        card.extras.append({ item_split::capitalised(charges), money(part.extrasPennies) });
    } else if (part.extrasPennies < 0) {
        // The amount is negated because the minus is already written in front: extras of -300 read
        // "−£3.00".
        card.extras.append({ item_split::capitalised(reduction),
            QStringLiteral("\u2212") + money(-part.extrasPennies) });
    }
    card.totalText = money(amount);
    return card;
}

} // namespace

ReaderSubtitle readerSubtitleFor(const std::optional<CardReaderSelection> &choice, bool vivaActive)
{
    ReaderSubtitle subtitle;
    // A Viva reader counts only while Viva is active; otherwise the result is the same as with no
    // reader chosen.
    if (!choice || (choice->isViva() && !vivaActive)) {
        return subtitle;
    }
    if (choice->isServerDriven()) {
        const QString fallback
            = choice->isViva() ? QStringLiteral("Viva terminal") : QStringLiteral("WisePOS E");
        const QString label = choice->readerLabel.value_or(QString());
        // An empty label is treated like a missing one, so the card does not lose its subtitle.
        subtitle.text = label.isEmpty() ? fallback : label;
        subtitle.tone = PosStatusTone::positive;
        return subtitle;
    }
    subtitle.text = QStringLiteral("On-device reader");
    return subtitle;
}

PosPaymentModel buildPosPayment(const PaymentState &state, const PaymentInfoData &info,
    const QString &currencySymbol, const ReaderSubtitle &reader)
{
    const auto money
        = [&currencySymbol](MinorUnits minor) { return money::format(currencySymbol, minor); };
    const PaymentController &controller = state.paymentController();
    const Order &order = state.updatedOrder();
    const std::optional<PaymentMethodDto> &selected = state.selectedMethod();
    const MinorUnits balance = state.amountDue();
    const int leg = controller.currentSplitIndex();
    const int legs = controller.splitCount();
    const bool split = controller.isSplit();
    // The sum the rest of the model works with. A balance of 3000 split into legs of 1000 gives
    // 1000; without a split it is the full 3000. If the list has no entry for this leg, value()
    // falls back to the balance.
    const MinorUnits due = legs < 2 ? balance : controller.legAmounts().value(leg, balance);
    const MinorUnits keyed = controller.amountCents();
    const bool payLater = isPayLater(selected);
    const bool cardMethod = selected && isCardMethod(*selected);
    const bool under = state.isUnderPayment();

    PosPaymentModel m;
    m.dueText = money(balance);
    // An id below 1 is not passed on, and the model's orderId stays at its default.
    if (order.orderId >= 1) {
        m.orderId = order.orderId;
    }
    m.currentLeg = leg;
    m.splitCount = legs;
    if (split) {
        m.legAmountText = money(due);
    }
    for (const PaymentMethodDto &method : sortedMethods(info.paymentMethods)) {
        m.methods << card(method, reader);
    }
    m.selectedMethodId = selected ? QString::number(selected->id) : QString();
    // Pay later is tested first, so it wins over the card label; no method chosen yet reads as
    // cash.
    m.amountLabel = payLater ? QStringLiteral("Nothing taken now")
        : cardMethod         ? QStringLiteral("Card amount")
                             : QStringLiteral("Cash tendered");
    m.amountText = money(keyed);

    const std::optional<ItemSplit> &plan = controller.itemSplit();
    if (split && plan) {
        m.guestIndex = leg;
    }
    if (split) {
        // A balance of 3000 and a leg of 1000 read "This split £10.00 · remaining after £20.00".
        // max() keeps the remainder from going below zero when the leg is larger than the balance.
        m.balanceNote
            = QStringLiteral("%1 %2 \u00b7 remaining after %3")
                  .arg(plan ? pos_payment_model::guestName(leg) : QStringLiteral("This split"),
                      money(due), money(std::max<MinorUnits>(0, balance - due)));
    } else if (money::fromDecimal(order.total) > balance) {
        m.balanceNote = QStringLiteral("Balance ") + money(balance);
    }
    // Change and shortfall are shown for neither cards nor pay later. With 1200 due and 500 keyed
    // the text is "£7.00 short"; with nothing keyed there is no shortfall text.
    if (!cardMethod && !payLater) {
        if (const MinorUnits change = cash_tender::changeFor(keyed, due); change > 0) {
            m.changeText = QStringLiteral("Change due ") + money(change);
        } else if (keyed > 0 && keyed < due) {
            m.shortText = money(due - keyed) + QStringLiteral(" short");
        }
    }
    // At most four notes are offered; mid() copes with a shorter list.
    for (const NoteValue &note : info.noteValues.mid(0, 4)) {
        m.quickAmounts << PosQuickAmount { currencySymbol + QString::number(note.value) };
    }
    m.exactText = money(due);
    m.exactMinor = due;
    m.payLater = payLater;
    m.splitActive = split;

    // An order that is not split counts as one leg and gets no rows.
    m.split.count = split ? legs : 1;
    if (split) {
        // Legs are paid in order, so the index alone tells the state: those before the current leg
        // are paid, and those after it keep the row's default state.
        for (int i = 0; i < legs; ++i) {
            PosSplitLeg row;
            row.amountText = money(controller.legAmounts().value(i, 0));
            if (i < leg) {
                row.state = PosSplitLegState::paid;
                // Without a recorded method the word stays unset and the row reads just "Paid".
                if (state.paidMethods().contains(i)) {
                    row.methodWord = state.paidMethods().value(i);
                }
            } else if (i == leg) {
                row.state = PosSplitLegState::current;
                row.methodWord = PaymentState::methodWord(selected);
            }
            if (plan) {
                row.guestIndex = i;
            }
            m.split.legs << row;
        }
    }
    // The split can be changed only while the first leg is still open; the same leg == 0 test
    // guards adding legs and switching the mode.
    m.split.canDecrease = split && leg == 0;
    // No even split has more legs than the balance has pennies.
    m.split.canIncrease = leg == 0
        && (split ? controller.splitCount() < split_payment::maxEvenLegs(controller.splitTotal())
                  : split_payment::maxEvenLegs(balance) >= 2);
    m.split.modeSwitchEnabled = leg == 0 && !state.processing();
    m.split.canSplitByItem = state.canSplitByItem();
    m.split.byItem = plan.has_value();
    // The size check is what makes the at() call in guestBreakdown() valid.
    if (split && plan && leg < controller.legAmounts().size()) {
        m.split.breakdown = guestBreakdown(state, *plan, leg, money);
    }

    if (!state.statusText().isEmpty()) {
        PosPaymentStatus status;
        status.message = state.statusText();
        status.tone = toneFor(state.statusColour());
        status.busy = state.statusBusy();
        // The title appears when the message concerns the reader: a reader method is chosen, or
        // there is something to cancel, retry or wait for.
        if ((selected && selected->kind == TenderKind::cardReader) || state.canCancel()
            || state.canRetry() || state.statusBusy()) {
            status.title = QStringLiteral("Card reader");
        }
        m.status = status;
    }
    m.canCancel = state.canCancel();
    m.canRetry = state.canRetry();
    m.readerBusy = state.readerBusy();

    // 0.005 is half a penny, so a tiny leftover in the decimal total does not raise a discount
    // line.
    if (order.discounts && !order.discounts->isEmpty() && order.discountTotal > 0.005) {
        const QList<Discount> &discounts = *order.discounts;
        // A percentage is named only when it is the sole discount, as in "Discount 10% applied";
        // with several, one figure would not describe the total.
        const bool onePercentage = discounts.size() == 1
            && discounts.first().pricingType == QLatin1String("percentage_off")
            && discounts.first().pricingValue;
        m.discountLabel = onePercentage
            ? QStringLiteral("Discount %1% applied").arg(percent(*discounts.first().pricingValue))
            : QStringLiteral("Discount applied");
        m.discountText = QStringLiteral("\u2212") + money(money::fromDecimal(order.discountTotal));
    }

    // Nothing is taken from a balance of nothing (a reduction larger than the order), and
    // nothing while a reader session is starting or waiting for the card.
    const bool nothingDue = balance <= 0 && !payLater;
    const bool blocked = under || nothingDue || state.processing() || state.completed()
        || state.readerSucceeded() || state.readerSessionActive();
    m.canConfirm = !blocked;
    // The order decides what staff read when several conditions hold: processing hides the rest,
    // and a completed payment does not turn into "Nothing to pay" when its balance reaches zero.
    // An active reader session disables the button but has no label of its own here.
    if (state.processing()) {
        m.primaryLabel = QStringLiteral("Processing\u2026");
    } else if (nothingDue && !state.completed()) {
        m.primaryLabel = QStringLiteral("Nothing to pay");
    } else if (under) {
        m.primaryLabel = QStringLiteral("Enter %1 or more").arg(money(due));
    } else {
        // A method without a name reads "Confirm", not "Confirm " with nothing after it.
        m.primaryLabel
            = (QStringLiteral("Confirm ") + PaymentState::methodWord(selected)).trimmed();
        // The leg index starts at 0, so the first of three reads "split 1 of 3".
        if (split) {
            m.primaryLabel += QStringLiteral(" \u00b7 split %1 of %2").arg(leg + 1).arg(legs);
        }
    }
    // Left out when too little is keyed, as the label already names the sum, and for pay later,
    // which takes nothing now.
    if (!under && !payLater) {
        m.primaryAmount = money(due);
    }
    m.processing = state.processing();
    // A cancel under way blocks closing; an unconfirmed one closes with a manager's PIN.
    m.canClose = !state.readerCancelling() || state.readerOutcomeUnknown();
    return m;
}

} // namespace payment_view_model
