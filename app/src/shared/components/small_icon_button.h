#pragma once

#include "shared/components/design/pos_pressable.h"

// The small grey icon button of the customer list: a square of 40 × k with the kit's "open"
// glyph at 24 × k, k being the layout scale of the window it sits in.
class SmallIconButton : public PosPressable
{
    Q_OBJECT
public:
    explicit SmallIconButton(QWidget *parent = nullptr);

    // The window's layout scale (utils::getCoefficient of its height).
    qreal scale() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshSize();

    QWidget *m_watchedWindow = nullptr;
};
