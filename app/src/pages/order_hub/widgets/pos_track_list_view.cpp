/*
 * Draws the order list as a column: tabs, tools and headings, then the rows or an empty message,
 * then a footer and a bulk bar. setContent stores the model, actions and layout first, because the
 * rebuild steps and the taps read them from the members. The top and the footer are made again
 * only when a recorded shape of what they show differs; the rows go through the lazy list, which
 * is offered ways to keep or refill widgets. Taps look up their callback when they happen, so
 * widgets that survive a rebuild still reach the newest actions. Scrolling, resizing and new
 * content all end in one check that reports when the end is near.
 */
#include "pages/order_hub/widgets/pos_track_list_view.h"

#include "pages/order_hub/widgets/pos_track_row_view.h"
#include "shared/components/design/pos_badges.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_flow_box.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/pos_lazy_list.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// How far from the bottom, in pixels, the list counts as near its end. With a scroll maximum of
// 1000, the report starts at a value of 840.
constexpr int kNearEndPx = 160;

QLabel *listText(
    const QString &text, const PosTextStyle &style, QWidget *parent, const QString &name = {})
{
    QLabel *label = posStyledLabel(text, style, parent);
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    return label;
}

QLabel *listIcon(PosIcon icon, const QColor &colour, qreal size, QWidget *parent)
{
    auto *label = new QLabel(QString(PosIcons::glyph(icon)), parent);
    label->setFont(PosIcons::font(size));
    // The colour goes through the palette, not a style sheet, in line with the reason given in
    // paintEvent.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

// A flat pressable with children laid out by the caller: a tab, a tool or a chip.
class ListPressable : public PosPressable
{
public:
    // An empty outline or underline is simply not drawn, so one class serves tabs (underline only)
    // and tools and chips (outline only).
    ListPressable(QColor fill, std::optional<QColor> outline, std::optional<QColor> underline,
        qreal radius, QWidget *parent)
        : PosPressable(parent)
        , m_fill(std::move(fill))
        , m_outline(std::move(outline))
        , m_underline(std::move(underline))
        , m_radius(radius)
    { }
    bool selected = false;
    void posAccessibleState(QAccessible::State &state) const override
    {
        // The base fills in its own state first and this adds to it. Tools and chips also report
        // as selectable, but since nothing sets their flag they read as not selected.
        PosPressable::posAccessibleState(state);
        state.selectable = true;
        state.selected = selected;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset centres the 1 wide pen on whole pixels and keeps it inside the
        // widget: at a width of 100 the outline runs from 0.5 to 99.5.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_outline ? QPen(*m_outline, 1) : Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(r, m_radius, m_radius);
        if (m_underline) {
            p.fillRect(QRectF(0, height() - 2, width(), 2), *m_underline);
        }
    }

private:
    QColor m_fill;
    std::optional<QColor> m_outline;
    std::optional<QColor> m_underline;
    qreal m_radius;
};

QWidget *listRule(QWidget *parent)
{
    auto *rule = new QWidget(parent);
    rule->setFixedHeight(1);
    // Without this a plain widget does not paint its palette's window colour, and the rule would
    // be invisible.
    rule->setAutoFillBackground(true);
    QPalette p = rule->palette();
    p.setColor(QPalette::Window, PosColors::line);
    rule->setPalette(p);
    return rule;
}

} // namespace

// Takes a pointer to the member rather than the callback itself, so the callback is picked from
// m_actions at the moment of the tap and not when the button was made.
template<class Action> void PosTrackListView::act(Action PosTrackListActions::*member) const
{
    view_rebuild::callCopy(m_actions.*member);
}

PosTrackListView::Columns PosTrackListView::columnsFor(const PosLayout &layout)
{
    // A kitchen width of 0 means the column is left out, which rebuildTop checks before adding its
    // heading. The order column has no width here, because it takes what the others leave.
    Columns columns = (layout.tier() == PosTier::compact) ? Columns { 70, 128, 0, 104, 10 }
                                                          : Columns { 72, 150, 120, 120, 12 };
    // The due column holds its widest caption whole: an order up to an hour late.
    const int caption
        = QFontMetrics(PosText::caption().font()).horizontalAdvance(QStringLiteral("Overdue 59m"));
    // Measured because the caption's width depends on the font in use. If the text measures 80, a
    // due column of 70 grows to 82; a column that is already wide enough keeps its width.
    columns.due = std::max(columns.due, caption + 2);
    return columns;
}

PosTrackListView::PosTrackListView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("posTrackListView"));
    m_layoutBox = new QVBoxLayout(this);
    m_layoutBox->setContentsMargins(1, 1, 1, 1);
    m_layoutBox->setSpacing(0);
    // The top, footer and bulk bar start as empty widgets so that the first rebuild has something
    // to retire and, for the lower two, a place in the layout to look up. The list and the empty
    // message both stretch; rebuildRows shows one of them at a time.
    m_top = new QWidget(this);
    m_layoutBox->addWidget(m_top);
    m_list = new PosLazyList(this);
    m_list->setObjectName(QStringLiteral("trackList"));
    m_layoutBox->addWidget(m_list, 1);
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("trackEmpty"));
    m_layoutBox->addWidget(m_empty, 1);
    m_footer = new QWidget(this);
    m_layoutBox->addWidget(m_footer);
    m_bulkBar = new QWidget(this);
    m_layoutBox->addWidget(m_bulkBar);
    // Two signals are needed: the value changes when the user scrolls, while the range changes
    // when rows are added or the height changes without any scrolling.
    connect(
        m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkNearEnd(); });
    connect(
        m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkNearEnd(); });
}

void PosTrackListView::setContent(
    PosTrackListModel model, PosTrackListActions actions, PosLayout layout)
{
    // These three are stored before any rebuild step, since each step reads the members. The end
    // check comes last, when the list already holds the new rows.
    m_model = std::move(model);
    m_actions = std::move(actions);
    m_layout = layout;
    rebuildTop();
    rebuildRows();
    rebuildFooter();
    checkNearEnd();
}

void PosTrackListView::paintEvent(QPaintEvent *)
{
    // Painted rather than styled: a style sheet here would route every row's widgets through the
    // style sheet engine, which makes each new row several times dearer to build.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(PosColors::line, 1));
    painter.setBrush(PosColors::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void PosTrackListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height decides how many rows fit, so a taller window can bring the end into reach
    // without a scroll.
    checkNearEnd();
}

// Keeps no record of earlier reports, so it can report many times while the list stays near its
// end; whoever receives the call decides whether to load. An empty list reports nothing, and a
// scroll maximum of 0 is reported as everything fitting.
void PosTrackListView::checkNearEnd()
{
    if (!m_actions.onNearEnd || m_model.rows.isEmpty()) {
        return;
    }
    const QScrollBar *bar = m_list->verticalScrollBar();
    if (bar->maximum() <= 0) {
        m_actions.onNearEnd(true);
    } else if (bar->value() >= bar->maximum() - kNearEndPx) {
        m_actions.onNearEnd(false);
    }
}

void PosTrackListView::rebuildTop()
{
    // Holds everything the top draws. Anything new that is drawn there must be added here too, or
    // a change to it would leave the old widgets standing. Callbacks are left out on purpose, as
    // taps read them later; only whether the clear and drivers ones exist counts, because that
    // decides if their buttons appear.
    TopShape shape { m_model.tabs, m_model.tabsEnabled, m_model.tabLoading,
        m_model.activeFilterCount, {}, m_model.canClearFilters && m_actions.onClearFilters,
        bool(m_actions.onDrivers), m_layout };
    for (const PosTrackFilterChip &chip : m_model.filterChips) {
        shape.chips.append(chip.label);
    }
    if (m_topShape == shape) {
        return;
    }
    m_topShape = shape;
    const QPointer<PosTrackListView> self(this);
    // The old bar may hold the tab whose tap asked for this rebuild.
    view_rebuild::retire(m_top);
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("trackTop"));
    m_layoutBox->insertWidget(0, m_top);
    auto *box = new QVBoxLayout(m_top);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    const bool regular = !(m_layout.tier() == PosTier::compact);

    // Tabs and tools.
    auto *strip = new QHBoxLayout();
    strip->setContentsMargins(8, 0, 8, 0);
    strip->setSpacing(4);
    for (const PosTrackTab &tab : m_model.tabs) {
        auto *view = new ListPressable(PosColors::white, std::nullopt,
            tab.active ? std::optional<QColor>(PosColors::primary) : std::nullopt, 0, m_top);
        view->setObjectName(QStringLiteral("trackTab_") + tab.key);
        view->setFixedHeight(qRound(m_layout.tabHeight()));
        view->setAccessibleName(tab.label + QStringLiteral(", ") + QString::number(tab.count));
        view->selected = tab.active;
        auto *row = new QHBoxLayout(view);
        row->setContentsMargins(10, 0, 10, 0);
        row->setSpacing(6);
        const QColor ink = tab.active ? PosColors::primary : PosColors::muted;
        row->addWidget(listText(tab.label,
            (tab.active ? PosText::label().withWeight(QFont::Bold) : PosText::label())
                .withColor(ink),
            view));
        // The spinner takes the place of the count on the active tab only; other tabs keep theirs
        // during loading.
        if (tab.active && m_model.tabLoading) {
            auto *spinner = new PosSpinner(14, view);
            spinner->setObjectName(QStringLiteral("trackTabSpinner"));
            row->addWidget(spinner);
        } else {
            row->addWidget(new PosCountBadge(int(tab.count),
                tab.active ? PosColors::primary : PosColors::surfaceAlt,
                tab.active ? PosColors::white : PosColors::muted, 18, view));
        }
        // Copied because tab refers into m_model, which the next setContent replaces while this
        // button may still be in use.
        const QString key = tab.key;
        connect(view, &PosPressable::clicked, view, [self, key] {
            if (self && self->m_model.tabsEnabled) {
                view_rebuild::callCopy(self->m_actions.onTab, key);
            }
        });
        strip->addWidget(view);
    }
    strip->addStretch();

    const int filters = m_model.activeFilterCount;
    auto *filtersTool = new ListPressable(filters > 0 ? PosColors::infoSoft : PosColors::white,
        filters > 0 ? PosColors::info : PosColors::line, std::nullopt, 8, m_top);
    filtersTool->setObjectName(QStringLiteral("trackFilters"));
    filtersTool->setAccessibleName(QStringLiteral("Filters, %1 active").arg(filters));
    {
        auto *row = new QHBoxLayout(filtersTool);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(6);
        const QColor ink = filters > 0 ? PosColors::info : PosColors::ink;
        row->addWidget(listIcon(PosIcon::tag, ink, 16, filtersTool));
        // In the compact tier only the icon and any count are shown, so the accessible name above
        // is what still says what the tool is.
        if (regular) {
            row->addWidget(
                listText(QStringLiteral("Filters"), PosText::label().withColor(ink), filtersTool));
        }
        if (filters > 0) {
            row->addWidget(
                new PosCountBadge(filters, PosColors::info, PosColors::white, 18, filtersTool));
        }
    }
    connect(filtersTool, &PosPressable::clicked, filtersTool, [self] {
        if (self) {
            self->act(&PosTrackListActions::onFilters);
        }
    });
    strip->addWidget(filtersTool);
    // Set again on each rebuild, as the earlier tool goes away with the retired bar.
    m_filtersTool = filtersTool;
    if (m_actions.onDrivers) {
        auto *drivers
            = new ListPressable(PosColors::white, PosColors::line, std::nullopt, 8, m_top);
        drivers->setObjectName(QStringLiteral("trackDrivers"));
        drivers->setAccessibleName(QStringLiteral("Drivers"));
        auto *row = new QHBoxLayout(drivers);
        row->setContentsMargins(10, 6, 10, 6);
        row->addWidget(listIcon(PosIcon::deliveryTruck, PosColors::ink, 16, drivers));
        if (regular) {
            row->addWidget(listText(QStringLiteral("Drivers"), PosText::label(), drivers));
        }
        connect(drivers, &PosPressable::clicked, drivers, [self] {
            if (self) {
                self->act(&PosTrackListActions::onDrivers);
            }
        });
        strip->addWidget(drivers);
    }
    box->addLayout(strip);

    // Filter chips.
    if (!m_model.filterChips.isEmpty()) {
        auto *chips = new PosFlowBox(6, m_top);
        chips->setObjectName(QStringLiteral("trackFilterChips"));
        for (qsizetype i = 0; i < m_model.filterChips.size(); ++i) {
            const PosTrackFilterChip &chip = m_model.filterChips.at(i);
            auto *view = new ListPressable(
                PosColors::infoSoft, PosColors::infoLine, std::nullopt, 8, chips);
            view->setObjectName(QStringLiteral("trackFilterChip"));
            view->setAccessibleName(QStringLiteral("Remove filter ") + chip.label);
            auto *row = new QHBoxLayout(view);
            row->setContentsMargins(10, 4, 8, 4);
            row->setSpacing(4);
            row->addWidget(
                listText(chip.label, PosText::caption().withColor(PosColors::info), view));
            row->addWidget(listIcon(PosIcon::close, PosColors::info, 12, view));
            // The chip is found by its index at the time of the tap, so the newest onRemove runs.
            // This holds because any change in the labels or their order makes new chips; the
            // bound check covers a tap that arrives after the model has shrunk but before the bar
            // is replaced.
            connect(view, &PosPressable::clicked, view, [self, i] {
                if (self && i < self->m_model.filterChips.size()) {
                    view_rebuild::callCopy(self->m_model.filterChips.at(i).onRemove);
                }
            });
            chips->add(view);
        }
        // The clear button sits in the same flow box as the chips, so it is not shown when there
        // are none, whatever the model allows.
        if (shape.canClear) {
            auto *clear = new PosButton(
                QStringLiteral("Clear all"), PosButtonKind::ghost, PosButtonSize::xs, chips);
            clear->setObjectName(QStringLiteral("trackClearFilters"));
            connect(clear, &PosButton::clicked, clear, [self] {
                if (self) {
                    self->act(&PosTrackListActions::onClearFilters);
                }
            });
            chips->add(clear);
        }
        auto *wrap = new QHBoxLayout();
        wrap->setContentsMargins(12, 6, 12, 6);
        wrap->addWidget(chips);
        box->addLayout(wrap);
    }
    box->addWidget(listRule(m_top));

    // Column headings.
    const Columns cols = columnsFor(m_layout);
    auto *heads = new QHBoxLayout();
    heads->setContentsMargins(16, 6, 16, 6);
    heads->setSpacing(cols.gap);
    const PosTextStyle overline = PosText::overline().withColor(PosColors::muted);
    // A width of 0 makes the heading stretch. ORDER uses this to fill the space between the fixed
    // columns, which keeps STATUS and the columns after it against the right side.
    const auto head = [&](const QString &text, int width, Qt::Alignment align = Qt::AlignLeft) {
        QLabel *label = listText(text, overline, m_top);
        label->setAlignment(align | Qt::AlignVCenter);
        if (width > 0) {
            label->setFixedWidth(width);
            heads->addWidget(label);
        } else {
            heads->addWidget(label, 1);
        }
    };
    head(QStringLiteral("DUE"), cols.due);
    head(QStringLiteral("ORDER"), 0);
    head(QStringLiteral("STATUS"), cols.status);
    if (cols.kitchen > 0) {
        head(QStringLiteral("KITCHEN"), cols.kitchen);
    }
    head(QStringLiteral("DRIVER / PAY"), cols.trailing, Qt::AlignRight);
    box->addLayout(heads);
    box->addWidget(listRule(m_top));
}

void PosTrackListView::rebuildRows()
{
    // Unlike the top and footer there is no shape to compare, so this runs on every setContent;
    // the savings come from keep and reuse below, which work row by row.
    const bool empty = m_model.rows.isEmpty();
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    if (empty) {
        m_list->setItems({}, 0, 0, nullptr);
        // The message is filled afresh each time, so the earlier icon and texts must go first or
        // they would pile up.
        view_rebuild::retireChildren(m_empty);
        auto *box = new QVBoxLayout(m_empty);
        box->addStretch();
        QLabel *icon = listIcon(PosIcon::receipt, PosColors::muted, 28, m_empty);
        icon->setAlignment(Qt::AlignCenter);
        icon->setFixedSize(64, 64);
        // The radius is half of the fixed 64 size, which makes the background a circle.
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 32px;")
                                .arg(PosColors::surfaceAlt.name()));
        box->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *title = listText(
            m_model.emptyTitle, PosText::title(), m_empty, QStringLiteral("trackEmptyTitle"));
        title->setAlignment(Qt::AlignCenter);
        box->addWidget(title);
        if (m_model.emptyHint) {
            QLabel *hint = listText(*m_model.emptyHint, PosText::body().withColor(PosColors::muted),
                m_empty, QStringLiteral("trackEmptyHint"));
            hint->setAlignment(Qt::AlignCenter);
            hint->setWordWrap(true);
            box->addWidget(hint);
        }
        box->addStretch();
        return;
    }
    const int rowHeight = PosTrackRowView::heightFor(m_layout);
    QList<qreal> heights(m_model.rows.size(), rowHeight);
    // The search summary is one more list item after the last order. With 20 rows there are 21
    // heights, and index 20 is the summary; the builder and reuse both tell it apart by an index
    // that is not below the row count.
    if (m_model.searchSummary) {
        heights.append(44);
    }
    const QPointer<PosTrackListView> self(this);
    // Rows whose order did not change keep their widgets; the taps read the current actions.
    QHash<QString, int> indexOfId;
    // Lets keep find an order's new place without scanning the rows for each widget. If an id
    // occurs twice, the later index wins.
    indexOfId.reserve(m_model.rows.size());
    for (int i = 0; i < m_model.rows.size(); ++i) {
        indexOfId.insert(m_model.rows.id(i), i);
    }
    // Compared before m_rowsLayout is overwritten on the next line; the other way round it would
    // be true every time, and rows built for another tier would be kept.
    const bool sameLayout = m_rowsLayout == m_layout;
    m_rowsLayout = m_layout;
    // Gives the widget's new index, or -1 when it can't be kept. An unchanged order that moved
    // from place 3 to 5 gives 5; if anything in its row differs, it gives -1. The summary label is
    // not a row, so it also gives -1 and is made again with its new text.
    auto keep = [self, indexOfId, sameLayout](QWidget *item) -> int {
        const auto *row = qobject_cast<PosTrackRowView *>(item);
        if (!self || !row || !sameLayout) {
            return -1;
        }
        const int at = indexOfId.value(row->row().id, -1);
        return at >= 0 && self->m_model.rows.at(at) == row->row() ? at : -1;
    };
    // A row's taps go to the current actions with the id of the order it shows.
    const auto wire = [self](PosTrackRowView *row) {
        // The id is copied when the row is wired and does not follow later changes to the row. A
        // kept row shows the same order, so its callbacks stay right without wiring it again.
        const QString id = row->row().id;
        row->onTap = [self, id] {
            if (self) {
                view_rebuild::callCopy(self->m_actions.onRowTap, id);
            }
        };
        row->onHold = [self, id] {
            if (self) {
                view_rebuild::callCopy(self->m_actions.onRowHold, id);
            }
        };
        row->onTrailingTap = [self, id] {
            if (self) {
                view_rebuild::callCopy(self->m_actions.onTrailingTap, id);
            }
        };
    };
    // A row no longer listed shows a newly listed order in place (a search keystroke changes
    // most rows on screen): making its widgets again is most of the cost of a row.
    auto reuse = [self, sameLayout, wire](QWidget *item, int index) {
        auto *row = qobject_cast<PosTrackRowView *>(item);
        // Refuses a widget that is not a row, a row from another layout, and the summary's index,
        // which has no order behind it. setRow can refuse as well; the conditions before it run
        // first, so rows.at is not reached with an index out of range.
        if (!self || !row || !sameLayout || index >= self->m_model.rows.size()
            || !row->setRow(self->m_model.rows.at(index), self->m_layout)) {
            return false;
        }
        // Until this runs, the callbacks still hold the id of the order shown before, and a tap
        // would open that one.
        wire(row);
        return true;
    };
    m_list->setItems(
        heights, 0, 0,
        [self, rowHeight, wire](int index) -> QWidget * {
            if (!self) {
                return nullptr;
            }
            // Indexes are checked against the model as it is when the list asks for the widget,
            // which can be later than this call.
            if (index >= self->m_model.rows.size()) {
                QLabel *summary = listText(self->m_model.searchSummary.value_or(QString()),
                    PosText::caption().withColor(PosColors::muted), nullptr,
                    QStringLiteral("trackSearchSummary"));
                summary->setAlignment(Qt::AlignCenter);
                return summary;
            }
            auto *row = new PosTrackRowView(self->m_model.rows.at(index), self->m_layout);
            // Must equal the height given to the list for this index, or the row would not match
            // the space set aside for it.
            row->setFixedHeight(rowHeight);
            wire(row);
            return row;
        },
        keep, reuse);
}

void PosTrackListView::rebuildFooter()
{
    // Works like the top's shape: it lists all that the footer and bulk bar draw. Buttons that
    // need a callback count as available only when the model allows them and the callback is set,
    // so the load button turns disabled when OrderList leaves onLoadMore out during loading.
    const FooterShape shape { m_model.errorText, m_model.footerStatus, m_model.loadMoreLabel,
        m_model.canLoadMore && m_actions.onLoadMore != nullptr, m_model.loadingMore,
        m_model.selectedCount, m_model.showCompleteAll && m_actions.onCompleteAll != nullptr,
        m_model.completingAll, m_actions.onBulkAction ? m_model.bulkActionLabel : std::nullopt,
        m_layout };
    if (m_footerShape == shape) {
        return;
    }
    m_footerShape = shape;
    const QPointer<PosTrackListView> self(this);
    // Makes the slot for a button from a pointer to the action's member. The slot checks that the
    // view still exists and then goes through act, so it runs the callback that is current at the
    // tap.
    const auto tap = [self](std::function<void()> PosTrackListActions::*member) {
        return [self, member] {
            if (self) {
                self->act(member);
            }
        };
    };
    // Read before the old footer is retired, while it still has its place. A negative index would
    // make insertWidget add the new footer at the end, below the bulk bar.
    const int index = m_layoutBox->indexOf(m_footer);
    // The old footer and bulk bar may hold the button whose tap asked for this rebuild.
    view_rebuild::retire(m_footer);
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("trackFooter"));
    m_layoutBox->insertWidget(index, m_footer);
    auto *outer = new QVBoxLayout(m_footer);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(listRule(m_footer));
    auto *row = new QHBoxLayout();
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(8);
    // An error replaces the status text and the load button together, so Retry is then the
    // footer's only way to ask for more.
    if (m_model.errorText) {
        row->addWidget(listIcon(PosIcon::errorCircle, PosColors::danger, 16, m_footer));
        row->addWidget(listText(*m_model.errorText, PosText::caption().withColor(PosColors::danger),
                           m_footer, QStringLiteral("trackFooterError")),
            1);
        auto *retry = new PosButton(
            QStringLiteral("Retry"), PosButtonKind::ghost, PosButtonSize::xs, m_footer);
        retry->setObjectName(QStringLiteral("trackRetry"));
        connect(retry, &PosButton::clicked, retry, tap(&PosTrackListActions::onRetry));
        row->addWidget(retry);
    } else {
        auto *dot = new QLabel(m_footer);
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 4px;").arg(PosColors::primary.name()));
        row->addWidget(dot);
        row->addWidget(
            listText(m_model.footerStatus, PosText::caption().withColor(PosColors::muted), m_footer,
                QStringLiteral("trackFooterStatus")),
            1);
        if (m_model.loadMoreLabel) {
            auto *more = new PosButton(
                *m_model.loadMoreLabel, PosButtonKind::ghost, PosButtonSize::xs, m_footer);
            more->setObjectName(QStringLiteral("trackLoadMore"));
            // No label leaves the button out; a label without permission to load shows it
            // disabled.
            more->setEnabled(shape.canLoadMore);
            more->setLoading(m_model.loadingMore);
            connect(more, &PosButton::clicked, more, tap(&PosTrackListActions::onLoadMore));
            row->addWidget(more);
        }
    }
    outer->addLayout(row);

    // Bulk bar.
    const int bulkIndex = m_layoutBox->indexOf(m_bulkBar);
    view_rebuild::retire(m_bulkBar);
    m_bulkBar = new QWidget(this);
    m_bulkBar->setObjectName(QStringLiteral("trackBulkBar"));
    m_layoutBox->insertWidget(bulkIndex, m_bulkBar);
    const bool selecting = m_model.selectedCount > 0;
    m_bulkBar->setAutoFillBackground(true);
    QPalette p = m_bulkBar->palette();
    // The tint shows that a selection is active. It depends on selectedCount, which is part of the
    // shape, so going from 0 to 1 selected makes the bar again.
    p.setColor(QPalette::Window, selecting ? PosColors::infoSoft : PosColors::surface);
    m_bulkBar->setPalette(p);
    auto *bar = new QHBoxLayout(m_bulkBar);
    bar->setContentsMargins(16, 8, 12, 8);
    bar->setSpacing(8);
    const PosButtonSize size
        = (m_layout.tier() == PosTier::compact) ? PosButtonSize::sm : PosButtonSize::md;
    if (selecting) {
        bar->addWidget(listText(QStringLiteral("%1 selected").arg(m_model.selectedCount),
            PosText::label().withColor(PosColors::info), m_bulkBar,
            QStringLiteral("trackSelectedCount")));
        auto *clear = new PosButton(
            QStringLiteral("Clear selection"), PosButtonKind::ghost, PosButtonSize::sm, m_bulkBar);
        clear->setObjectName(QStringLiteral("trackClearSelection"));
        clear->setAccessibleName(QStringLiteral("Clear selection"));
        connect(clear, &PosButton::clicked, clear, tap(&PosTrackListActions::onClearSelection));
        bar->addWidget(clear);
    } else {
        bar->addWidget(listText(QStringLiteral("Hold a row to select several"),
            PosText::caption().withColor(PosColors::muted), m_bulkBar,
            QStringLiteral("trackHint")));
    }
    bar->addStretch();
    // Hidden during a selection, so that an action on all paid orders does not stand beside one
    // meant for the selected ones.
    if (!selecting && shape.completeAll) {
        auto *all = new PosButton(
            QStringLiteral("Complete all paid"), PosButtonKind::outline, size, m_bulkBar);
        all->setObjectName(QStringLiteral("trackCompleteAll"));
        all->setLoading(shape.completingAll);
        connect(all, &PosButton::clicked, all, tap(&PosTrackListActions::onCompleteAll));
        bar->addWidget(all);
    }
    // Taken from the shape, not the model: there the label is empty when no callback is set, so a
    // button that could do nothing is not drawn. It does not depend on a selection being active.
    if (shape.bulkLabel) {
        auto *bulk = new PosButton(*shape.bulkLabel, PosButtonKind::outline, size, m_bulkBar);
        bulk->setObjectName(QStringLiteral("trackBulkAction"));
        bulk->setLeadingIcon(PosIcon::deliveryTruck);
        connect(bulk, &PosButton::clicked, bulk, tap(&PosTrackListActions::onBulkAction));
        bar->addWidget(bulk);
    }
}
