#pragma once

#include "pages/payment/model/pos_item_split_model.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

// Prints one bill per guest for the plan; answers with the text to show when it did not work.
using GuestBillPrint = std::function<QCoro::Task<std::optional<QString>>(ItemSplit)>;

// The item split dialog's state: the plan being edited, the guest picking items and the bill
// print. The payment dialog sees the plan only when Take payment hands it back.
class PosItemSplitDialogState : public QObject
{
    Q_OBJECT
public:
    PosItemSplitDialogState(
        ItemSplit plan, ItemSplitContext context, GuestBillPrint print, QObject *parent = nullptr);

    const ItemSplit &plan() const { return m_plan; }
    int selected() const { return m_selected; }
    PosItemSplitModel model() const;

    // Gives the unit to the guest picking, or takes it back.
    void tapItem(const QString &key);
    // Paid guests cannot be picked.
    void selectGuest(int index);
    // The new guest picks next.
    void addGuest();
    void removeGuest();
    // One print at a time; the message says how it went.
    QCoro::Task<void> print();

Q_SIGNALS:
    void changed();

private:
    void clampSelection();

    ItemSplit m_plan;
    ItemSplitContext m_context;
    GuestBillPrint m_print;
    int m_selected = 0;
    bool m_printing = false;
    std::optional<QString> m_printMessage;
    bool m_printFailed = false;
};
