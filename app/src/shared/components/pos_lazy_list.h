#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// A vertically scrolling list that builds only the items in view and a margin around them, so a
// list of hundreds of rows costs about a screenful. Items have heights known up front; the list
// makes an item's widget when it comes near the view and deletes it once it is well out of view.
class PosLazyList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Makes the widget of one item; the list sets its parent and geometry.
    using Builder = std::function<QWidget *(int index)>;

    // How far beyond the visible part items are built, in pixels.
    static constexpr int kBuildMargin = 250;
    static constexpr int kJumpMs = 200;

    explicit PosLazyList(QWidget *parent = nullptr);

    // Where a built item goes in the new items: its index there, or -1 when it must be built
    // again.
    using Keep = std::function<int(QWidget *item)>;

    // Shows item `index` in a built item the new items do not keep: false when it cannot.
    using Reuse = std::function<bool(QWidget *item, int index)>;

    // Replaces every item; `spacing` goes between neighbours, `padding` above the first item,
    // below the last and at both sides. Built items that `keep` places in the new list stay
    // as they are, moved to their new place; the others are offered to `reuse` for the items
    // that come into view, before the builder makes new ones.
    void setItems(const QList<qreal> &heights, qreal spacing, qreal padding, Builder builder,
        Keep keep = {}, Reuse reuse = {});

    int count() const { return int(m_heights.size()); }
    // The item's widget when it is built, else null.
    QWidget *builtItem(int index) const { return m_built.value(index, nullptr); }
    int builtCount() const { return int(m_built.size()); }
    qreal offsetOf(int index) const;
    qreal contentHeight() const;
    int scrollOffset() const;
    // Scrolls so the item's top is at the top of the view (as far as the list allows), over
    // kJumpMs with an ease-out curve.
    void animateTo(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void updateRange();
    void relayout();

    QList<qreal> m_heights;
    QList<qreal> m_offsets;
    qreal m_spacing = 0;
    qreal m_padding = 0;
    Builder m_builder;
    Reuse m_reuse;
    QHash<int, QWidget *> m_built;
    // Built items the last setItems did not keep, while its layout may reuse them.
    QList<QWidget *> m_spares;
    QVariantAnimation *m_jump;
};

// One row of a tile grid: its children side by side in equal columns with a gap between them.
class PosGridRow : public QWidget
{
    Q_OBJECT
public:
    PosGridRow(int columns, qreal gap, QWidget *parent = nullptr);

    void addCell(QWidget *cell);
    // Space above the cells, inside the row.
    void setTopInset(qreal inset) { m_topInset = inset; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int m_columns;
    qreal m_gap;
    qreal m_topInset = 0;
    QList<QWidget *> m_cells;
};

// Heights of the rows of a grid of `count` cells in `columns` columns.
QList<qreal> posGridRowHeights(int count, int columns, qreal rowHeight);
