#pragma once

#include "shared/components/design/pos_accessible.h"

#include <QPointF>
#include <QWidget>

class QPainterPath;
class QVariantAnimation;

// The pressable surface every kit control shares: a tap (press and release inside) or Space/Enter
// emits clicked() only while the control can be pressed; the touch ripple and the pressed
// highlight are painted by the subclass through paintPressFeedback().
class PosPressable : public QWidget, public PosAccessibleInfo
{
    Q_OBJECT
public:
    explicit PosPressable(QWidget *parent = nullptr);

    // False while disabled; subclasses add their own conditions (a loading button).
    virtual bool canPress() const { return isEnabled(); }
    // Runs the press as a tap would; nothing when the control cannot be pressed.
    void press();

    QAccessible::Role posAccessibleRole() const override { return QAccessible::Button; }
    void posAccessibleState(QAccessible::State &state) const override;
    bool posAccessiblePress() override;

signals:
    void clicked();

protected:
    // Highlight (0.06) while held and the spreading splash (0.08) in the colour, clipped to shape.
    void paintPressFeedback(
        QPainter &painter, const QPainterPath &shape, const QColor &colour) const;
    bool isHeld() const { return m_held; }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void release();

    bool m_held = false;
    QPointF m_splashCentre;
    QVariantAnimation *m_splash;
    QVariantAnimation *m_fade;
};
