/*
 * Provides the menu search of the order-taking screen and the plain search field of the order hub.
 * Typed text goes to a MenuSearch, which waits for a pause and reports changes; each report throws
 * the results card away and builds a new one under the field. A tap on a row hands its ids to the
 * screen's handler and then collapses the search, as does losing the focus for long enough. The
 * expanded flag ties this together: without it no card is shown, and in the compact layout it
 * decides between button and field.
 */
#include "shared/components/header_panel_search.h"

#include "cache/search_service.h"
#include "server/json/json_write.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_rule.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_painting.h"
#include "theme/pos_text.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace {

constexpr int kPanelWidth = 360;
constexpr int kRowHeight = 56;
const QString kMenuHint = QStringLiteral("Search menu");
const QString kFooter
    = QStringLiteral("Simple items add straight to the order · items with options open them");

// The layout scale of the screen the panel opens on.
qreal panelScale(const QWidget *window)
{
    return window->height() > 800 ? 0.88 : 0.74;
}

// One result: the colour swatch, the name over the category and description, the price.
class ResultRow : public PosPressable
{
public:
    ResultRow(MenuSearchRow row, QWidget *parent)
        : PosPressable(parent)
        , m_row(std::move(row))
    {
        setAccessibleName(m_row.title);
        setFixedHeight(kRowHeight);
        // Tapping a row must not take the focus from the text field, since losing it starts the
        // delayed collapse that removes the rows.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    const MenuSearchRow &row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        // The press feedback is painted first so that the swatch and texts lie on top of it.
        paintPressFeedback(p, shape, PosColors::primary);
        p.setPen(Qt::NoPen);
        p.setBrush(m_row.swatch.value_or(PosColors::muted));
        p.drawRoundedRect(QRectF(14, height() / 2.0 - 5, 10, 10), 2, 2);
        const PosTextStyle price = PosText::label().withWeight(600);
        const qreal priceWidth = m_row.price ? pos_paint::textWidth(price, *m_row.price) : 0;
        const qreal left = 34;
        // The text ends 10 before the price, and the price ends 14 before the edge. In a row 358
        // wide with a price of 40, the text runs from 34 to 294 and the price from 304 to 344;
        // without a price the text runs on to 344.
        const qreal right = width() - 14 - (priceWidth > 0 ? priceWidth + 10 : 0);
        const PosTextStyle title = PosText::label().withWeight(600);
        // With a subtitle the two lines share the row, 8 to 30 and 30 to 48; without one the title
        // gets the whole height.
        if (m_row.subtitle) {
            pos_paint::drawText(p, title, QRectF(left, 8, right - left, 22), m_row.title);
            pos_paint::drawText(p, PosText::caption().withColor(PosColors::muted),
                QRectF(left, 30, right - left, 18), *m_row.subtitle);
        } else {
            pos_paint::drawText(p, title, QRectF(left, 0, right - left, height()), m_row.title);
        }
        if (m_row.price) {
            pos_paint::drawText(p, price, QRectF(right + 10, 0, priceWidth, height()), *m_row.price,
                Qt::AlignRight | Qt::AlignVCenter);
        }
    }

private:
    MenuSearchRow m_row;
};

// The white card the results float in.
class ResultsCard : public QWidget
{
public:
    explicit ResultsCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("menuSearchResults"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
        // widget, where it would otherwise be cut off at the edges.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(PosColors::line, 1));
        p.setBrush(PosColors::white);
        p.drawRoundedRect(box, 12, 12);
    }
};

} // namespace

// An empty `search` means the menu cannot be searched, and this has to be noted in m_ready before
// `search` is moved on. Members are initialised in the order the class declares them, not in the
// order of this list, so m_ready must stay declared before m_search.
HeaderMenuSearch::HeaderMenuSearch(
    MenuSearch::Search search, QString currencySymbol, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options)
    , m_ready(static_cast<bool>(search))
    , m_currency(std::move(currencySymbol))
    , m_search(new MenuSearch(std::move(search), options.debounce, this))
    , m_field(new PosSearchField(kMenuHint, 200, 44, this))
    , m_open(new PosIconButton(PosIcon::search, kMenuHint, 44, 18, this))
{
    setObjectName(QStringLiteral("headerMenuSearch"));
    m_field->setObjectName(QStringLiteral("headerMenuSearchField"));
    m_open->setObjectName(QStringLiteral("headerMenuSearchButton"));
    m_open->setBordered(true);
    // Without a search the controls keep their place in the header but take no input.
    m_field->setInputEnabled(m_ready);
    m_open->setEnabled(m_ready);
    m_field->setOnChanged([this](const QString &text) { onTextChanged(text); });
    connect(m_open, &PosPressable::clicked, this, &HeaderMenuSearch::expand);
    connect(m_search, &MenuSearch::changed, this, &HeaderMenuSearch::updatePanel);
    // The focus belongs to the inner line edit, so its loss is seen through an event filter.
    m_field->lineEdit()->installEventFilter(this);
    apply();
}

HeaderMenuSearch::~HeaderMenuSearch()
{
    // The card is a child of the window, not of this widget, so Qt would not remove it along with
    // the search.
    delete m_panel;
}

void HeaderMenuSearch::setPosLayout(const PosLayout &layout)
{
    m_layout = layout;
    apply();
}

void HeaderMenuSearch::apply()
{
    const qreal height = m_layout.fieldHeight();
    // Only the compact layout folds the search into a button, and only until it is expanded; other
    // layouts show the field at all times.
    const bool button = (m_layout.tier() == PosTier::compact) && !m_expanded;
    const int width = (m_layout.tier() == PosTier::compact) ? 180 : 200;
    m_field->setFixedSize(width, qRound(height));
    m_open->setSide(height);
    m_field->setVisible(!button);
    m_open->setVisible(button);
    const QSize size = button ? m_open->size() : m_field->size();
    // Reporting only a real change of size also ends a loop: the header answers the signal with a
    // refresh, which comes back here through setPosLayout(). The new size is set before the
    // signal, so that second pass finds nothing to change.
    if (size != this->size() || minimumSize() != size) {
        setFixedSize(size);
        emit shapeChanged();
    }
}

void HeaderMenuSearch::expand()
{
    if (m_expanded) {
        return;
    }
    m_expanded = true;
    apply();
    const QPointer<QLineEdit> edit(m_field->lineEdit());
    // The focus comes after a delay, in which the field may have been deleted, hidden again or
    // disabled; each is checked before it is given. With this widget as the context, the timer
    // lapses if the search is destroyed.
    QTimer::singleShot(m_options.focusDelay, this, [edit] {
        if (edit && edit->isVisible() && edit->isEnabled()) {
            edit->setFocus(Qt::OtherFocusReason);
        }
    });
}

void HeaderMenuSearch::collapse()
{
    // The flag goes down first: clearing the focus below sends a focus-out, which eventFilter()
    // would otherwise answer with another collapse, and updatePanel() shows no card once it is
    // down.
    m_expanded = false;
    // The search forgets the text first, so that the cleared field starts nothing new.
    m_search->setQuery(QString());
    {
        const QSignalBlocker quiet(m_field);
        m_field->setText(QString());
    }
    // A result's own tap may have asked for the collapse.
    view_rebuild::retire(m_panel);
    m_panel = nullptr;
    m_field->lineEdit()->clearFocus();
    apply();
}

void HeaderMenuSearch::onTextChanged(const QString &text)
{
    // Where the field is always visible, typing is what expands the search, as there is no button
    // to tap. The field is already showing then, so its shape need not be worked out again.
    // Emptying the text does not collapse it.
    if (!m_expanded && !text.isEmpty()) {
        m_expanded = true;
    }
    // The panel follows the search, once the pause in typing has passed.
    m_search->setQuery(text);
}

bool HeaderMenuSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field->lineEdit() && event->type() == QEvent::FocusOut && m_expanded) {
        const QPointer<QLineEdit> edit(m_field->lineEdit());
        // The collapse waits to see whether the focus returns; if it is back by then, or the
        // search has already collapsed, nothing happens.
        QTimer::singleShot(m_options.blurDelay, this, [this, edit] {
            if (edit && !edit->hasFocus() && m_expanded) {
                collapse();
            }
        });
    }
    // The event is only observed, so the line edit still gets its focus-out.
    return QWidget::eventFilter(watched, event);
}

// Runs on each change the search reports. The old card goes before the checks, so an emptied query
// or a collapsed search closes the card by the same path that replaces it.
void HeaderMenuSearch::updatePanel()
{
    view_rebuild::retire(m_panel);
    m_panel = nullptr;
    if (!m_expanded || m_search->query().isEmpty() || !isVisible()) {
        return;
    }
    QWidget *window = this->window();
    // The card is a child of the window so that it can reach below the header without being
    // clipped by it.
    m_panel = buildPanel(window);
    const qreal s = panelScale(window);
    const QPoint below = m_field->mapTo(window, QPoint(0, m_field->height()));
    const int top = below.y() + qRound(4 * s);
    // The height is capped by the scale and by the room left above an 8-pixel margin. In a window
    // 900 high with the field ending at 60, the top is 64 and the cap 352; in one 300 high the top
    // is 63 and only 229 remain.
    const int maxHeight = std::min(qRound(400 * s), std::max(0, window->height() - top - 8));
    // The card narrows rather than run past the window's right edge: starting at 800 in a window
    // 1024 wide, it gets 224 instead of 360.
    const int width = std::min(kPanelWidth, std::max(0, window->width() - below.x()));
    m_panel->setFixedWidth(width);
    // The card at its full length, every row shown; the cap decides how much of it shows.
    QLayout *column = m_panel->layout();
    // The labels wrap, so the height they need depends on the width fixed above.
    int wanted
        = column->hasHeightForWidth() ? column->heightForWidth(width) : column->sizeHint().height();
    if (auto *rows = m_panel->findChild<QScrollArea *>(QStringLiteral("menuSearchRows"))) {
        // The layout counted the scroll area by its own hint, so that is exchanged for the full
        // height of the rows: with a hint of 150 and rows needing 400, 250 are added.
        wanted += rows->widget()->sizeHint().height() - rows->sizeHint().height();
    }
    m_panel->setGeometry(below.x(), top, width, std::min(wanted, maxHeight));
    // A child added to a window that is already visible stays hidden until it is shown, and
    // raising it puts it over the screen's other widgets.
    m_panel->show();
    m_panel->raise();
}

QWidget *HeaderMenuSearch::buildPanel(QWidget *window)
{
    auto *card = new ResultsCard(window);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(1, 8, 1, 8);
    column->setSpacing(0);
    const QString query = m_search->query();
    const QList<QVariantMap> &results = m_search->results();
    const auto line = [card, column](const QString &text, const char *name, PosTextStyle style) {
        auto *label = posStyledLabel(text, style, card);
        label->setObjectName(QString::fromUtf8(name));
        label->setContentsMargins(14, 6, 14, 6);
        label->setWordWrap(true);
        column->addWidget(label);
    };
    // A running search comes before any results, so rows of an earlier query are not offered while
    // a new one is under way.
    if (m_search->searching()) {
        auto *area = new QWidget(card);
        area->setFixedHeight(100);
        auto *centre = new QVBoxLayout(area);
        auto *spinner = new PosSpinner(20, area);
        spinner->setObjectName(QStringLiteral("menuSearchSpinner"));
        centre->addWidget(spinner, 0, Qt::AlignCenter);
        column->addWidget(area);
    } else if (results.isEmpty()) {
        line(menuSearchHeadline(0, query), "menuSearchHeadline",
            PosText::label().withColor(PosColors::muted));
    } else {
        line(menuSearchHeadline(results.size(), query), "menuSearchHeadline",
            PosText::caption().withWeight(600).withColor(PosColors::muted));
        // The list has no parent yet; the scroll area takes ownership of it in setWidget(), which
        // is called once the rows are in.
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (qsizetype i = 0; i < results.size(); ++i) {
            if (i > 0) {
                rows->addWidget(posRule(list));
            }
            auto *row = new ResultRow(menuSearchRow(results.at(i), m_currency), list);
            row->setObjectName(QStringLiteral("menuSearchRow_%1").arg(i));
            // The row belongs to a card that can be replaced at any report of the search, so the
            // tap holds it weakly.
            const QPointer<ResultRow> tapped(row);
            connect(row, &PosPressable::clicked, this, [this, tapped] {
                if (tapped) {
                    pick(tapped->row());
                }
            });
            rows->addWidget(row);
        }
        auto *scroll = new QScrollArea(card);
        scroll->setObjectName(QStringLiteral("menuSearchRows"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(list);
        // The stretch lets the rows give way when the height is capped, while the headline and
        // footer keep theirs.
        column->addWidget(scroll, 1);
        line(kFooter, "menuSearchFooter", PosText::caption().withColor(PosColors::faint));
        scroll->setMinimumHeight(kRowHeight);
        // The rows show on the card's white.
        scroll->viewport()->setAutoFillBackground(false);
        // setWidget() switches this on for the widget it takes, so it has to be switched off after
        // that call.
        list->setAutoFillBackground(false);
    }
    return card;
}

void HeaderMenuSearch::pick(const MenuSearchRow &row)
{
    // The handler may take the screen, and this header with it, away.
    const MenuSearchRow picked = row;
    // A copy, so that the handler stays whole while it runs even if this widget is destroyed.
    const Picked onPicked = m_onPicked;
    const QPointer<HeaderMenuSearch> self(this);
    if (onPicked) {
        onPicked(picked.categoryId, picked.productId);
    }
    // The collapse comes after the handler, and only if the search still exists.
    if (self) {
        collapse();
    }
}

MenuSearch::Search menuSearchOver(std::shared_ptr<SearchService> service)
{
    if (!service) {
        // The empty function is the sign by which HeaderMenuSearch disables itself.
        return {};
    }
    // The query is taken by value, so it lives in the coroutine across the wait. The service is
    // captured by the function object and not by the coroutine, so it must not be used after the
    // co_await unless that object is known to be alive.
    return [service](QString query) -> QCoro::Task<QList<QVariantMap>> {
        const QList<ProductSearchResult> found = co_await service->searchProductsOnly(query);
        QList<QVariantMap> rows;
        rows.reserve(found.size());
        for (const ProductSearchResult &product : found) {
            rows.push_back(jsonToVariantMap(*product));
        }
        co_return rows;
    };
}

PosSearchField *buildOrderSearchField(
    const PosLayout &layout, std::function<void(QString)> onChanged, QWidget *parent)
{
    // The hint and the width given here are provisional; fitOrderSearchField() below sets both for
    // the layout.
    auto *field = new PosSearchField(QString(), 300, layout.fieldHeight(), parent);
    field->setObjectName(QStringLiteral("headerOrderSearchField"));
    field->setOnChanged(std::move(onChanged));
    fitOrderSearchField(field, layout);
    return field;
}

// Used when the field is built and again at each refresh, so it changes only the hint and the size
// and leaves the typed text alone. The compact field is 220 wide instead of 300 and gets the
// shorter hint.
void fitOrderSearchField(PosSearchField *field, const PosLayout &layout)
{
    const bool compact = (layout.tier() == PosTier::compact);
    field->lineEdit()->setPlaceholderText(compact
            ? QStringLiteral("Order #, name, postcode")
            : QStringLiteral("Search orders · #, name or postcode"));
    field->setFixedSize(compact ? 220 : 300, qRound(layout.fieldHeight()));
}
