/*
 * Routes one kinetic scroller, grabbed on the panel, to the scroll area under the finger. A
 * ScrollPrepare event picks the area and reports its range and position; the Scroll events that
 * follow write their positions to that area's scroll bars. The area is kept between them in a
 * guarded pointer, so events arriving after its deletion move nothing.
 */
#include "shared/components/menu/touch_scroll_router.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QWidget>

TouchScrollRouter::TouchScrollRouter(QWidget *panel)
    : QObject(panel)
    , m_panel(panel)
{
    QScroller::grabGesture(panel, QScroller::TouchGesture);
    panel->installEventFilter(this);
}

QAbstractScrollArea *TouchScrollRouter::areaAt(const QPointF &point) const
{
    // The innermost area under the point that has somewhere to scroll.
    for (QWidget *w = m_panel->childAt(point.toPoint()); w && w != m_panel; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (area
            && (area->verticalScrollBar()->maximum() > 0
                || area->horizontalScrollBar()->maximum() > 0)) {
            return area;
        }
    }
    return nullptr;
}

bool TouchScrollRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_panel) {
        return false;
    }
    if (event->type() == QEvent::ScrollPrepare) {
        auto *prepare = static_cast<QScrollPrepareEvent *>(event);
        m_area = areaAt(prepare->startPos());
        // Ignoring the event tells QScroller not to start a drag here; returning true still keeps
        // it from the panel's own handling.
        if (!m_area) {
            prepare->ignore();
            return true;
        }
        const QScrollBar *h = m_area->horizontalScrollBar();
        const QScrollBar *v = m_area->verticalScrollBar();
        prepare->setViewportSize(m_area->viewport()->size());
        // A list with a vertical maximum of 600 and a horizontal one of 0 gives a range with no
        // width, so it scrolls only up and down.
        prepare->setContentPosRange(QRectF(0, 0, h->maximum(), v->maximum()));
        prepare->setContentPos(QPointF(h->value(), v->value()));
        prepare->accept();
        return true;
    }
    if (event->type() == QEvent::Scroll) {
        const auto *scroll = static_cast<QScrollEvent *>(event);
        if (m_area) {
            m_area->horizontalScrollBar()->setValue(int(scroll->contentPos().x()));
            m_area->verticalScrollBar()->setValue(int(scroll->contentPos().y()));
        }
        return true;
    }
    return false;
}
