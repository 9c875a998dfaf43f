/*
 * Draws a number in a rounded box, in two variants that share the sizing and painting helpers. A
 * change of count or size goes through refresh(), which renames the badge for assistive technology
 * and fixes its size to the new hint; a change of colour only repaints. The hint and the painting
 * both use textStyle(), so the box fits the digits drawn in it.
 */
#include "shared/components/design/pos_badges.h"

#include "theme/pos_colors.h"
#include "theme/pos_painting.h"

#include <QPainter>

#include <cmath>

namespace {
QSize badgeSize(qreal minSide, qreal textWidth, qreal padding)
{
    // The side is a minimum width: with side 28 and padding 8, digits 7 wide stay in a 28 square,
    // while digits 21 wide stretch the box to 37.
    const qreal w = std::max(minSide, textWidth + 2 * padding);
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(minSide)));
}

void paintBadge(QWidget *w, const QColor &fill, qreal radius, const PosTextStyle &style, int count)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    const QRectF box = w->rect();
    // Capped at half the height, beyond which the corners could not stay circular.
    const qreal r = std::min(radius, box.height() / 2);
    p.drawRoundedRect(box, r, r);
    pos_paint::drawText(p, style, box, QString::number(count), Qt::AlignCenter);
}
} // namespace

PosQtyBadge::PosQtyBadge(int count, bool dark, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
    , m_dark(dark)
    , m_size(size)
{
    posEnsureAccessibility();
    refresh();
}

void PosQtyBadge::setCount(int count)
{
    m_count = count;
    refresh();
}

void PosQtyBadge::setDark(bool dark)
{
    m_dark = dark;
    // Both variants use the same font size and weight, so the box keeps its size.
    update();
}

void PosQtyBadge::setBadgeSize(qreal size)
{
    m_size = size;
    refresh();
}

PosTextStyle PosQtyBadge::textStyle() const
{
    return PosText::body()
        .withSize(m_size >= 28 ? 13 : 12)
        .withWeight(700)
        .withColor(m_dark ? PosColors::white : PosColors::ink);
}

QColor PosQtyBadge::fillColor() const
{
    return m_dark ? PosColors::ink : PosColors::surfaceAlt;
}

QSize PosQtyBadge::sizeHint() const
{
    return badgeSize(
        m_size, pos_paint::textWidth(textStyle(), QString::number(m_count)), horizontalPadding());
}

// Must follow each change of count or size: the size is fixed, so the box would otherwise keep the
// width of the old digits.
void PosQtyBadge::refresh()
{
    setAccessibleName(QString::number(m_count));
    setFixedSize(sizeHint());
    update();
}

void PosQtyBadge::paintEvent(QPaintEvent *)
{
    paintBadge(this, fillColor(), radius(), textStyle(), m_count);
}

PosCountBadge::PosCountBadge(
    int count, const QColor &fill, const QColor &text, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_count(count)
    , m_fill(fill)
    , m_text(text)
    , m_size(size)
{
    posEnsureAccessibility();
    refresh();
}

void PosCountBadge::setCount(int count)
{
    m_count = count;
    refresh();
}

void PosCountBadge::setColors(const QColor &fill, const QColor &text)
{
    m_fill = fill;
    m_text = text;
    // Colours do not enter the measurement, so a repaint is enough.
    update();
}

void PosCountBadge::setBadgeSize(qreal size)
{
    m_size = size;
    refresh();
}

PosTextStyle PosCountBadge::textStyle() const
{
    // A size of exactly 18 still gets the smaller text, the same limit as in horizontalPadding().
    return PosText::tag().withSize(m_size > 18 ? 12 : 11).withColor(m_text);
}

QSize PosCountBadge::sizeHint() const
{
    return badgeSize(
        m_size, pos_paint::textWidth(textStyle(), QString::number(m_count)), horizontalPadding());
}

void PosCountBadge::refresh()
{
    setAccessibleName(QString::number(m_count));
    setFixedSize(sizeHint());
    update();
}

void PosCountBadge::paintEvent(QPaintEvent *)
{
    paintBadge(this, m_fill, radius(), textStyle(), m_count);
}
