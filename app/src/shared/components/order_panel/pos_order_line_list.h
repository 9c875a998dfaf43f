#pragma once

#include "shared/components/order_panel/model/pos_order_view_models.h"
#include "shared/components/order_panel/pos_order_panel_parts.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <chrono>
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
//
// Making a line's widget takes about a millisecond, so the rows of a long order are put in a
// slice at a time, top down, one slice per turn of the event loop, and the screen answers taps
// in between: the first slice makes enough lines to fill the screen, each later one runs for
// about kSliceTime. Each slice's rows sit in a block of their own, so that laying out and showing
// a slice costs the same at the end of a long order as at its start. Until the last slice is in,
// the list keeps its height, so that the scroll offset holds.
class PosOrderLineList : public QScrollArea
{
    Q_OBJECT
public:
    explicit PosOrderLineList(QWidget *parent = nullptr);
    ~PosOrderLineList() override;

    static constexpr int kFirstSliceLines = 20;
    static constexpr std::chrono::milliseconds kSliceTime { 25 };

    void setLines(const PosOrderLineListInput &input);
    // The line's view once its slice is in; none before.
    PosOrderLineView *line(const QString &key) const { return m_lines.value(key); }
    // Rows of the last setLines are still to come.
    bool isFilling() const { return m_fill.has_value(); }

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

    PosOrderLineView *makeLine(
        const PosOrderLine &line, const PosOrderLineListInput &input, QWidget *parent);

    // One row of the list: a group's heading, a line, the order note, or the rule before one.
    struct Row
    {
        enum class Kind { rule, heading, line, note };
        Kind kind;
        qsizetype group = 0;
        qsizetype line = 0;
    };
    // What setLines still has to put in, from `next` on.
    struct Fill
    {
        PosOrderLineListInput input;
        QList<Row> rows;
        qsizetype next = 0;
        // Unchanged lines' views not put back yet, in their old (hidden) blocks meanwhile.
        QHash<QString, PosOrderLineView *> kept;
    };
    // Puts rows in one new block until at least `lines` new lines were made and kSliceTime has
    // passed; the rest waits for the next turn of the event loop.
    void fillSlice(int lines);
    // The block's top in the list.
    int topInList(const QWidget *widget) const;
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
    std::optional<Fill> m_fill;
    // The blocks of the rows before, hidden; they go once the fill is done, a block per turn.
    QList<QWidget *> m_oldBlocks;
    QList<QPointer<QWidget>> m_retiring;
    QTimer *m_nextSlice;
    QTimer *m_nextRetire;
};
