#pragma once

#include <QObject>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

// Lets a finger drag and fling whichever scroll area of a panel it lands on. The panels rebuild
// their lists on every change; one kinetic scroller for the whole panel, routed to the list
// under the finger, keeps the scroller's per-widget gesture set-up (which Qt never frees) from
// piling up with each rebuild.
class TouchScrollRouter : public QObject
{
    Q_OBJECT
public:
    explicit TouchScrollRouter(QWidget *panel);

    // The scroll area a drag starting at the point (in the panel) moves, if any.
    QAbstractScrollArea *areaAt(const QPointF &point) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_panel;
    QPointer<QAbstractScrollArea> m_area;
};
