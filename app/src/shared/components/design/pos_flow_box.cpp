/*
 * Measures and places wrapped items with a single routine, layoutAt(): the size queries run it
 * without touching the items, while resizeEvent() applies the positions and then fixes the box to
 * the resulting height.
 */
#include "shared/components/design/pos_flow_box.h"

#include <algorithm>

PosFlowBox::PosFlowBox(int gap, QWidget *parent)
    : QWidget(parent)
    , m_gap(gap)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PosFlowBox::add(QWidget *item)
{
    item->setParent(this);
    m_items.push_back(item);
    updateGeometry();
}

void PosFlowBox::resizeEvent(QResizeEvent *)
{
    const int h = layoutAt(width(), true);
    if (height() != h) {
        setFixedHeight(h);
    }
}

int PosFlowBox::layoutAt(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget *item : m_items) {
        const QSize s = item->sizeHint();
        // An item wider than the whole row gets a row of its own, cut to the row's width.
        const int w = std::min(s.width(), std::max(width, 1));
        // With width 100 and gap 8, items 60 and 40 wide do not share a row: the second would end
        // at 68 + 40 = 108. Testing x > 0 keeps a row's first item from wrapping.
        if (x > 0 && x + w > width) {
            x = 0;
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        if (apply) {
            item->setGeometry(x, y, w, s.height());
        }
        x += w + m_gap;
        rowHeight = std::max(rowHeight, s.height());
    }
    return m_items.isEmpty() ? 0 : y + rowHeight;
}
