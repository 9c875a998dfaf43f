/*
 * Maps menu icons to glyphs of the icon font and draws a glyph centred on a point, leaving the
 * painter's font and pen as it found them.
 */
#include "shared/components/menu/menu_glyphs.h"

#include "theme/pos_icons.h"

#include <QPainter>

namespace menu_glyph {

char16_t of(PosMenuIcon icon)
{
    switch (icon) {
    case PosMenuIcon::none:
        return 0;
    case PosMenuIcon::offerTag:
        return offerTag;
    case PosMenuIcon::starOutline:
        return starOutline;
    }
    return 0;
}

void draw(QPainter &p, char16_t glyph, QPointF centre, qreal size, const QColor &colour)
{
    p.save();
    p.setFont(PosIcons::font(size));
    p.setPen(colour);
    // Centre (20, 20) and size 14 give a box from 13 to 27 both ways.
    const QRectF box(centre.x() - size / 2, centre.y() - size / 2, size, size);
    p.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
    p.restore();
}

} // namespace menu_glyph
