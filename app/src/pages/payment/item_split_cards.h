#pragma once

#include "pages/payment/model/pos_item_split_model.h"
#include "shared/components/design/pos_pressable.h"

#include <QColor>
#include <QWidget>

#include <functional>

// A guest's pair of colours: the strong one (chips, avatars, borders) and its light fill.
struct GuestColors
{
    QColor strong;
    QColor light;
};
// By guest index; the six pairs repeat.
GuestColors guestColors(int index);

// A rounded card that is tapped as a whole: its fill and border are painted, its texts are
// child labels. Without a tap action it is disabled and not announced as a button.
class SplitCardBase : public PosPressable
{
    Q_OBJECT
public:
    explicit SplitCardBase(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void setLook(QColor fill, QColor border, qreal borderWidth);
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QColor m_border;
    qreal m_borderWidth = 1;
};

// One unit: its name over its detail (or "Paid by Guest 2" once locked), "NEW", its price and
// a trailing mark: a lock, the "Shared" pill or the owner's numbered dot.
class ItemCard final : public SplitCardBase
{
    Q_OBJECT
public:
    ItemCard(const PosSplitItem &item, int selectedGuest, std::function<void()> onTap,
        QWidget *parent = nullptr);
};

// One guest: a numbered dot (a tick once paid), the name, status and extras, and the amount.
class GuestCard final : public SplitCardBase
{
    Q_OBJECT
public:
    GuestCard(const PosSplitGuest &guest, bool selected, std::function<void()> onTap,
        QWidget *parent = nullptr);
};

// "−", the guest count and "+"; a button without its action is disabled.
class GuestStepper final : public QWidget
{
    Q_OBJECT
public:
    GuestStepper(int count, std::function<void()> onMinus, std::function<void()> onPlus,
        QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
