#pragma once

#include "theme/pos_icons.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QPainterPath;
class PosTextStyle;

// Drawing operations the kit's controls share, so text, icons, spinners and shadows look the same
// everywhere.
namespace pos_paint {

// Width of the text on one line.
qreal textWidth(const PosTextStyle &style, const QString &text);
// Height of the text wrapped at the width, at most maxLines lines (line height of the style).
qreal textHeight(const PosTextStyle &style, const QString &text, qreal width, int maxLines);

// Draws the text in the box, wrapped to at most maxLines lines; the last line ends with an
// ellipsis when the text does not fit. The colour is the style's unless one is given.
void drawText(QPainter &p, const PosTextStyle &style, const QRectF &box, const QString &text,
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter, int maxLines = 1,
    const QColor &colour = QColor());

// The lines the text takes in the box (the last one elided), for callers and tests that need them.
QStringList layoutLines(const PosTextStyle &style, const QString &text, qreal width, int maxLines);

// The icon's glyph filling a square of the size centred on the point.
void drawIcon(QPainter &p, PosIcon icon, QPointF centre, qreal size, const QColor &colour);

// A progress arc inside the square, turned by the angle (degrees).
void drawSpinner(
    QPainter &p, const QRectF &square, qreal stroke, const QColor &colour, qreal angle);

// A soft shadow of the shape: offset, blur (approximated by stacked rings) and spread.
struct Shadow
{
    QColor colour;
    QPointF offset;
    qreal blur = 0;
    qreal spread = 0;
};
void drawShadow(QPainter &p, const QRectF &box, qreal radius, const Shadow &shadow);

} // namespace pos_paint
