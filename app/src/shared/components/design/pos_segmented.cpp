/*
 * Shows a row of segments as pressable buttons on a painted track, with at most one selected. The
 * control owns the selection: a tap only emits segmentTapped(), and the look changes when
 * setSelectedIndex() passes the flag on to the buttons. The track paints the white surface and
 * shadows at the selected button's geometry, while the button above paints its icon, label and
 * press feedback. The track height decides compactness, which applyMetrics() hands to the buttons.
 */
#include "shared/components/design/pos_segmented.h"

#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal kSegmentGap = 2;
constexpr qreal kSegmentRadius = 7;
const pos_paint::Shadow kNearShadow { QColor::fromRgba(0x1F14171A), QPointF(0, 1), 2, 0 };
const pos_paint::Shadow kRingShadow { QColor::fromRgba(0x0A14171A), QPointF(0, 0), 0, 1 };
} // namespace

PosSegmentButton::PosSegmentButton(
    const QString &label, std::optional<PosIcon> icon, QWidget *parent)
    : PosPressable(parent)
    , m_label(label)
    , m_icon(icon)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void PosSegmentButton::setSelected(bool selected)
{
    // Returning early limits the accessibility event and the new layout to real changes, as
    // setSelectedIndex() calls this for every segment.
    if (m_selected == selected) {
        return;
    }
    m_selected = selected;
    QAccessible::State changed;
    // This marks which state changed, not its new value; the value is read through
    // posAccessibleState().
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    updateGeometry(); // the weight changes the width
    update();
}

void PosSegmentButton::setCompact(bool compact)
{
    m_compact = compact;
    updateGeometry();
    update();
}

PosTextStyle PosSegmentButton::textStyle() const
{
    return PosText::label()
        .withSize(m_compact ? 13 : 14)
        .withWeight(m_selected ? 600 : 500)
        .withColor(m_selected ? PosColors::ink : PosColors::muted);
}

void PosSegmentButton::posAccessibleState(QAccessible::State &state) const
{
    PosPressable::posAccessibleState(state);
    state.checkable = true;
    state.checked = m_selected;
}

// The width follows the weight and the compact size: a regular segment with an icon needs 24 + 16
// + 7 = 47 px plus its label. The height is 0 because the vertical policy expands to fill the
// track.
QSize PosSegmentButton::sizeHint() const
{
    qreal w = 2 * horizontalPadding() + pos_paint::textWidth(textStyle(), m_label);
    if (m_icon) {
        w += iconSize() + iconGap();
    }
    return QSize(static_cast<int>(std::ceil(w)), 0);
}

void PosSegmentButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PosTextStyle style = textStyle();
    const QRectF box = rect();
    qreal content = pos_paint::textWidth(style, m_label);
    if (m_icon) {
        content += iconSize() + iconGap();
    }
    // Icon, gap and label are centred as one block, so x starts at the block's left edge.
    qreal x = (box.width() - content) / 2;
    if (m_icon) {
        pos_paint::drawIcon(
            p, *m_icon, QPointF(x + iconSize() / 2, box.center().y()), iconSize(), style.color());
        x += iconSize() + iconGap();
    }
    pos_paint::drawText(p, style, QRectF(x, 0, box.width() - x, box.height()), m_label);
    QPainterPath shape;
    shape.addRoundedRect(box, kSegmentRadius, kSegmentRadius);
    paintPressFeedback(p, shape, PosColors::ink);
}

PosSegmentedBase::PosSegmentedBase(qreal height, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
    , m_row(new QHBoxLayout(this))
{
    m_row->setSpacing(static_cast<int>(kSegmentGap));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyMetrics();
}

void PosSegmentedBase::setItems(const QList<Item> &items)
{
    // A segment's own tap may ask for new items.
    for (QWidget *segment : m_segments) {
        view_rebuild::retire(segment);
    }
    m_segments.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto *segment = new PosSegmentButton(items[i].label, items[i].icon, this);
        segment->setObjectName(QStringLiteral("segment_%1").arg(i));
        connect(segment, &PosPressable::clicked, this, [this, i] { emit segmentTapped(i); });
        m_row->addWidget(segment);
        m_segments.push_back(segment);
    }
    applyMetrics();
    // Needed even when the index stays valid, since the new buttons start unselected. An index
    // past the end is dropped: with 3 selected and three new items, the result is -1.
    setSelectedIndex(m_selected < count() ? m_selected : -1);
}

void PosSegmentedBase::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setSelected(i == index);
    }
    update();
}

void PosSegmentedBase::setTrackHeight(qreal height)
{
    m_height = height;
    applyMetrics();
}

// Gives null for -1 or an index out of range, which paintEvent() relies on to draw no selected
// surface.
PosSegmentButton *PosSegmentedBase::segment(int index) const
{
    return index >= 0 && index < m_segments.size() ? m_segments.at(index) : nullptr;
}

// Must run again after setItems(), as new buttons start in the regular size. A height of 40 is
// compact: the padding is 3, which leaves 34 px for the segments.
void PosSegmentedBase::applyMetrics()
{
    const int pad = static_cast<int>(trackPadding());
    m_row->setContentsMargins(pad, pad, pad, pad);
    for (PosSegmentButton *s : std::as_const(m_segments)) {
        s->setCompact(isCompact());
    }
    setFixedHeight(static_cast<int>(std::ceil(m_height)));
    updateGeometry();
    update();
}

void PosSegmentedBase::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PosColors::surfaceAlt);
    p.drawRoundedRect(QRectF(rect()), trackRadius(), trackRadius());
    if (PosSegmentButton *selected = segment(m_selected)) {
        // geometry() is in the track's coordinates because the segments are its direct children.
        // The shadows go first so that the white surface covers their inner part.
        const QRectF box = QRectF(selected->geometry());
        pos_paint::drawShadow(p, box, kSegmentRadius, kRingShadow);
        pos_paint::drawShadow(p, box, kSegmentRadius, kNearShadow);
        p.setBrush(PosColors::white);
        p.drawRoundedRect(box, kSegmentRadius, kSegmentRadius);
    }
}
