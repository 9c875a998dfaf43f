/*
 * Draws a menu button with an optional glyph and a label, or the glyph alone, in the colours and
 * text style of its look. sizeHint() and paintEvent() share the same paddings and glyph size, so a
 * change to one has to be made in the other. A button built without an action is disabled.
 */
#include "shared/components/menu/menu_button.h"

#include "shared/components/menu/menu_glyphs.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

MenuButton::MenuButton(char16_t glyph, const QString &label, qreal height,
    std::function<void()> action, QWidget *parent)
    : PosPressable(parent)
    , m_glyph(glyph)
    , m_label(label)
    , m_height(height)
    , m_action(std::move(action))
{
    m_look.foreground = PosColors::ink;
    setAccessibleName(label);
    setEnabled(bool(m_action));
    setFixedHeight(int(std::lround(height)));
    connect(this, &PosPressable::clicked, this, [this] {
        if (m_action) {
            m_action();
        }
    });
}

void MenuButton::setLook(const Look &look)
{
    m_look = look;
    // A new look may bring another text style and so another width, which the layout has to hear
    // about besides the repaint.
    updateGeometry();
    update();
}

void MenuButton::setIconOnly(bool iconOnly)
{
    m_iconOnly = iconOnly;
    updateGeometry();
}

QSize MenuButton::sizeHint() const
{
    if (m_iconOnly) {
        return QSize(int(m_height), int(m_height));
    }
    // A label 50 wide with a glyph gives 24 + 50 + 24 = 98. The sum is rounded up so that the text
    // is not cut short.
    qreal w = 12 * 2 + pos_paint::textWidth(m_look.style, m_label);
    if (m_glyph) {
        w += 18 + 6;
    }
    return QSize(int(std::ceil(w)), int(m_height));
}

QSize MenuButton::minimumSizeHint() const
{
    return m_iconOnly ? sizeHint() : QSize(int(m_height), int(m_height));
}

void MenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its outline, so the frame moves in by half the border; a border of 2
    // would otherwise lose 1 pixel at the widget's edge.
    const qreal half = m_look.borderWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(half, half, -half, -half);
    p.setPen(m_look.border.alpha() == 0 || m_look.borderWidth <= 0
            ? QPen(Qt::NoPen)
            : QPen(m_look.border, m_look.borderWidth));
    p.setBrush(m_look.fill);
    p.drawRoundedRect(frame, m_look.radius, m_look.radius);
    const QColor fg = canPress() ? m_look.foreground : PosColors::disabled;
    const qreal iconSize = 18;
    if (m_iconOnly) {
        menu_glyph::draw(p, m_glyph, QRectF(rect()).center(), iconSize + 2, fg);
    } else {
        const qreal textW = pos_paint::textWidth(m_look.style, m_label);
        const qreal full = textW + (m_glyph ? iconSize + 6 : 0);
        // Centres glyph and label as one group. At a width of 200 with a label of 50, the group is
        // 74 wide and starts at 63, with the text at 87. A group too wide for the button starts at
        // 12.
        qreal x = std::max<qreal>(12, (width() - full) / 2);
        if (m_glyph) {
            menu_glyph::draw(p, m_glyph, QPointF(x + iconSize / 2, height() / 2.0), iconSize, fg);
            x += iconSize + 6;
        }
        // The text gets the room left before the right padding, held at 0 when a narrow button
        // leaves none.
        pos_paint::drawText(p, m_look.style,
            QRectF(x, 0, std::max<qreal>(0, width() - x - 12), height()), m_label,
            Qt::AlignLeft | Qt::AlignVCenter, 1, fg);
    }
    QPainterPath shape;
    shape.addRoundedRect(frame, m_look.radius, m_look.radius);
    paintPressFeedback(p, shape, PosColors::ink);
}
