/*
 * Keeps the legs of a split payment adding up to what is owed, either evenly or by a plan of who
 * had what. Legs before m_currentSplitIndex are paid and stay as they were, while edits and refits
 * share out the rest from that index on. While m_itemSplit is set the plan decides the number of
 * legs, and the even split's steps up and down do nothing. For a paid leg, recordPaidLeg() has to
 * come before changeCurrentSplitIndex(), because it writes to the leg at the current index.
 */
#include "pages/payment/model/payment_controller.h"

#include "pages/payment/model/split_arithmetic.h"

#include <algorithm>
#include <numeric>

void PaymentController::toggleSplitPayment(MinorUnits total)
{
    // Tested only when turning the split on, so a running split can be turned off whatever the
    // total.
    if (!m_isSplit && split_payment::maxEvenLegs(total) < 2) {
        return; // a penny cannot be shared without a leg of nothing
    }
    // The total has to be set before increaseSplits(), which reads it to see how many legs are
    // possible.
    m_splitTotal = total;
    m_isSplit = !m_isSplit;
    if (m_isSplit) {
        // resetSplits() leaves the count at 1, so this step opens the split with two legs.
        increaseSplits();
    } else {
        resetSplits();
    }
}

void PaymentController::increaseSplits()
{
    if (!canIncreaseSplits()) {
        return;
    }
    ++m_splitCount;
    initializeSplits();
}

void PaymentController::decreaseSplits()
{
    if (m_itemSplit || m_splitCount <= 1) {
        return;
    }
    --m_splitCount;
    initializeSplits();
}

bool PaymentController::canIncreaseSplits() const
{
    return !m_itemSplit && m_splitCount < split_payment::maxEvenLegs(m_splitTotal);
}

void PaymentController::initializeSplits()
{
    m_splitCount = std::min(m_splitCount, split_payment::maxEvenLegs(m_splitTotal));
    m_legAmounts = split_payment::evenLegs(m_splitTotal, m_splitCount);
    adjustFinalSplit();
}

void PaymentController::adjustFinalSplit()
{
    if (!m_legAmounts.isEmpty()) {
        const MinorUnits sum
            = std::accumulate(m_legAmounts.cbegin(), m_legAmounts.cend(), MinorUnits(0));
        // The last leg takes up any difference: legs summing to 999 for a total of 1000 with 333
        // at the end make it 334.
        m_legAmounts.last() = m_splitTotal - sum + m_legAmounts.last();
    }
    Q_EMIT changed();
}

bool PaymentController::applySplitAmountFromText(QStringView text)
{
    const std::optional<MinorUnits> amount = money::parse(text.trimmed());
    if (!amount) {
        return false;
    }
    // True only says that the text was an amount; the change itself is ignored when the edited leg
    // is already paid.
    changeSplitAmountForPerson(*amount);
    return true;
}

void PaymentController::changeSplitAmountForPerson(MinorUnits amount)
{
    const int edited = m_editingIndex;
    if (edited < m_currentSplitIndex || edited >= m_splitCount) {
        return;
    }
    const MinorUnits rest = std::max<MinorUnits>(0, m_splitTotal - paidSplitTotal());
    const int others = m_splitCount - m_currentSplitIndex - 1;
    // The last open leg has nobody to pass a difference to, so it takes the whole rest whatever
    // was typed.
    const MinorUnits own = others == 0 ? rest : std::clamp<MinorUnits>(amount, 0, rest);
    // Equal weights spread the remainder evenly. With 3000 over three unpaid legs and one set to
    // 1200, the other two get 900 each.
    const QList<MinorUnits> shares
        = split_payment::fitLegsToBalance(QList<MinorUnits>(others, 1), rest - own);
    for (int i = m_currentSplitIndex, k = 0; i < m_splitCount; ++i) {
        // k moves on only for legs that were not edited, so the shares are handed out in order
        // around the edited one.
        setLeg(i, i == edited ? own : shares.value(k++));
    }
    // Editing a later leg changes the current one too, so the amount to take is read again.
    if (m_currentSplitIndex < m_legAmounts.size()) {
        m_amountCents = m_legAmounts.at(m_currentSplitIndex);
    }
    Q_EMIT changed();
}

void PaymentController::setLeg(int index, MinorUnits amount)
{
    if (index < 0) {
        return;
    }
    while (m_legAmounts.size() <= index) {
        m_legAmounts.append(0);
    }
    m_legAmounts[index] = amount;
    Q_EMIT changed();
}

MinorUnits PaymentController::paidSplitTotal() const
{
    // The index can stand past the last leg, and the cap keeps the sum inside the list.
    const int paid = std::min<int>(m_currentSplitIndex, int(m_legAmounts.size()));
    return std::accumulate(m_legAmounts.cbegin(), m_legAmounts.cbegin() + paid, MinorUnits(0));
}

void PaymentController::setAmount(MinorUnits amount)
{
    m_amountCents = amount;
    Q_EMIT changed();
}

void PaymentController::resetSplits()
{
    m_itemSplit.reset();
    m_isSplit = false;
    m_splitCount = 1;
    m_legAmounts.clear();
    m_splitTotal = 0;
    m_amountCents = 0;
    m_currentSplitIndex = 0;
    Q_EMIT changed();
}

void PaymentController::recordPaidLeg(MinorUnits amount)
{
    // Without this test setLeg() would add a leg to a payment that has none.
    if (m_currentSplitIndex < m_legAmounts.size()) {
        setLeg(m_currentSplitIndex, amount);
    }
}

void PaymentController::changeCurrentSplitIndex()
{
    ++m_currentSplitIndex;
    // After the last leg there is nothing at the index and the amount becomes 0.
    m_amountCents = currentLegOrZero();
    Q_EMIT changed();
}

void PaymentController::fitRemainingSplits(MinorUnits balance)
{
    if (!m_isSplit || m_currentSplitIndex >= m_legAmounts.size()) {
        return;
    }
    if (m_itemSplit) {
        // The plan's weights are used again here, with the legs before the current index taken as
        // paid.
        applyItemSplit(*m_itemSplit, balance);
        return;
    }
    // The open legs' present amounts serve as weights, so uneven legs keep their proportions:
    // 1200, 900 and 900 fitted to 1500 become 600, 450 and 450.
    const QList<MinorUnits> open = m_legAmounts.mid(m_currentSplitIndex);
    const QList<MinorUnits> fitted = split_payment::fitLegsToBalance(open, balance);
    for (int k = 0; k < fitted.size(); ++k) {
        m_legAmounts[m_currentSplitIndex + k] = fitted.at(k);
    }
    // The total follows the new balance, since later edits measure the rest against it.
    m_splitTotal
        = paidSplitTotal() + std::accumulate(fitted.cbegin(), fitted.cend(), MinorUnits(0));
    m_amountCents = currentLegOrZero();
    Q_EMIT changed();
}

MinorUnits PaymentController::currentLegOrZero() const
{
    return m_legAmounts.value(m_currentSplitIndex, 0);
}

void PaymentController::applyItemSplit(
    ItemSplit split, MinorUnits balance, std::optional<QList<MinorUnits>> paid)
{
    QList<MinorUnits> paidLegs;
    // A list passed in wins over the legs held here; with neither a list nor a running split,
    // nobody has paid.
    if (paid) {
        paidLegs = *paid;
    } else if (m_itemSplit || m_isSplit) {
        paidLegs
            = m_legAmounts.mid(0, std::min<qsizetype>(m_currentSplitIndex, m_legAmounts.size()));
    }
    const ItemSplit plan = split.withPaidGuests(int(paidLegs.size()));
    m_legAmounts = plan.amounts(balance, paidLegs);
    m_itemSplit = plan;
    m_isSplit = true;
    m_splitCount = plan.guests();
    // When all guests have paid, the index stands just past the last leg and the amount below is
    // left alone.
    m_currentSplitIndex = std::min<int>(int(paidLegs.size()), plan.guests());
    m_splitTotal = std::accumulate(m_legAmounts.cbegin(), m_legAmounts.cend(), MinorUnits(0));
    if (m_currentSplitIndex < m_legAmounts.size()) {
        m_amountCents = m_legAmounts.at(m_currentSplitIndex);
    }
    Q_EMIT changed();
}

void PaymentController::useEvenSplit()
{
    if (!m_itemSplit || m_currentSplitIndex > 0) {
        return;
    }
    m_itemSplit.reset();
    // The count and total left by the plan carry over, so a plan for four guests becomes four even
    // legs if the total allows that many.
    initializeSplits();
    m_amountCents = m_legAmounts.value(0, 0);
    Q_EMIT changed();
}
