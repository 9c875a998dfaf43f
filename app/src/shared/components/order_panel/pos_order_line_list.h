#pragma once

#include "shared/components/order_panel/model/pos_order_view_models.h"
#include "shared/components/order_panel/pos_order_panel_parts.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <optional>

class QVBoxLayout;

// What the list shows. The actions are the panel's: a line keeps calling the ones it was made
// with, so they should reach the panel's current callbacks.
struct PosOrderLineListInput
{
    QList<PosOrderGroup> groups;
    std::optional<QString> orderNote; // shown under the lines of a read-only panel
    bool editable = false;
    bool dense = false;
    PosOrderLineActions actions;
    std::function<bool(const QString &key)> isExpanded;
};

// The order panel's scrolling list of lines by category. New data updates it by key: a line
// whose content is unchanged keeps its widget, a changed line gets a new one in its place, and
// the list keeps its scroll offset. The line at the top of the view stays where it is on screen
// when lines above it change height, so the line staff are looking at does not jump; a list
// that shares no line with the one before (another order) starts at the top.
class PosOrderLineList : public QScrollArea
{
    Q_OBJECT
public:
    explicit PosOrderLineList(QWidget *parent = nullptr);

    void setLines(const PosOrderLineListInput &input);
    PosOrderLineView *line(const QString &key) const { return m_lines.value(key); }

signals:
    void lineTapped(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Which line views may be reused: those made with the same look and actions.
    struct Shape
    {
        bool editable = false;
        bool dense = false;
        QList<bool> actions;
        friend bool operator==(const Shape &, const Shape &) = default;
    };
    static Shape shapeOf(const PosOrderLineListInput &input);

    PosOrderLineView *makeLine(const PosOrderLine &line, const PosOrderLineListInput &input);
    // The topmost line in view among `candidates` (all lines when none) and its distance from the
    // top of the view.
    void pickAnchor(const QHash<QString, PosOrderLineView *> *candidates = nullptr);
    void holdAnchor();

    QWidget *m_list;
    QVBoxLayout *m_column;
    QHash<QString, PosOrderLineView *> m_lines;
    QList<PosOrderLineView *> m_order; // as shown, top to bottom
    std::optional<Shape> m_shape;
    QPointer<PosOrderLineView> m_anchor;
    int m_anchorOffset = 0;
    bool m_holding = false;
};
