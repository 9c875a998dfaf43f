#pragma once

#include "pages/payment/model/item_split.h"
#include "utils/money.h"

#include <QList>
#include <QString>

#include <optional>

// What the item split dialog and the guest bills need of the payment dialog.
struct ItemSplitContext
{
    QString symbol = money::kDefaultSymbol;
    QString orderLabel; // "Order #1042 · Table 5"
    MinorUnits balancePennies = 0;
    QList<MinorUnits> paidPennies; // one per paid guest
    QList<std::optional<QString>> paidMethods;
    bool hasExtras = false; // the order's total is not the sum of its units
    QString chargesLabel = QStringLiteral("charges");
    QString reductionLabel = QStringLiteral("paid earlier");

    // The symbol and the amount without its sign: "£1.25" for -125.
    QString money(MinorUnits amount) const;
};

// One unit's card.
struct PosSplitItem
{
    QString unitId;
    QString name;
    std::optional<QString> detail;
    QString priceText;
    std::optional<int> owner; // none: shared
    bool locked = false; // its owner has paid
    bool isNew = false; // added to the order since the split

    bool operator==(const PosSplitItem &) const = default;
};

// One guest's card.
struct PosSplitGuest
{
    int index = 0;
    QString amountText;
    QString status; // "Paid · cash", "2 items · £12.00", "Nothing picked yet"
    std::optional<QString> extras; // "+ £2.50 shared · + £1.25 delivery"
    bool paid = false;

    bool operator==(const PosSplitGuest &) const = default;
};

struct PosItemSplitModel
{
    QString subtitle;
    QString amountLabel;
    QString amountText;
    QList<PosSplitItem> items;
    QList<PosSplitGuest> guests;
    int selected = 0;
    bool canRemoveGuest = false;
    bool canAddGuest = true;
    std::optional<QString> sharedNotice;
    std::optional<QString> emptyNotice;
    std::optional<QString> addedNotice;
    QString payLabel;
    QString payAmount;
    bool canPrint = true;
    bool printing = false;
    std::optional<QString> printMessage;
    bool printFailed = false;

    PosItemSplitModel withPrint(bool failed, std::optional<QString> message, bool busy) const;
};

namespace pos_payment_model {
// "Guest 1" for index 0.
QString guestName(int index);
} // namespace pos_payment_model

namespace pos_item_split_view {
// The dialog's model for the plan being edited and the guest picking items.
PosItemSplitModel itemSplitModel(
    const ItemSplit &plan, const ItemSplitContext &context, int selected);
// "1 item", "3 items"; "1 guest", "4 guests".
QString countOf(qsizetype count, const QString &word);
} // namespace pos_item_split_view
