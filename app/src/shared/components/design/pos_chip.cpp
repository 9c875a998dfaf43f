/*
 * Draws a compact chip made of an optional icon or dot, an optional prefix, a label and an
 * optional chevron. Most setters store a value and call refresh(), which retargets the colours,
 * updates the announced name and asks the layout to measure again. sizeHint() adds up the same
 * parts, in the same widths, that paintEvent() lays out from left to right. The chip can be plain
 * text or a button, and setPressable() switches its focus, role and press feedback together.
 */
#include "shared/components/design/pos_chip.h"

#include "shared/components/design/pos_color_transition.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kLeadingIcon = 14;
constexpr qreal kDot = 8;
constexpr qreal kAfterPrefix = 6;
constexpr qreal kBeforeChevron = 6;
constexpr qreal kChevron = 16;

PosTextStyle prefixStyle()
{
    return PosText::body();
}
PosTextStyle labelStyle()
{
    return PosText::body().withWeight(600);
}
} // namespace

PosChipLook posChipLook(PosChipTone tone)
{
    switch (tone) {
    case PosChipTone::neutral:
        return { PosColors::white, PosColors::line, 1, PosColors::muted, PosColors::ink };
    case PosChipTone::danger:
        return { PosColors::dangerSoft, PosColors::dangerLine, 1, PosColors::dangerDark,
            PosColors::dangerDark };
    case PosChipTone::dangerOutline:
        return { PosColors::white, PosColors::danger, 1.5, PosColors::danger, PosColors::danger };
    case PosChipTone::faint:
        return { PosColors::white, PosColors::line, 1, PosColors::faint, PosColors::faint };
    }
    // Reached only by a value outside the enumeration, which looks like neutral.
    return { PosColors::white, PosColors::line, 1, PosColors::muted, PosColors::ink };
}

PosChip::PosChip(const QString &label, PosChipTone tone, qreal height, QWidget *parent)
    : PosPressable(parent)
    , m_tone(tone)
    , m_height(height)
    , m_colors(new PosColorTransition(this))
{
    // Out of the tab order until setPressable(true) puts it in.
    setFocusPolicy(Qt::NoFocus);
    // Runs refresh(), which uses the height, tone and transition set up above.
    setLabel(label);
}

PosChipLeading PosChip::dot(const QColor &colour)
{
    // No icon is what makes paintEvent() draw a dot instead.
    return PosChipLeading { std::nullopt, colour };
}

void PosChip::setLabel(const QString &label)
{
    m_label = label;
    refresh();
}

void PosChip::setPrefix(const QString &prefix)
{
    m_prefix = prefix;
    refresh();
}

void PosChip::setLeading(std::optional<PosChipLeading> leading)
{
    m_leading = leading;
    refresh();
}

void PosChip::setTone(PosChipTone tone)
{
    m_tone = tone;
    refresh();
}

void PosChip::setDropDown(bool dropDown)
{
    m_dropDown = dropDown;
    refresh();
}

void PosChip::setChipHeight(qreal height)
{
    m_height = height;
    refresh();
}

void PosChip::setLeadingGap(qreal gap)
{
    m_gap = gap;
    refresh();
}

void PosChip::setAnnouncement(const QString &text)
{
    m_announcement = text;
    refresh();
}

void PosChip::setPressable(bool pressable)
{
    m_pressable = pressable;
    setFocusPolicy(pressable ? Qt::TabFocus : Qt::NoFocus);
    update();
}

QAccessible::Role PosChip::posAccessibleRole() const
{
    return m_pressable ? QAccessible::Button : QAccessible::StaticText;
}

QString PosChip::announcedName() const
{
    // An explicit announcement replaces the visible text. Otherwise a prefix "Table" and a label
    // "5" are announced as "Table 5".
    if (!m_announcement.isEmpty()) {
        return m_announcement;
    }
    return m_prefix.isEmpty() ? m_label : m_prefix + QLatin1Char(' ') + m_label;
}

qreal PosChip::leadingWidth() const
{
    if (!m_leading) {
        return 0;
    }
    // With a gap of 6, an icon takes 14 + 6 = 20 and a dot 8 + 6 = 14. The gap counts only when
    // something leads.
    return (m_leading->icon ? kLeadingIcon : kDot) + m_gap;
}

QSize PosChip::sizeHint() const
{
    // Keep these sums in step with paintEvent(). A prefix 40 wide, a label 30 wide and a chevron
    // need 40 + 6 + 30 + 6 + 16 = 98 plus the padding on both sides.
    qreal w = 2 * horizontalPadding() + leadingWidth();
    if (!m_prefix.isEmpty()) {
        w += pos_paint::textWidth(prefixStyle(), m_prefix) + kAfterPrefix;
    }
    w += pos_paint::textWidth(labelStyle(), m_label);
    if (m_dropDown) {
        w += kBeforeChevron + kChevron;
    }
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(m_height)));
}

void PosChip::refresh()
{
    const PosChipLook look = posChipLook(m_tone);
    // paintEvent() reads the colours back by this order: 0 fill, 1 border, 2 prefix, 3 label.
    m_colors->setTarget({ look.fill, look.border, look.prefix, look.label });
    setAccessibleName(announcedName());
    setFixedHeight(static_cast<int>(std::ceil(m_height)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

void PosChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PosChipLook tone = posChipLook(m_tone);
    // The colours are those of the transition, while the border width comes from the tone and
    // changes at once.
    const PosChipLook look { m_colors->at(0), m_colors->at(1), tone.borderWidth, m_colors->at(2),
        m_colors->at(3) };
    const QRectF box = rect();
    QPainterPath shape;
    shape.addRoundedRect(box, radius(), radius());
    p.fillPath(shape, look.fill);
    const qreal bw = look.borderWidth;
    p.setPen(QPen(look.border, bw));
    p.setBrush(Qt::NoBrush);
    // Inset by half the pen width so that the whole stroke falls inside the chip.
    p.drawRoundedRect(
        box.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radius() - bw / 2, radius() - bw / 2);

    const qreal cy = box.center().y();
    qreal x = horizontalPadding();
    if (m_leading) {
        if (m_leading->icon) {
            pos_paint::drawIcon(
                p, *m_leading->icon, QPointF(x + kLeadingIcon / 2, cy), kLeadingIcon, look.prefix);
            x += kLeadingIcon;
        } else {
            p.setPen(Qt::NoPen);
            // A dot without a colour of its own follows the prefix colour.
            p.setBrush(m_leading->dotColor.value_or(look.prefix));
            p.drawEllipse(QRectF(x, cy - kDot / 2, kDot, kDot));
            x += kDot;
        }
        x += m_gap;
    }
    const qreal chevronRoom = m_dropDown ? kBeforeChevron + kChevron : 0;
    // The chevron's room is set aside first, so text in a squeezed chip gives way before the
    // chevron does.
    const qreal right = box.width() - horizontalPadding() - chevronRoom;
    if (!m_prefix.isEmpty()) {
        const qreal w = std::min(pos_paint::textWidth(prefixStyle(), m_prefix), right - x);
        pos_paint::drawText(p, prefixStyle(), QRectF(x, 0, w, box.height()), m_prefix,
            Qt::AlignLeft | Qt::AlignVCenter, 1, look.prefix);
        x += w + kAfterPrefix;
    }
    // The label gets what the prefix left, and 0 when nothing is left.
    const qreal labelWidth
        = std::max<qreal>(0, std::min(pos_paint::textWidth(labelStyle(), m_label), right - x));
    pos_paint::drawText(p, labelStyle(), QRectF(x, 0, labelWidth, box.height()), m_label,
        Qt::AlignLeft | Qt::AlignVCenter, 1, look.label);
    x += labelWidth;
    if (m_dropDown) {
        x += kBeforeChevron;
        pos_paint::drawIcon(
            p, PosIcon::chevronDown, QPointF(x + kChevron / 2, cy), kChevron, PosColors::faint);
    }
    // Drawn last so that the feedback lies over the content, and clipped to the same shape as the
    // fill.
    if (m_pressable) {
        paintPressFeedback(p, shape, look.label);
    }
}
