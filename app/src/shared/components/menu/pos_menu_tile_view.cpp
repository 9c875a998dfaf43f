/*
 * Paints one menu tile straight from its model and leaves taps and holds to the base class. The
 * constructor copies the layout and the tile, and painting works out colours, texts and markers
 * afresh from those copies. The card comes first, then either the category or the item contents,
 * then the press feedback on top. Both kinds of contents place the bottom line first and fit the
 * title around it.
 */
#include "shared/components/menu/pos_menu_tile_view.h"

#include "shared/components/menu/pos_menu_look.h"
#include "theme/pos_painting.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

PosMenuTileView::PosMenuTileView(
    const PosLayout &layout, const PosMenuTile &tile, Action onTap, Action onHold, QWidget *parent)
    : PosHoldable(std::move(onTap), std::move(onHold), parent)
    , m_layout(layout)
    , m_tile(tile)
{
    setObjectName(QStringLiteral("menuTile"));
    setAccessibleName(pos_menu_look::tileAccessibleLabel(tile));
    setEnabled(tile.enabled);
}

std::optional<QString> PosMenuTileView::bottomLine() const
{
    // The snoozed label takes the subtitle's place and is not shortened in the compact tier.
    if (m_tile.snoozeLabel) {
        return m_tile.snoozeLabel;
    }
    return pos_menu_look::shownSubtitle(m_tile, pos_menu_look::compact(m_layout));
}

PosMenuTileView::Marker PosMenuTileView::marker() const
{
    // A check wins over the chevron when an item is both selected and opens further. A selected
    // category gets no check and falls through to the chevron test.
    if (m_tile.selected && !pos_menu_look::drawnAsCategory(m_tile)) {
        return Marker::check;
    }
    return m_tile.opensFurther ? Marker::chevron : Marker::none;
}

void PosMenuTileView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_tile.enabled) {
        // Set before anything is drawn, so it fades the card, its contents and the feedback alike.
        p.setOpacity(0.4);
    }
    const auto look = pos_menu_look::tileLook(m_tile);
    // The half pixel inset puts the middle of the 1 px border on pixel centres, which keeps the
    // line sharp and inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    constexpr qreal radius = 12;
    p.setPen(QPen(look.border, 1));
    p.setBrush(look.fill);
    p.drawRoundedRect(frame, radius, radius);
    const qreal pad = pos_menu_look::dense(m_layout) ? 10 : 12;
    const QRectF box = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
    if (pos_menu_look::drawnAsCategory(m_tile)) {
        paintCategory(p, box);
    } else {
        paintItem(p, box);
    }
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    paintPressFeedback(p, shape, PosColors::ink);
}

void PosMenuTileView::paintCategory(QPainter &p, const QRectF &box)
{
    const auto colour = pos_menu_look::usableColor(m_tile.color);
    const char16_t glyph = menu_glyph::of(m_tile.icon);
    constexpr qreal iconSize = 22;
    if (glyph) {
        menu_glyph::draw(p, glyph, QPointF(box.left() + iconSize / 2, box.top() + iconSize / 2),
            iconSize, colour.value_or(PosColors::muted));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(colour.value_or(PosColors::faint));
        p.drawRoundedRect(QRectF(box.left(), box.top() + 4, 12, 12), 3, 3);
    }
    if (m_tile.opensFurther) {
        menu_glyph::draw(p, menu_glyph::chevronRight, QPointF(box.right() - 9, box.top() + 9), 18,
            PosColors::muted);
    }
    const PosTextStyle heading = PosText::heading();
    const PosTextStyle caption = PosText::caption();
    // Laid out from the bottom up. With the box ending at 100 and a caption 16 high, the subtitle
    // starts at 84 and the title must end at 86; the 2 px overlap pulls the two lines closer
    // together. Without a subtitle the title ends at 100.
    qreal bottom = box.bottom();
    if (m_tile.subtitle) {
        const QRectF line(
            box.left(), bottom - caption.lineHeight(), box.width(), caption.lineHeight());
        pos_paint::drawText(p, caption, line, *m_tile.subtitle);
        bottom = line.top() + 2;
    }
    const qreal titleHeight = pos_paint::textHeight(heading, m_tile.title, box.width(), 2);
    pos_paint::drawText(p, heading,
        QRectF(box.left(), bottom - titleHeight, box.width(), titleHeight), m_tile.title,
        Qt::AlignLeft | Qt::AlignTop, 2);
}

void PosMenuTileView::paintItem(QPainter &p, const QRectF &box)
{
    const bool snoozed = m_tile.snoozeLabel.has_value();
    const bool badge = m_tile.badge.has_value();
    qreal top = box.top();
    if (badge) {
        const qreal h = PosMiniTag::heightFor(2);
        // A long badge is limited to the width of the box.
        const qreal w = std::min(box.width(), PosMiniTag::widthFor(*m_tile.badge));
        PosMiniTag::paint(p, QRectF(box.left(), top, w, h), *m_tile.badge,
            pos_menu_look::toneForBadge(*m_tile.badge));
        top += h + 4;
    }
    // The bottom line and its marker.
    const PosTextStyle caption = PosText::caption();
    const Marker mark = marker();
    constexpr qreal markSize = 18;
    // A marker takes 18 px plus a gap of 4, so the bottom line ends 22 px earlier when there is
    // one.
    const qreal textRight = mark == Marker::none ? box.right() : box.right() - markSize - 4;
    const bool oneLine = pos_menu_look::dense(m_layout) || badge;
    qreal bottom = box.bottom();
    const auto line = bottomLine();
    if (snoozed) {
        const QRectF row(box.left(), bottom - caption.lineHeight(), textRight - box.left(),
            caption.lineHeight());
        menu_glyph::draw(
            p, menu_glyph::snooze, QPointF(row.left() + 7, row.center().y()), 14, PosColors::muted);
        // The 14 px icon covers the first 14 px of the row, so the text starts at 18. Reading the
        // line is valid here because bottomLine() returns the snoozed label whenever there is one.
        pos_paint::drawText(p, caption, row.adjusted(18, 0, 0, 0), *line);
        bottom = row.top();
    } else if (line) {
        const int lines = oneLine ? 1 : 2;
        const qreal h = pos_paint::textHeight(caption, *line, textRight - box.left(), lines);
        pos_paint::drawText(p, caption, QRectF(box.left(), bottom - h, textRight - box.left(), h),
            *line, Qt::AlignLeft | Qt::AlignTop, lines);
        bottom -= h;
    }
    // Centred on the lowest caption line, so beside a two-line subtitle the marker sits next to
    // the second line.
    const QPointF markCentre(box.right() - markSize / 2, box.bottom() - caption.lineHeight() / 2);
    if (mark == Marker::check) {
        menu_glyph::draw(p, menu_glyph::checkCircle, markCentre, markSize, PosColors::primary);
    } else if (mark == Marker::chevron) {
        menu_glyph::draw(p, menu_glyph::chevronRight, markCentre, markSize, PosColors::muted);
    }
    // The title takes what is left above the bottom line.
    const PosTextStyle title
        = PosText::title().withColor(snoozed ? PosColors::muted : PosColors::ink);
    const int titleLines = badge ? 1 : 2;
    // At least one title line is drawn even when the space is too small. With a line height of 20,
    // top at 12 and bottom at 50, the room is 36 and one line fits; with bottom at 60 it is 46 and
    // two fit, unless a badge limits the title to one.
    const qreal room = std::max(title.lineHeight(), bottom - top - 2);
    const int fits = std::max(1, std::min(titleLines, int(room / title.lineHeight())));
    pos_paint::drawText(p, title, QRectF(box.left(), top, box.width(), fits * title.lineHeight()),
        m_tile.title, Qt::AlignLeft | Qt::AlignTop, fits);
}
