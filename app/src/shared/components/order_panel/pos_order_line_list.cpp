#include "shared/components/order_panel/pos_order_line_list.h"

#include "shared/components/design/pos_rule.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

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
    const PosOrderLine &line, const PosOrderLineListInput &input)
{
    auto *view = new PosOrderLineView(line, input.editable, input.dense, input.actions, m_list);
    const QString key = line.key;
    connect(view, &PosPressable::clicked, this, [this, key] { emit lineTapped(key); });
    view->installEventFilter(this);
    return view;
}

void PosOrderLineList::setLines(const PosOrderLineListInput &input)
{
    const Shape shape = shapeOf(input);
    if (m_shape != shape) {
        // Other controls on every line: none of the old views fits.
        m_lines.clear();
        m_shape = shape;
    }
    QHash<QString, PosOrderLineView *> kept;
    bool sameOrder = false;
    for (const PosOrderGroup &group : input.groups) {
        for (const PosOrderLine &line : group.lines) {
            PosOrderLineView *old = m_lines.value(line.key);
            sameOrder = sameOrder || old != nullptr;
            if (old && old->line() == line) {
                kept.insert(line.key, old);
            }
        }
    }
    pickAnchor(&kept);
    const QSet<QWidget *> keptViews(kept.begin(), kept.end());
    // The views that go leave together: each widget that leaves the window on its own walks the
    // window's whole focus chain, which made replacing the lines of a long order quadratic. Moved
    // into one hidden holder in the same window they walk nothing, and the holder leaves once.
    QWidget *gone = nullptr;
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget(); w && !keptViews.contains(w)) {
            if (!gone) {
                gone = new QWidget(m_list);
                gone->hide();
            }
            w->setParent(gone);
        }
        delete item;
    }
    view_rebuild::retire(gone);

    m_lines.clear();
    m_order.clear();
    // Shown at once, so that what a caller looks up right after is what staff see. The column is
    // laid out once, when every line is in: a widget shown in a laid-out parent lays out the
    // whole column again, which made filling the list of a long order quadratic.
    m_column->setEnabled(false);
    const auto add = [this](QWidget *widget) {
        m_column->addWidget(widget);
        // At the column's width from the start: its text is wrapped once, not at a made-up
        // width first.
        widget->resize(m_list->width(), widget->height());
        widget->show();
    };
    bool firstGroup = true;
    for (const PosOrderGroup &group : input.groups) {
        if (!firstGroup) {
            add(posRule(m_list));
        }
        firstGroup = false;
        QLabel *heading = posStyledLabel(group.categoryName.toUpper(), PosText::overline(), m_list);
        heading->setObjectName(QStringLiteral("orderPanelGroup"));
        heading->setContentsMargins(kLineListPad, 12, kLineListPad, 4);
        add(heading);
        bool firstLine = true;
        for (const PosOrderLine &line : group.lines) {
            if (!firstLine) {
                add(posRule(m_list));
            }
            firstLine = false;
            PosOrderLineView *view = kept.take(line.key);
            if (!view) {
                view = makeLine(line, input);
            }
            view->setExpanded(input.isExpanded && input.isExpanded(line.key));
            m_lines.insert(line.key, view);
            m_order.append(view);
            add(view);
        }
    }
    if (input.orderNote) {
        add(posRule(m_list));
        add(orderNoteRow(*input.orderNote, m_list));
    }
    m_column->addStretch(1);
    m_column->setEnabled(true);
    m_column->activate();
    if (!sameOrder) {
        m_anchor.clear();
        m_holding = true;
        verticalScrollBar()->setValue(0);
        m_holding = false;
    }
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
        if (view->geometry().bottom() < top) {
            continue;
        }
        if (!candidates || candidates->value(view->key()) == view) {
            m_anchor = view;
            m_anchorOffset = view->y() - top;
            return;
        }
    }
}

void PosOrderLineList::holdAnchor()
{
    if (!m_anchor || m_holding) {
        return;
    }
    m_holding = true;
    verticalScrollBar()->setValue(m_anchor->y() - m_anchorOffset);
    m_holding = false;
}

bool PosOrderLineList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move && watched == m_anchor.data()) {
        holdAnchor();
    }
    return QScrollArea::eventFilter(watched, event);
}
