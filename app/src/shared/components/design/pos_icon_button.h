#pragma once

#include "shared/components/design/pos_pressable.h"
#include "theme/pos_icons.h"

#include <optional>

class PosColorTransition;

// The square icon button. Disabled (the kit's "no press action") it shows a grey icon and emits
// nothing. Its label is its tooltip and what assistive technology announces.
class PosIconButton : public PosPressable
{
    Q_OBJECT
public:
    explicit PosIconButton(PosIcon icon, const QString &label, qreal side = 40, qreal iconSize = 20,
        QWidget *parent = nullptr);

    void setIcon(PosIcon icon);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setSide(qreal side);
    qreal side() const { return m_side; }
    void setIconSize(qreal size);
    void setIconColor(std::optional<QColor> colour);
    void setBordered(bool bordered);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setDotColor(std::optional<QColor> colour);

    // Resolved look.
    qreal radius() const { return m_side >= 40 ? 10 : 8; }
    QColor iconColor() const;
    QColor fillColor() const;
    // The status dot with its white ring; its top and right edges are 0.16 × side from the
    // button's top and right.
    QRectF dotRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void refreshLook();

    PosIcon m_icon;
    QString m_label;
    qreal m_side;
    qreal m_iconSize;
    std::optional<QColor> m_iconColor;
    bool m_bordered = false;
    bool m_selected = false;
    std::optional<QColor> m_dotColor;
    PosColorTransition *m_colors;
};
