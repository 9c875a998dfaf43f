#pragma once

#include "pages/payment/model/pos_payment_model.h"

#include <QWidget>

#include <functional>

// What the split panel's controls raise.
struct PosSplitPanelActions
{
    std::function<void()> onMore;
    std::function<void()> onFewer;
    std::function<void(int index)> onEditLeg;
    // True: split by item; false: evenly.
    std::function<void(bool byItem)> onSplitMode;
    std::function<void()> onChangeItems;
};

// The split panel on the payment screen: when the order can be split by item, the "Evenly" /
// "By item" switch; the even-split stepper ("Fewer splits", "More splits"), or "Change items"
// during a split by item; one row per leg with its amount and state ("Paid · cash", "Paying
// now", "Next") - a guest's row during a split by item, else a leg with "Edit amount" while it
// is not paid - and what the paying guest pays for. Without a split the stepper shows one leg.
class PosSplitPanelView : public QWidget
{
    Q_OBJECT
public:
    PosSplitPanelView(
        PosSplitPanelModel model, PosSplitPanelActions actions, QWidget *parent = nullptr);
};
