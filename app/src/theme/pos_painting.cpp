/*
 * Measures and paints text, icon glyphs, progress arcs and shadows with the caller's QPainter.
 * Measuring a height and drawing text both go through layoutLines, so textHeight and drawText
 * agree on the line count as long as they get the same width and maxLines. Painter state changed
 * here is put back with save and restore, and nothing is clipped to the given box.
 */
#include "theme/pos_painting.h"

#include "theme/pos_text.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace pos_paint {

qreal textWidth(const PosTextStyle &style, const QString &text)
{
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}

QStringList layoutLines(const PosTextStyle &style, const QString &text, qreal width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines <= 0) {
        return lines;
    }
    const QFontMetricsF metrics(style.font());
    if (maxLines == 1) {
        lines << metrics.elidedText(text, Qt::ElideRight, width);
        return lines;
    }
    QTextLayout layout(text, style.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width has to be set before the line's start and length are read, since it decides
        // where the line breaks.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line allowed holds the rest of the text, cut with an ellipsis.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

qreal textHeight(const PosTextStyle &style, const QString &text, qreal width, int maxLines)
{
    // Empty text still counts as one line, so its height does not collapse to zero: a style of
    // size 14 gives 17.5.
    const auto count = std::max<qsizetype>(1, layoutLines(style, text, width, maxLines).size());
    return count * style.lineHeight();
}

void drawText(QPainter &p, const PosTextStyle &style, const QRectF &box, const QString &text,
    Qt::Alignment align, int maxLines, const QColor &colour)
{
    const QStringList lines = layoutLines(style, text, box.width(), maxLines);
    if (lines.isEmpty()) {
        return;
    }
    const QFontMetricsF metrics(style.font());
    const qreal lineHeight = style.lineHeight();
    const qreal blockHeight = lineHeight * lines.size();
    qreal top = box.top();
    // Two lines of size 14 are 35 high, so in a box 40 high they start 2.5 below its top. A block
    // taller than the box sticks out equally at both ends.
    if (align & Qt::AlignVCenter) {
        top = box.top() + (box.height() - blockHeight) / 2;
    } else if (align & Qt::AlignBottom) {
        top = box.bottom() - blockHeight;
    }
    p.save();
    p.setFont(style.font());
    p.setPen(colour.isValid() ? colour : style.color());
    // Splits the space between line height and glyph height evenly above and below. The painter
    // wants a baseline, hence the ascent added when drawing.
    const qreal lead = (lineHeight - (metrics.ascent() + metrics.descent())) / 2;
    for (const QString &line : lines) {
        const qreal w = metrics.horizontalAdvance(line);
        qreal x = box.left();
        if (align & Qt::AlignHCenter) {
            x = box.left() + (box.width() - w) / 2;
        } else if (align & Qt::AlignRight) {
            x = box.right() - w;
        }
        p.drawText(QPointF(x, top + lead + metrics.ascent()), line);
        top += lineHeight;
    }
    p.restore();
}

void drawIcon(QPainter &p, PosIcon icon, QPointF centre, qreal size, const QColor &colour)
{
    // The icon font's ascent is its em square and it has no descent: the baseline is the
    // square's bottom edge.
    p.save();
    p.setFont(PosIcons::font(size));
    p.setPen(colour);
    const QString glyph(PosIcons::glyph(icon));
    const qreal advance = QFontMetricsF(p.font()).horizontalAdvance(glyph);
    p.drawText(QPointF(centre.x() - advance / 2, centre.y() + size / 2), glyph);
    p.restore();
}

void drawSpinner(QPainter &p, const QRectF &square, qreal stroke, const QColor &colour, qreal angle)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Inset by half the stroke so the line's outer edge stays within the square.
    const QRectF arc = square.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // Qt measures arcs in 1/16 degree, counter-clockwise from three o'clock.
    p.drawArc(arc, static_cast<int>(-angle * 16), 270 * 16);
    p.restore();
}

// The shapes also cover the area of the box itself, so the box has to be painted after its shadow.
void drawShadow(QPainter &p, const QRectF &box, qreal radius, const Shadow &shadow)
{
    if (!shadow.colour.isValid() || shadow.colour.alpha() == 0) {
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF base = box.translated(shadow.offset)
                            .adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
    const qreal baseRadius = radius + shadow.spread;
    const int rings = std::max(1, static_cast<int>(std::ceil(shadow.blur)));
    if (shadow.blur <= 0) {
        p.setBrush(shadow.colour);
        p.drawRoundedRect(base, baseRadius, baseRadius);
    } else {
        // Stacked rings growing outwards, each adding a little: a cheap stand-in for a blur.
        QColor c = shadow.colour;
        // A blur of 12 gives 13 shapes, each with a thirteenth of the alpha, from 6 pixels outside
        // the base down to none. They all overlap in the middle, where the shadow comes close to
        // its full colour, and thin out towards the edge.
        c.setAlphaF(shadow.colour.alphaF() / (rings + 1));
        p.setBrush(c);
        for (int i = rings; i >= 0; --i) {
            const qreal grow = shadow.blur * i / rings / 2;
            p.drawRoundedRect(
                base.adjusted(-grow, -grow, grow, grow), baseRadius + grow, baseRadius + grow);
        }
    }
    p.restore();
}

} // namespace pos_paint
