/*
 * Builds the customer list panel and redraws it from CustomersListState, which holds the search
 * and its results. Text typed into the search box goes to the state; the state's `changed` signal
 * leads back to render(), which reads the badge count, the loading flag and the rows from it.
 * Heading row and data rows are separate grids that line up because both use setColumns() and the
 * same side margins. The buttons do nothing themselves but run the owner's callbacks. The
 * constructor must connect `changed` before it sets the first search text, and all the widgets
 * render() touches must exist by then.
 */
#include "shared/components/customer/customers_list_view.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_layout.h"
#include "theme/pos_text.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kPad = 16;
constexpr int kSelectWidth = 96;

// The three text columns share the row's width 3 : 2 : 4, "Select" keeps its own.
void setColumns(QGridLayout *grid)
{
    // Stretch factors, not widths: if 900 px are left for the text columns, they get about 300,
    // 200 and 400. Headings and rows both call this, so a change here moves them together.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 4);
    // The heading grid has no widget in this column, so the minimum width alone keeps the space
    // over the "Select" buttons free; without it the headings would spread wider than the cells
    // below them.
    grid->setColumnMinimumWidth(3, kSelectWidth);
    grid->setHorizontalSpacing(12);
}

// Word wrap lets a long name or address make its row taller instead of pushing the other columns
// out of line.
QLabel *cell(const QString &text, const PosTextStyle &style, const QString &name, QWidget *parent)
{
    QLabel *label = posStyledLabel(text, style, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

CustomersListView::CustomersListView(std::shared_ptr<CustomerService> service,
    std::shared_ptr<Timers> timers, CustomersListState::Options options, Callbacks callbacks,
    QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
    , m_state(
          new CustomersListState(std::move(service), std::move(timers), std::move(options), this))
    , m_search(
          new PosSearchField(QStringLiteral("Search here"), 280, PosLayout::kMinTouchTarget, this))
    , m_badge(posStyledLabel(QString(), PosText::tag().withColor(PosColors::primaryDark), this))
    , m_spinner(new PosSpinner(28, this))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("customersList"));
    // A child widget does not paint its own background by default, so the palette colour set below
    // shows only with this on. The badge and the row rules need the same pair of steps.
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, PosColors::surface);
    setPalette(look);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(12);

    auto *back
        = new PosButton(QStringLiteral("Back"), PosButtonKind::ghost, PosButtonSize::sm, this);
    back->setObjectName(QStringLiteral("customersListBack"));
    back->setLeadingIcon(PosIcon::chevronLeft);
    connect(back, &PosButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a callback the owner left unset is skipped.
        // The callback may lead to this view being destroyed, so nothing in the handler touches a
        // member after the call.
        if (m_callbacks.onBack) {
            view_rebuild::callCopy(m_callbacks.onBack);
        }
    });
    column->addWidget(back, 0, Qt::AlignLeft);

    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    QLabel *title = posStyledLabel(QStringLiteral("Customers"), PosText::title(), this);
    title->setObjectName(QStringLiteral("customersListTitle"));
    header->addWidget(title);
    m_badge->setObjectName(QStringLiteral("customersListBadge"));
    m_badge->setAutoFillBackground(true);
    QPalette badgeLook = m_badge->palette();
    badgeLook.setColor(QPalette::Window, PosColors::primarySoft);
    m_badge->setPalette(badgeLook);
    m_badge->setContentsMargins(8, 2, 8, 2);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_search->setObjectName(QStringLiteral("customersListSearch"));
    header->addWidget(m_search);
    auto *add = new PosButton(
        QStringLiteral("Add Customer"), PosButtonKind::primary, PosButtonSize::md, this);
    add->setObjectName(QStringLiteral("customersListAdd"));
    add->setLeadingIcon(PosIcon::add);
    connect(add, &PosButton::clicked, this, [this] {
        if (m_callbacks.onAdd) {
            view_rebuild::callCopy(m_callbacks.onAdd);
        }
    });
    header->addWidget(add);
    column->addLayout(header);

    auto *headings = new QGridLayout();
    setColumns(headings);
    // The left and right margins of 12 must equal those in buildRow(), or the headings shift
    // against the cells.
    headings->setContentsMargins(12, 0, 12, 0);
    const PosTextStyle &overline = PosText::overline().withColor(PosColors::muted);
    headings->addWidget(
        cell(QStringLiteral("Name"), overline, QStringLiteral("customersListHeadName"), this), 0,
        0);
    headings->addWidget(cell(QStringLiteral("Mobile No"), overline,
                            QStringLiteral("customersListHeadMobile"), this),
        0, 1);
    headings->addWidget(
        cell(QStringLiteral("Address"), overline, QStringLiteral("customersListHeadAddress"), this),
        0, 2);
    column->addLayout(headings);

    m_spinner->setObjectName(QStringLiteral("customersListLoading"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_scroll->setObjectName(QStringLiteral("customersListRows"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll);
    column->addStretch(1);

    m_search->setOnChanged([this](const QString &text) { m_state->setSearchText(text); });
    connect(m_state, &CustomersListState::changed, this, &CustomersListView::render);
    // A first search of the empty box: it sends nothing and leaves the table empty.
    m_state->setSearchText(QString());
    // Draws the starting state directly, so the first picture does not depend on whether the
    // search above emitted `changed`.
    render();
}

CustomersListView::~CustomersListView() = default;

void CustomersListView::resizeEvent(QResizeEvent *event)
{
    // The height is cut to a whole number: a layout height of 765 gives rows 382 high.
    QWidget::resizeEvent(event);
    // The rows scroll inside half the screen's height.
    m_scroll->setFixedHeight(int(PosLayout::of(this).size().height() / 2));
}

// Runs at every `changed` and builds the rows anew rather than updating them. While a search is
// loading, only the badge and the visibility change: the old rows stay in the hidden scroll area
// until the next result replaces them.
void CustomersListView::render()
{
    m_badge->setText(customersListBadge(m_state->customers().size()));
    const bool loading = m_state->isLoading();
    m_spinner->setVisible(loading);
    m_scroll->setVisible(!loading);
    if (loading) {
        return;
    }
    // Created without a parent: setWidget() at the end hands it to the scroll area. The early
    // return for loading has to stay above this line, or the widget would leak.
    auto *rows = new QWidget();
    rows->setObjectName(QStringLiteral("customersListRowsContent"));
    auto *list = new QVBoxLayout(rows);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    const QList<CustomersListRow> found = m_state->rows();
    for (int i = 0; i < found.size(); ++i) {
        // buildRow() returns a frame without a parent; adding it to the layout makes `rows` its
        // owner.
        list->addWidget(buildRow(found[i], i));
        auto *rule = new QWidget(rows);
        rule->setFixedHeight(1);
        rule->setAutoFillBackground(true);
        QPalette ruleLook = rule->palette();
        ruleLook.setColor(QPalette::Window, PosColors::line);
        rule->setPalette(ruleLook);
        list->addWidget(rule);
    }
    // The scroll area stretches its content to the full view, so without this a short result would
    // be spread over the height instead of sitting at the top.
    list->addStretch(1);
    m_scroll->setWidget(rows); // deletes the previous rows
}

// The index goes into the object names of the frame and its button, so the third row has
// "customersListRow-2" and "customersListSelect-2". The text labels have the same names in every
// row and are told apart by their frame.
QWidget *CustomersListView::buildRow(const CustomersListRow &row, int index)
{
    auto *line = new QFrame();
    line->setObjectName(QStringLiteral("customersListRow-%1").arg(index));
    line->setFrameShape(QFrame::NoFrame);
    auto *grid = new QGridLayout(line);
    setColumns(grid);
    grid->setContentsMargins(12, 8, 12, 8);
    const PosTextStyle &body = PosText::body();
    grid->addWidget(
        cell(row.name, body.withWeight(QFont::Medium), QStringLiteral("customersListName"), line),
        0, 0);
    grid->addWidget(cell(row.mobile, body, QStringLiteral("customersListMobile"), line), 0, 1);
    grid->addWidget(cell(row.address, body.withColor(PosColors::muted),
                        QStringLiteral("customersListAddress"), line),
        0, 2);
    auto *select
        = new PosButton(QStringLiteral("Select"), PosButtonKind::outline, PosButtonSize::md, line);
    select->setObjectName(QStringLiteral("customersListSelect-%1").arg(index));
    // `row` refers to a list that is gone once render() returns, while the click comes later, so
    // the handler keeps its own copy of the id.
    const QString id = row.id;
    connect(select, &PosButton::clicked, this, [this, id] {
        if (m_callbacks.onSelect) {
            view_rebuild::callCopy(m_callbacks.onSelect, id);
        }
    });
    grid->addWidget(select, 0, 3, Qt::AlignRight | Qt::AlignVCenter);
    return line;
}
