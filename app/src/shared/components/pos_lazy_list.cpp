/*
 * Keeps a long column of items scrollable while holding widgets just for those near the viewport.
 * setItems turns the given heights into running offsets, updateRange derives the scroll bar's
 * range from them, and relayout compares them with the scroll position to retire, reuse, build and
 * place widgets. A resize, a scroll and a step of the jump animation end in relayout too, the last
 * two by way of the scroll bar's value. A separate row widget splits its width into equal grid
 * cells.
 */
#include "shared/components/pos_lazy_list.h"
#include "shared/components/view_utils.h"

#include <QEasingCurve>
#include <QEvent>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

PosLazyList::PosLazyList(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_jump(new QVariantAnimation(this))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_jump->setDuration(kJumpMs);
    m_jump->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_jump, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { verticalScrollBar()->setValue(value.toInt()); });
}

void PosLazyList::setItems(const QList<qreal> &heights, qreal spacing, qreal padding,
    Builder builder, Keep keep, Reuse reuse)
{
    // A running jump aims at a position worked out from the old offsets, so it ends before they
    // are replaced.
    m_jump->stop();
    QHash<int, QWidget *> kept;
    for (QWidget *item : std::as_const(m_built)) {
        const int at = keep ? keep(item) : -1;
        // The first item to claim an index wins; a second claim, or an index past the new end,
        // counts as not kept.
        if (at >= 0 && at < heights.size() && !kept.contains(at)) {
            kept.insert(at, item);
        } else if (reuse) {
            m_spares.append(item);
        } else {
            view_rebuild::retire(item);
        }
    }
    m_built = std::move(kept);
    m_heights = heights;
    m_spacing = spacing;
    m_padding = padding;
    m_builder = std::move(builder);
    m_reuse = std::move(reuse);
    m_offsets.clear();
    m_offsets.reserve(m_heights.size());
    // Heights 50 and 30 with spacing 8 and padding 16 give offsets 16 and 74, and a content height
    // of 74 + 30 + 16 = 120.
    qreal y = padding;
    for (qreal h : std::as_const(m_heights)) {
        m_offsets.append(y);
        y += h + spacing;
    }
    // Setting the range can clamp the scroll value and so run relayout at once; the new heights,
    // offsets and callbacks must be in place by now. The explicit relayout covers an unchanged
    // value.
    updateRange();
    relayout();
    for (QWidget *spare : std::as_const(m_spares)) {
        view_rebuild::retire(spare);
    }
    m_spares.clear();
}

qreal PosLazyList::offsetOf(int index) const
{
    return index >= 0 && index < m_offsets.size() ? m_offsets.at(index) : 0;
}

qreal PosLazyList::contentHeight() const
{
    if (m_heights.isEmpty()) {
        return 0;
    }
    return m_offsets.last() + m_heights.last() + m_padding;
}

int PosLazyList::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void PosLazyList::animateTo(int index)
{
    if (index < 0 || index >= count()) {
        return;
    }
    // Taking the padding off leaves that much room above the item and sends item 0 to 0. With
    // offset 74, padding 16 and a maximum of 20, the 58 is clamped to 20.
    const int target = std::clamp(
        int(std::lround(offsetOf(index) - m_padding)), 0, verticalScrollBar()->maximum());
    m_jump->stop();
    m_jump->setStartValue(verticalScrollBar()->value());
    m_jump->setEndValue(target);
    m_jump->start();
}

void PosLazyList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
    relayout();
}

void PosLazyList::scrollContentsBy(int, int)
{
    relayout();
}

bool PosLazyList::viewportEvent(QEvent *event)
{
    // Items are widgets of their own; the viewport itself paints nothing.
    if (event->type() == QEvent::Paint) {
        return false;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PosLazyList::updateRange()
{
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight())) - page));
}

void PosLazyList::relayout()
{
    const int top = verticalScrollBar()->value();
    const int view = viewport()->height();
    const qreal from = top - kBuildMargin;
    const qreal to = top + view + kBuildMargin;
    // Items whose span meets [from, to]: the offsets are sorted, so search for the ends.
    const auto firstIt = std::lower_bound(m_offsets.begin(), m_offsets.end(), from);
    int first = int(firstIt - m_offsets.begin());
    // The item before may still reach into the range.
    if (first > 0 && m_offsets.at(first - 1) + m_heights.at(first - 1) >= from) {
        // One step is enough while spacing is not negative: with from at 750, an item at 700 of
        // height 60 ends at 760 and still counts.
        --first;
    }
    // The last item starting at or before the lower end; an empty list gives -1, so nothing is
    // built.
    const int last
        = int(std::upper_bound(m_offsets.begin(), m_offsets.end(), to) - m_offsets.begin()) - 1;

    for (auto it = m_built.begin(); it != m_built.end();) {
        if (it.key() < first || it.key() > last) {
            view_rebuild::retire(it.value());
            it = m_built.erase(it);
        } else {
            ++it;
        }
    }
    const int width = viewport()->width();
    const int side = int(std::lround(m_padding));
    for (int i = first; i <= last && i < count(); ++i) {
        QWidget *item = m_built.value(i, nullptr);
        // Spares are collected only when setItems got a reuse callback, so m_reuse is callable
        // here. Taking one sets item, which ends the search.
        for (qsizetype s = m_spares.size() - 1; !item && s >= 0; --s) {
            if (m_reuse(m_spares.at(s), i)) {
                item = m_spares.takeAt(s);
                m_built.insert(i, item);
            }
        }
        if (!item && m_builder) {
            item = m_builder(i);
            if (!item) {
                continue;
            }
            item->setParent(viewport());
            m_built.insert(i, item);
        }
        if (!item) {
            continue;
        }
        item->setGeometry(side, int(std::lround(m_offsets.at(i))) - top,
            std::max(0, width - 2 * side), int(std::lround(m_heights.at(i))));
        // setParent hides a widget, so a newly built one must be shown.
        item->show();
    }
}

PosGridRow::PosGridRow(int columns, qreal gap, QWidget *parent)
    : QWidget(parent)
    , m_columns(std::max(1, columns))
    , m_gap(gap)
{ }

void PosGridRow::addCell(QWidget *cell)
{
    cell->setParent(this);
    m_cells.append(cell);
}

void PosGridRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const qreal cellWidth = (width() - m_gap * (m_columns - 1)) / m_columns;
    for (int i = 0; i < m_cells.size(); ++i) {
        const qreal x = i * (cellWidth + m_gap);
        // Rounding both edges rather than the width stops errors adding up: at width 310 with 3
        // columns and gap 10, the cells span 0 to 97, 107 to 203 and 213 to 310.
        const int left = int(std::lround(x));
        const int right = int(std::lround(x + cellWidth));
        const int top = int(std::lround(m_topInset));
        m_cells.at(i)->setGeometry(
            left, top, std::max(0, right - left), std::max(0, height() - top));
    }
}

QList<qreal> posGridRowHeights(int count, int columns, qreal rowHeight)
{
    // Rounds up: 7 cells in 3 columns make (7 + 2) / 3 = 3 rows.
    const int rows = columns > 0 ? (count + columns - 1) / columns : 0;
    return QList<qreal>(rows, rowHeight);
}
