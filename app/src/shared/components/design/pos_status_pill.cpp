/*
 * Paints a rounded, toned label with an optional dot and icon before the text, and fixes the
 * widget's size to that content. Setters that can change the size store their value and go through
 * refresh(), which measures again. The size calculation and paintEvent() share the same style,
 * padding and gap values, so a change to one must be matched in the other.
 */
#include "shared/components/design/pos_status_pill.h"

#include "theme/pos_painting.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr qreal kPillDot = 6;
constexpr qreal kAfterDot = 5;
constexpr qreal kPillIcon = 12;
constexpr qreal kAfterIcon = 4;
} // namespace

PosStatusPill::PosStatusPill(
    const QString &label, PosStatusTone tone, PillVariant variant, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
    , m_variant(variant)
{
    posEnsureAccessibility();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Also does the first sizing, through refresh(), so the members it reads must be set by now.
    setLabel(label);
}

void PosStatusPill::setLabel(const QString &label)
{
    m_label = label;
    refresh();
}

void PosStatusPill::setTone(PosStatusTone tone)
{
    // A tone changes colours only, so a repaint is enough and the size stays.
    m_tone = tone;
    update();
}

void PosStatusPill::setVariant(PillVariant variant)
{
    m_variant = variant;
    refresh();
}

void PosStatusPill::setUpperCase(bool upper)
{
    m_upper = upper;
    refresh();
}

void PosStatusPill::setPillHeight(std::optional<qreal> height)
{
    m_height = height;
    refresh();
}

void PosStatusPill::setIcon(std::optional<PosIcon> icon)
{
    m_icon = icon;
    refresh();
}

void PosStatusPill::setDot(bool dot)
{
    m_dot = dot;
    refresh();
}

PosTextStyle PosStatusPill::textStyle() const
{
    switch (m_variant) {
    case PillVariant::pill:
        return PosText::caption().withWeight(500);
    case PillVariant::tag:
        return PosText::tag().withSize(isCompact() ? 10 : 11).withLetterSpacing(m_upper ? 0.3 : 0);
    case PillVariant::inline_:
        return PosText::tag().withWeight(500);
    }
    // The switch covers every enumerator; this is reached only by a value outside them.
    return PosText::caption();
}

qreal PosStatusPill::horizontalPadding() const
{
    switch (m_variant) {
    case PillVariant::pill:
        return 10;
    case PillVariant::tag:
        return isCompact() ? 6 : 8;
    case PillVariant::inline_:
        return 6;
    }
    return 10;
}

qreal PosStatusPill::radius() const
{
    switch (m_variant) {
    case PillVariant::pill:
        return 7;
    case PillVariant::tag:
        return isCompact() ? 5 : 6;
    case PillVariant::inline_:
        return 5;
    }
    return 7;
}

QString PosStatusPill::shownText() const
{
    return m_upper ? m_label.toUpper() : m_label;
}

qreal PosStatusPill::contentWidth() const
{
    // Measures the text as shown, since upper case is usually wider. A dot adds 11 and an icon 16,
    // so a 40 wide text with both takes 67, and 87 with the pill variant's padding.
    qreal w = pos_paint::textWidth(textStyle(), shownText());
    if (m_dot) {
        w += kPillDot + kAfterDot;
    }
    if (m_icon) {
        w += kPillIcon + kAfterIcon;
    }
    return w;
}

QSize PosStatusPill::sizeHint() const
{
    const qreal contentHeight = std::max(textStyle().lineHeight(), m_icon ? kPillIcon : 0.0);
    // A given height replaces the computed one entirely, even if the text is taller. Without it
    // the taller of line and icon counts, plus 2 for the inline_ variant.
    const qreal h = m_height.value_or(contentHeight + 2 * verticalPadding());
    return QSize(static_cast<int>(std::ceil(contentWidth() + 2 * horizontalPadding())),
        static_cast<int>(std::ceil(h)));
}

void PosStatusPill::refresh()
{
    // The label as given, not its upper-case form, is what assistive tools read.
    setAccessibleName(m_label);
    setFixedSize(sizeHint());
    update();
}

void PosStatusPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PosToneColors colours = posToneColors(m_tone);
    const QRectF box = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(colours.soft);
    p.drawRoundedRect(box, radius(), radius());
    const qreal cy = box.center().y();
    qreal x = horizontalPadding();
    if (m_dot) {
        p.setBrush(colours.dot);
        p.drawEllipse(QRectF(x, cy - kPillDot / 2, kPillDot, kPillDot));
        x += kPillDot + kAfterDot;
    }
    if (m_icon) {
        pos_paint::drawIcon(p, *m_icon, QPointF(x + kPillIcon / 2, cy), kPillIcon, colours.text);
        x += kPillIcon + kAfterIcon;
    }
    // The extra pixel keeps rounding from cutting a text that just fits.
    pos_paint::drawText(p, textStyle(),
        QRectF(x, 0, box.width() - x - horizontalPadding() + 1, box.height()), shownText(),
        Qt::AlignLeft | Qt::AlignVCenter, 1, colours.text);
}
