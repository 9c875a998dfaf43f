/*
 * Paints a square button with a chevron whose measures follow the height of its window. When
 * shown, it installs itself as an event filter on that window, and each resize there leads to
 * refreshSize(), which fixes the new size and repaints. paintEvent reads the scale afresh, so
 * size, corners and glyph stay in proportion.
 */
#include "shared/components/small_icon_button.h"

#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "utils/utils.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kSide = 40;
constexpr qreal kRadius = 4;
constexpr qreal kGlyph = 24;
const QColor kFill = QColor::fromRgba(0xFFF0F0F0);
} // namespace

SmallIconButton::SmallIconButton(QWidget *parent)
    : PosPressable(parent)
{
    refreshSize();
}

qreal SmallIconButton::scale() const
{
    return utils::getCoefficient(window()->height());
}

QSize SmallIconButton::sizeHint() const
{
    // Rounded to whole pixels: a scale of 0.83 gives 33.2 and so 33, a scale of 1.25 gives 50.
    const int s = static_cast<int>(std::lround(kSide * scale()));
    return QSize(s, s);
}

void SmallIconButton::refreshSize()
{
    setFixedSize(sizeHint());
    update();
}

void SmallIconButton::showEvent(QShowEvent *event)
{
    // The scale follows the window's height, so watch the window this button ended up in.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow != nullptr) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window();
        // A button without a parent is its own window and needs no filter on itself.
        if (m_watchedWindow != this) {
            m_watchedWindow->installEventFilter(this);
        }
    }
    refreshSize();
    PosPressable::showEvent(event);
}

bool SmallIconButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        refreshSize();
    }
    // The event is passed on, not consumed, so the window still handles its own resize.
    return PosPressable::eventFilter(watched, event);
}

void SmallIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal k = scale();
    const QRectF box = rect();
    QPainterPath shape;
    shape.addRoundedRect(box, kRadius * k, kRadius * k);
    p.fillPath(shape, kFill);
    const QColor glyph = canPress() ? PosColors::muted : PosColors::disabled;
    pos_paint::drawIcon(p, PosIcon::chevronRight, box.center(), kGlyph * k, glyph);
    paintPressFeedback(p, shape, glyph);
}
