/*
 * Draws one option value as a rounded tile and answers what it shows. The paint event asks the
 * same functions that callers can query, statusText, marker and nameColor, so the answers agree
 * with the picture. Its two layouts depend on whether the group is single choice: one puts the
 * status beside the name, the other puts it below and keeps the top right corner for a marker. The
 * frame goes down first, then the content, then the press feedback over both.
 */
#include "shared/components/menu/pos_option_tiles.h"

#include "shared/components/menu/pos_menu_tile_view.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace pos_menu_look;

PosOptionValueTile::PosOptionValueTile(const PosLayout &layout, const PosOptionValue &value,
    bool singleChoice, Action onTap, Action onHold, QWidget *parent)
    : PosHoldable(std::move(onTap), std::move(onHold), parent)
    , m_layout(layout)
    , m_value(value)
    , m_single(singleChoice)
{
    setObjectName(QStringLiteral("optionValue"));
    setAccessibleName(singleChoice ? singleAccessibleLabel(value) : multiAccessibleLabel(value));
}

// For a single choice the snoozed label takes the place of the price: a value with both shows just
// the label, and one with neither gives an empty optional, which leaves the whole width to the
// name.
std::optional<QString> PosOptionValueTile::statusText() const
{
    if (!m_single) {
        return multiStatusLine(m_value);
    }
    return m_value.snoozeLabel ? m_value.snoozeLabel : m_value.priceText;
}

ValueMarker PosOptionValueTile::marker() const
{
    return m_single ? ValueMarker::none : multiMarker(m_value);
}

// The test on snoozeLabel is for presence, so a label that is set but empty still mutes the name.
QColor PosOptionValueTile::nameColor() const
{
    return m_value.removed || m_value.snoozeLabel ? PosColors::muted : PosColors::ink;
}

void PosOptionValueTile::posAccessibleState(QAccessible::State &state) const
{
    PosHoldable::posAccessibleState(state);
    state.selectable = true;
    state.selected = valueMarked(m_value);
}

void PosOptionValueTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ValueLook look = valueLook(m_value);
    // A pen is centred on its path, so the frame moves in by half the border. With a border of 2
    // it moves in by 1 and the stroke ends exactly at the widget's edge; without this its outer
    // half would be clipped.
    const qreal half = look.borderWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(half, half, -half, -half);
    constexpr qreal radius = 10;
    p.setPen(QPen(look.border, look.borderWidth));
    p.setBrush(look.fill);
    p.drawRoundedRect(frame, radius, radius);
    const qreal pad = dense(m_layout) ? 8 : 12;
    const QRectF box = QRectF(rect()).adjusted(pad, pad - 2, -pad, -(pad - 2));
    const PosTextStyle nameStyle = PosText::label().withWeight(600).withColor(nameColor());
    const std::optional<QString> status = statusText();
    const PosTextStyle caption = PosText::caption();

    // The strike is drawn by hand over the name. Its length comes from the laid-out line, capped
    // at the area's width, so it does not run on past a shortened name.
    auto drawName = [&](const QRectF &area, Qt::Alignment align) {
        pos_paint::drawText(p, nameStyle, area, m_value.name, align, 1);
        if (m_value.removed) {
            const QStringList lines
                = pos_paint::layoutLines(nameStyle, m_value.name, area.width(), 1);
            const qreal w = lines.isEmpty()
                ? 0
                : std::min(area.width(), pos_paint::textWidth(nameStyle, lines.first()));
            // A top-aligned name has its middle half a line below the area's top, while a centred
            // one has it at the area's centre.
            const qreal y = align & Qt::AlignTop ? area.top() + nameStyle.lineHeight() / 2
                                                 : area.center().y();
            p.setPen(QPen(nameColor(), 1.2));
            p.drawLine(QPointF(area.left(), y), QPointF(area.left() + w, y));
        }
    };

    if (m_single) {
        qreal right = box.right();
        if (status) {
            const PosTextStyle sideStyle = m_value.snoozeLabel ? caption : caption.withWeight(600);
            // The status takes its own width, plus 18 for the icon when snoozed, but at most 55%
            // of the box. In a box 100 wide, a price measuring 70.2 asks for 72 and gets 55, so
            // the name keeps 100 - 55 - 8 = 37.
            const qreal w = std::min(box.width() * 0.55,
                std::ceil(pos_paint::textWidth(sideStyle, *status)) + 1
                    + (m_value.snoozeLabel ? 18 : 0));
            const QRectF side(right - w, box.top(), w, box.height());
            if (m_value.snoozeLabel) {
                menu_glyph::draw(p, menu_glyph::snooze, QPointF(side.left() + 7, side.center().y()),
                    14, PosColors::muted);
                pos_paint::drawText(p, caption, side.adjusted(18, 0, 0, 0), *status,
                    Qt::AlignLeft | Qt::AlignVCenter);
            } else {
                pos_paint::drawText(p, sideStyle, side, *status, Qt::AlignRight | Qt::AlignVCenter);
            }
            right -= w + 8;
        }
        drawName(
            QRectF(box.left(), box.top(), std::max<qreal>(0, right - box.left()), box.height()),
            Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        const ValueMarker mark = marker();
        qreal nameRight = box.right();
        if (mark == ValueMarker::check) {
            menu_glyph::draw(p, menu_glyph::checkCircle, QPointF(box.right() - 9, box.top() + 9),
                18, PosColors::primary);
            // The check is 18 wide and touches the right edge of the box, so 24 leaves a gap of 6
            // before it, the same gap the pill gets.
            nameRight -= 24;
        } else if (mark == ValueMarker::quantity) {
            const QString count = QString::number(m_value.quantity);
            const PosTextStyle tag = PosText::tag().withColor(Qt::white);
            // The minimum of 20 equals the pill's height, so a narrow digit sits in a circle: a
            // count 6 wide would need 18 and gets 20, while one 14 wide gets 26.
            const qreal w = std::max<qreal>(20, pos_paint::textWidth(tag, count) + 12);
            const QRectF pill(box.right() - w, box.top(), w, 20);
            p.setPen(Qt::NoPen);
            p.setBrush(PosColors::primary);
            p.drawRoundedRect(pill, 10, 10);
            pos_paint::drawText(p, tag, pill, count, Qt::AlignCenter);
            nameRight -= w + 6;
        }
        drawName(QRectF(box.left(), box.top(), std::max<qreal>(0, nameRight - box.left()),
                     nameStyle.lineHeight()),
            Qt::AlignLeft | Qt::AlignTop);
        if (status) {
            const QRectF line(
                box.left(), box.bottom() - caption.lineHeight(), box.width(), caption.lineHeight());
            // Snoozed is tested before removed, so a value that is both shows the snoozed line in
            // muted caption style, although its name is still struck out.
            if (m_value.snoozeLabel) {
                menu_glyph::draw(p, menu_glyph::snooze, QPointF(line.left() + 7, line.center().y()),
                    14, PosColors::muted);
                pos_paint::drawText(p, caption, line.adjusted(18, 0, 0, 0), *status);
            } else if (m_value.removed) {
                pos_paint::drawText(
                    p, caption.withWeight(600).withColor(PosColors::dangerDark), line, *status);
            } else {
                pos_paint::drawText(p, caption, line, *status);
            }
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(frame, radius, radius);
    paintPressFeedback(p, shape, PosColors::ink);
}
