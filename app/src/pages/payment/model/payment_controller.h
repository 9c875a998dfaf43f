#pragma once

#include "pages/payment/model/item_split.h"
#include "utils/money.h"

#include <QList>
#include <QObject>
#include <QStringView>

#include <optional>

// The split state of the payment dialog: one controller for the whole process, kept in the
// controller registry and reset each time the dialog opens. Amounts are whole minor units; the
// legs below currentSplitIndex are paid and never changed here. Every change is announced once
// on changed() so that the views reading it rebuild.
class PaymentController : public QObject
{
    Q_OBJECT

public:
    PaymentController() = default;

    bool isSplit() const { return m_isSplit; }
    // The leg being paid; also the number of legs already paid.
    int currentSplitIndex() const { return m_currentSplitIndex; }
    int splitCount() const { return m_splitCount; }
    // The amount the legs share.
    MinorUnits splitTotal() const { return m_splitTotal; }
    // The amount on the payment keypad.
    MinorUnits amountCents() const { return m_amountCents; }
    const QList<MinorUnits> &legAmounts() const { return m_legAmounts; }
    // The leg whose amount the view is about to change; -1 until it sets one.
    int editingIndex() const { return m_editingIndex; }
    void setEditingIndex(int index) { m_editingIndex = index; }

    // The split-by-item plan in force, if any.
    const std::optional<ItemSplit> &itemSplit() const { return m_itemSplit; }
    bool splitByItem() const { return m_itemSplit.has_value(); }
    // Enters (or refits) a split by item: one leg per guest, the paid legs first (the given ones,
    // else those already paid here), the balance over the unpaid guests by their items.
    void applyItemSplit(
        ItemSplit split, MinorUnits balance, std::optional<QList<MinorUnits>> paid = std::nullopt);
    // Back to an even split of the same legs and total, while no leg is paid.
    void useEvenSplit();

    // Even split (nothing changes while an item split is in force). No even split has more legs
    // than the total has minor units, so no leg is ever nothing: a split of one unit is refused
    // and a leg is added only while the total still covers one more unit each.
    // Takes the total to split and turns split mode on (two legs) or off (a reset).
    void toggleSplitPayment(MinorUnits total);
    bool canIncreaseSplits() const;
    void increaseSplits();
    // Not below one leg.
    void decreaseSplits();
    // splitCount even legs of splitTotal (no more than it has units), the last legs taking the
    // units left over.
    void initializeSplits();
    // The last leg becomes whatever makes the legs add up to splitTotal.
    void adjustFinalSplit();

    // Changing one leg (the one at editingIndex).
    // False, and nothing changed, when the text is not a decimal number.
    bool applySplitAmountFromText(QStringView text);
    // The edited leg gets the amount (within what is still unpaid), the other unpaid legs share
    // the rest evenly; the only unpaid leg always takes the whole rest.
    void changeSplitAmountForPerson(MinorUnits amount);
    void setLeg(int index, MinorUnits amount);

    // The sum of the paid legs.
    MinorUnits paidSplitTotal() const;
    bool isSplitPaid(int index) const { return index < m_currentSplitIndex; }
    void setAmount(MinorUnits amount);
    // Unsplit: one leg count, no legs, nothing keyed, index 0 (editingIndex is kept).
    void resetSplits();

    // Settling legs.
    // Writes the amount the server took into the current leg; nothing without a current leg.
    void recordPaidLeg(MinorUnits amount);
    // Moves to the next leg and puts it on the keypad; callers call it only when one follows.
    void changeCurrentSplitIndex();
    // Refits the unpaid legs (in proportion to their amounts, or to the guests' items in a split
    // by item) to the server's balance, so the legs add up to what is still owed; the current leg
    // goes on the keypad.
    void fitRemainingSplits(MinorUnits balance);

Q_SIGNALS:
    void changed();

private:
    MinorUnits currentLegOrZero() const;

    bool m_isSplit = false;
    int m_currentSplitIndex = 0;
    int m_splitCount = 1;
    MinorUnits m_splitTotal = 0;
    MinorUnits m_amountCents = 0;
    QList<MinorUnits> m_legAmounts;
    int m_editingIndex = -1;
    std::optional<ItemSplit> m_itemSplit;
};
