/*
 * Places items in rows with one routine for measuring and moving. heightForWidth runs place
 * without touching the items and setGeometry runs it again to move them, so the height asked for
 * matches the rows laid out. Items still held at destruction are deleted.
 */
#include "shared/components/order_panel/pos_wrap_layout.h"

#include <QWidget>

#include <algorithm>

PosWrapLayout::PosWrapLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

PosWrapLayout::~PosWrapLayout()
{
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void PosWrapLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *PosWrapLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int PosWrapLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize PosWrapLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items) {
        size = size.expandedTo(item->minimumSize());
    }
    return size;
}

QSize PosWrapLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        width += item->sizeHint().width() + (width > 0 ? m_gap : 0);
        height = std::max(height, item->sizeHint().height());
    }
    return QSize(width, height);
}

void PosWrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int PosWrapLayout::place(const QRect &rect, bool apply) const
{
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty()) {
            continue;
        }
        QSize hint = item->sizeHint();
        // An item wider than the whole row is cut to the row's width.
        hint.setWidth(std::min(hint.width(), rect.width()));
        // QRect::right() is x + width - 1, hence the + 1. With a width of 100 and a gap of 8, two
        // items of 46 share a row (46 + 8 + 46 = 100), while a second one of 47 wraps. The first
        // item of a row stays put.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        if (apply) {
            item->setGeometry(QRect(QPoint(x, y), hint));
        }
        x += hint.width() + m_gap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y();
}
