/*
 * Gives the child this widget's whole area less a bottom inset. A change of the keyboard's
 * overlap, the surrounding inset, the size, the screen or the child leads to relayout(), which
 * works the inset out afresh instead of storing it. The overlap arrives in physical pixels and is
 * converted with this widget's own pixel ratio.
 */
#include "shared/components/keyboard/windows_touch_keyboard_insets.h"

#include "shared/components/keyboard/windows_touch_keyboard.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

WindowsTouchKeyboardInsets::WindowsTouchKeyboardInsets(
    WindowsTouchKeyboard &keyboard, QWidget *parent)
    : QWidget(parent)
    , m_keyboard(keyboard)
{
    setObjectName(QStringLiteral("touchKeyboardInsets"));
    connect(&keyboard, &WindowsTouchKeyboard::overlapChanged, this,
        &WindowsTouchKeyboardInsets::relayout);
}

void WindowsTouchKeyboardInsets::setChild(QWidget *child)
{
    m_child = child;
    if (child != nullptr) {
        // setParent() hides a widget, so the child has to be shown afterwards.
        child->setParent(this);
        child->show();
    }
    relayout();
}

void WindowsTouchKeyboardInsets::setSurroundingBottomInset(int inset)
{
    m_surrounding = std::max(0, inset);
    relayout();
}

int WindowsTouchKeyboardInsets::bottomInsetFor(
    int surrounding, double overlapPhysical, double devicePixelRatio)
{
    // A ratio of zero or less counts as 1. For example, 301 physical pixels at a ratio of 1.5 give
    // 200.67, rounded up to 201; a surrounding inset of 40 then loses to 201.
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    const double logical = std::isfinite(overlapPhysical) && overlapPhysical > 0.0
        ? std::ceil(overlapPhysical / ratio)
        : 0.0;
    return std::max(surrounding, static_cast<int>(logical));
}

int WindowsTouchKeyboardInsets::bottomInset() const
{
    return bottomInsetFor(m_surrounding, m_keyboard.overlap(), devicePixelRatioF());
}

void WindowsTouchKeyboardInsets::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool WindowsTouchKeyboardInsets::event(QEvent *event)
{
    // Moving to a screen of another pixel ratio changes the logical inset.
    if (event->type() == QEvent::ScreenChangeInternal) {
        relayout();
    }
    return QWidget::event(event);
}

void WindowsTouchKeyboardInsets::relayout()
{
    if (m_child == nullptr) {
        return;
    }
    // Capped at the widget's height: a keyboard taller than the widget leaves the child with
    // height 0, not a negative one.
    const int inset = std::min(bottomInset(), height());
    m_child->setGeometry(0, 0, width(), height() - inset);
}
