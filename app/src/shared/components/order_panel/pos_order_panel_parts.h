#pragma once

#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/settings/pos_dashed_box.h"
#include "shared/components/order_panel/model/pos_order_view_models.h"
#include "theme/pos_text.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

class PosQtyBadge;
class QPainter;
class QVBoxLayout;

namespace pos_order_panel_view {

// An empty chip's outline is the kit's dashed outline.
using DashedBorderPainter = PosDashedOutline;

} // namespace pos_order_panel_view

// A context or customer chip: icon, label, optional chevron; dashed when empty.
class PosOrderChipView : public PosPressable
{
    Q_OBJECT
public:
    PosOrderChipView(const PosContextChip &chip, bool dense, QWidget *parent);
    const QString &label() const { return m_label; }
    bool isEmptyLook() const { return m_empty; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    std::optional<PosIcon> m_icon;
    bool m_empty;
    bool m_chevron;
    bool m_dense;
};

// The large pay button of the editable panel: state text on the left, amount on the right.
class PosPayButton : public PosPressable
{
    Q_OBJECT
public:
    PosPayButton(PosPayState state, const QString &amount, bool dense, QWidget *parent);
    static QString stateText(PosPayState state);
    PosPayState state() const { return m_state; }
    QSize sizeHint() const override;
    // Whether the amount fits its room at the button's width, in the size it is drawn at.
    bool amountShownWhole() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Parts
    {
        PosTextStyle heading;
        PosTextStyle amount;
        QRectF labelBox;
        QRectF amountBox;
    };
    Parts layOut() const;

    PosPayState m_state;
    QString m_amount;
    int m_height;
};

// What a line reports back, with its key.
struct PosOrderLineActions
{
    std::function<void(const QString &)> onIncrement;
    std::function<void(const QString &)> onDecrement;
    std::function<void(const QString &)> onEditOptions;
    std::function<void(const QString &)> onItemNote;
    std::function<void(const QString &)> onRemove;
};

// One line of the list. Only an editable panel's lines react to taps; an expanded line shows its
// inline actions on a pale green ground.
class PosOrderLineView : public PosPressable
{
    Q_OBJECT
public:
    PosOrderLineView(const PosOrderLine &line, bool editable, bool dense,
        const PosOrderLineActions &actions, QWidget *parent);

    const QString &key() const { return m_line.key; }
    // What the line shows; a line with other content is a new view.
    const PosOrderLine &line() const { return m_line; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The options as rich text: " · " between them, a removed one struck through without price.
    static QString optionsText(const QList<PosOrderOption> &options);
    // "2 × Margherita, £19.00"
    static QString announcement(const PosOrderLine &line);

    bool canPress() const override { return m_editable && isEnabled(); }
    QAccessible::Role posAccessibleRole() const override;
    void posAccessibleState(QAccessible::State &state) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosOrderLine m_line;
    bool m_editable;
    bool m_expanded = false;
    PosQtyBadge *m_badge;
    QWidget *m_actions;
};

// The editable panel's order-note row: "Order note: <note>" and "Edit".
class PosOrderNoteRow : public PosPressable
{
    Q_OBJECT
public:
    PosOrderNoteRow(const QString &note, bool pressable, QWidget *parent);
    QAccessible::Role posAccessibleRole() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_note;
    bool m_pressable;
};
