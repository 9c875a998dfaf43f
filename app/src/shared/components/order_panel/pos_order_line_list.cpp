#include "shared/components/order_panel/pos_order_line_list.h"

#include "shared/components/design/pos_rule.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QChildEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

constexpr int kLineListPad = 16;

QWidget *orderNoteRow(const QString &note, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("orderPanelOrderNote"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(kLineListPad, 10, kLineListPad, 10);
    QLabel *glyph = posStyledLabel(QString(PosIcons::glyph(PosIcon::note)),
        PosText::caption().withColor(PosColors::warning), row);
    glyph->setFont(PosIcons::font(16));
    layout->addWidget(glyph, 0, Qt::AlignTop);
    QLabel *text = posStyledLabel(note, PosText::body().withColor(PosColors::warning), row);
    text->setObjectName(QStringLiteral("orderPanelOrderNoteText"));
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return row;
}

// One slice's rows, one under the other at the block's width. Its height for a width is worked
// out from its rows once and kept, so that laying out the list asks nothing of the rows of the
// blocks already in: a word-wrapped label works its text out anew whenever it is asked, and a
// layout over every row of a long order asked each of them on every change of the list.
class LineBlock : public QWidget
{
public:
    explicit LineBlock(QWidget *parent)
        : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The row goes under the others (it becomes the block's child).
    void addRow(QWidget *row)
    {
        if (row->parentWidget() != this) {
            row->setParent(this);
        }
        m_rows.append(row);
        row->show();
        forget();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        for (const Known &known : m_known) {
            if (known.width == width) {
                return known.height;
            }
        }
        int height = 0;
        for (QWidget *row : m_rows) {
            height += rowHeight(row, width);
        }
        m_known[m_nextKnown] = { width, height };
        m_nextKnown = (m_nextKnown + 1) % m_known.size();
        return height;
    }
    QSize sizeHint() const override { return { width(), heightForWidth(width()) }; }
    QSize minimumSizeHint() const override { return { 0, heightForWidth(width()) }; }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            // A row changed its height (a line opened or closed).
            forget();
            placeRows();
            updateGeometry();
            return true;
        case QEvent::ChildRemoved:
            // A kept line moved on to a block of newer rows.
            m_rows.removeIf([gone = static_cast<QChildEvent *>(event)->child()](
                                const QWidget *row) { return row == gone; });
            forget();
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        placeRows();
    }

private:
    static int rowHeight(const QWidget *row, int width)
    {
        if (row->isHidden()) {
            return 0;
        }
        const int wanted
            = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
        return std::clamp(wanted, row->minimumHeight(), row->maximumHeight());
    }
    void placeRows()
    {
        int y = 0;
        for (QWidget *row : std::as_const(m_rows)) {
            const int h = rowHeight(row, width());
            row->setGeometry(0, y, width(), h);
            y += h;
        }
    }

    void forget() { m_known.fill({}); }

    QList<QWidget *> m_rows;
    // The heights worked out last, by width: the scroll area asks at the view's width with and
    // without the scroll bar.
    struct Known
    {
        int width = -1;
        int height = 0;
    };
    mutable std::array<Known, 3> m_known {};
    mutable std::size_t m_nextKnown = 0;
};

} // namespace

PosOrderLineList::PosOrderLineList(QWidget *parent)
    : QScrollArea(parent)
    , m_list(new QWidget(this))
    , m_column(new QVBoxLayout(m_list))
{
    setObjectName(QStringLiteral("orderPanelLines"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setAutoFillBackground(true);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Window, PosColors::white);
    m_list->setPalette(palette);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    setWidget(m_list);
    // A zero wait: the next slice comes once the events that came meanwhile were handled.
    m_nextSlice = new QTimer(this);
    m_nextSlice->setSingleShot(true);
    m_nextSlice->setInterval(0);
    connect(m_nextSlice, &QTimer::timeout, this, [this] {
        if (m_fill) {
            fillSlice(0);
        }
    });
    m_nextRetire = new QTimer(this);
    m_nextRetire->setSingleShot(true);
    m_nextRetire->setInterval(0);
    connect(m_nextRetire, &QTimer::timeout, this, [this] {
        if (!m_retiring.isEmpty()) {
            if (QWidget *block = m_retiring.takeFirst()) {
                block->deleteLater();
            }
        }
        if (!m_retiring.isEmpty()) {
            m_nextRetire->start();
        }
    });
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] {
        if (!m_holding) {
            pickAnchor();
        }
    });
    // The list's new height arrives after its lines moved: the anchor is held again then.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { holdAnchor(); });
}

PosOrderLineList::Shape PosOrderLineList::shapeOf(const PosOrderLineListInput &input)
{
    const PosOrderLineActions &a = input.actions;
    return Shape { input.editable, input.dense,
        { bool(a.onIncrement), bool(a.onDecrement), bool(a.onEditOptions), bool(a.onItemNote),
            bool(a.onRemove) } };
}

PosOrderLineView *PosOrderLineList::makeLine(
    const PosOrderLine &line, const PosOrderLineListInput &input, QWidget *parent)
{
    auto *view = new PosOrderLineView(line, input.editable, input.dense, input.actions, parent);
    const QString key = line.key;
    connect(view, &PosPressable::clicked, this, [this, key] { emit lineTapped(key); });
    view->installEventFilter(this);
    return view;
}

void PosOrderLineList::setLines(const PosOrderLineListInput &input)
{
    m_nextSlice->stop();
    // The views a fill still under way had not put back are the list's too.
    QHash<QString, PosOrderLineView *> old = m_lines;
    if (m_fill) {
        old.insert(m_fill->kept);
        m_fill.reset();
    }
    const Shape shape = shapeOf(input);
    if (m_shape != shape) {
        // Other controls on every line: none of the old views fits.
        old.clear();
        m_shape = shape;
    }
    QHash<QString, PosOrderLineView *> kept;
    bool sameOrder = false;
    QList<Row> rows;
    for (qsizetype g = 0; g < input.groups.size(); ++g) {
        if (g > 0) {
            rows.append({ Row::Kind::rule, g });
        }
        rows.append({ Row::Kind::heading, g });
        const QList<PosOrderLine> &lines = input.groups.at(g).lines;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                rows.append({ Row::Kind::rule, g, i });
            }
            rows.append({ Row::Kind::line, g, i });
            const PosOrderLine &line = lines.at(i);
            PosOrderLineView *previous = old.value(line.key);
            sameOrder = sameOrder || previous != nullptr;
            if (previous && previous->line() == line) {
                kept.insert(line.key, previous);
            }
        }
    }
    if (input.orderNote) {
        rows.append({ Row::Kind::rule });
        rows.append({ Row::Kind::note });
    }
    pickAnchor(&kept);

    // The blocks shown so far step aside, hidden; the kept views leave them as their rows come.
    const int heightBefore = m_list->height();
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *block = item->widget()) {
            block->hide();
            m_oldBlocks.append(block);
        }
        delete item;
    }
    m_column->addStretch(1);
    m_lines.clear();
    m_order.clear();
    m_fill = Fill { input, std::move(rows), 0, std::move(kept) };
    fillSlice(kFirstSliceLines);
    if (m_fill && sameOrder) {
        // While the rest of the rows come, the list keeps its height: the offset holds, and the
        // line in view is back where it was once its slice is in.
        m_list->setMinimumHeight(heightBefore);
    }
    if (!sameOrder) {
        m_anchor.clear();
        m_holding = true;
        verticalScrollBar()->setValue(0);
        m_holding = false;
    }
}

void PosOrderLineList::fillSlice(int lines)
{
    QElapsedTimer took;
    took.start();
    Fill &fill = *m_fill;
    const PosOrderLineListInput &input = fill.input;
    auto *block = new LineBlock(m_list);
    block->hide();
    block->installEventFilter(this);
    // The block is shown, and laid out, once its rows are in: a widget shown in a laid-out
    // parent lays out the whole column again.
    const auto add = [block](QWidget *widget) { block->addRow(widget); };
    int made = 0;
    while (fill.next < fill.rows.size() && (made < lines || took.elapsed() < kSliceTime.count())) {
        const Row row = fill.rows.at(fill.next++);
        switch (row.kind) {
        case Row::Kind::rule:
            add(posRule(block));
            break;
        case Row::Kind::heading: {
            QLabel *heading = posStyledLabel(
                input.groups.at(row.group).categoryName.toUpper(), PosText::overline(), block);
            heading->setObjectName(QStringLiteral("orderPanelGroup"));
            heading->setContentsMargins(kLineListPad, 12, kLineListPad, 4);
            add(heading);
            break;
        }
        case Row::Kind::line: {
            const PosOrderLine &line = input.groups.at(row.group).lines.at(row.line);
            PosOrderLineView *view = fill.kept.take(line.key);
            if (!view) {
                view = makeLine(line, input, block);
                ++made;
            }
            view->setExpanded(input.isExpanded && input.isExpanded(line.key));
            m_lines.insert(line.key, view);
            m_order.append(view);
            add(view);
            break;
        }
        case Row::Kind::note:
            add(orderNoteRow(*input.orderNote, block));
            break;
        }
    }
    // At the column's width from the start: its text is wrapped once, not at a made-up width
    // first.
    block->resize(m_list->width(), block->heightForWidth(m_list->width()));
    m_column->insertWidget(m_column->count() - 1, block);
    block->show();
    if (fill.next < fill.rows.size()) {
        m_nextSlice->start();
        return;
    }
    m_fill.reset();
    m_list->setMinimumHeight(0);
    // What the rows before left behind leaves the window together: each widget that leaves the
    // window on its own walks the window's whole focus chain, which made replacing the lines of
    // a long order quadratic. In one holder in the same window they walk nothing, and the holder
    // leaves once. Its blocks are deleted a block per turn, and later, not now: a tap on one of
    // the old lines may be what brought the new ones.
    if (!m_oldBlocks.isEmpty()) {
        auto *gone = new QWidget(m_list);
        gone->hide();
        for (QWidget *old : std::as_const(m_oldBlocks)) {
            old->setParent(gone);
            m_retiring.append(old);
        }
        m_oldBlocks.clear();
        gone->setParent(nullptr);
        m_retiring.append(gone);
        m_nextRetire->start();
    }
}

PosOrderLineList::~PosOrderLineList()
{
    // The old rows still to go are out of the window: they are not deleted with the list.
    for (const QPointer<QWidget> &old : std::as_const(m_retiring)) {
        delete old.data();
    }
}

int PosOrderLineList::topInList(const QWidget *widget) const
{
    return widget->mapTo(m_list, QPoint(0, 0)).y();
}

void PosOrderLineList::pickAnchor(const QHash<QString, PosOrderLineView *> *candidates)
{
    const int top = verticalScrollBar()->value();
    m_anchor.clear();
    if (top == 0) {
        // At the top the list flows: what is added above is seen.
        return;
    }
    for (PosOrderLineView *view : std::as_const(m_order)) {
        const int y = topInList(view);
        if (y + view->height() <= top) {
            continue;
        }
        if (!candidates || candidates->value(view->key()) == view) {
            m_anchor = view;
            m_anchorOffset = y - top;
            return;
        }
    }
}

void PosOrderLineList::holdAnchor()
{
    if (!m_anchor || m_holding || !m_anchor->isVisibleTo(m_list)) {
        return;
    }
    m_holding = true;
    verticalScrollBar()->setValue(topInList(m_anchor) - m_anchorOffset);
    m_holding = false;
}

bool PosOrderLineList::eventFilter(QObject *watched, QEvent *event)
{
    // The line in view moves in its block, or its block in the list.
    if (event->type() == QEvent::Move && m_anchor
        && (watched == m_anchor.data() || watched == m_anchor->parentWidget())) {
        holdAnchor();
    }
    return QScrollArea::eventFilter(watched, event);
}
