#pragma once

#include "pages/payment/model/pos_payment_model.h"

#include <QColor>
#include <QWidget>

#include <functional>

// The colour of a guest's dot, by guest index (the palette repeats).
QColor guestPalette(int index);

// The split panel on the payment screen: the even-split stepper ("Fewer splits", "More
// splits") and one row per leg with its amount and state ("Paid · cash", "Paying now", "Next");
// a leg not paid yet has an "Edit amount" button. Without a split it shows the stepper at one leg.
class PosSplitPanelView : public QWidget
{
    Q_OBJECT
public:
    PosSplitPanelView(PosSplitPanelModel model, std::function<void()> onMore,
        std::function<void()> onFewer, std::function<void(int index)> onEditLeg = {},
        QWidget *parent = nullptr);
};
