#pragma once

#include "theme/pos_colors.h"

#include <QWidget>

class QVariantAnimation;

// The kit's busy mark: an arc turning once every 900 ms, in a square of the given side. It turns
// only while it is on screen.
class PosSpinner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTurnMs = 900;

    explicit PosSpinner(qreal size, QWidget *parent = nullptr, QColor colour = PosColors::primary);

    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal m_size;
    QColor m_colour;
    QVariantAnimation *m_turn;
};
