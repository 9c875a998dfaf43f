/*
 * Draws a customer panel from a model and turns taps and typing into callbacks. The constructor
 * creates the search box and the field boxes once; both it and rebuild() write the model's texts
 * into them through syncAll() and draw the rest through redraw(). A redraw pulls the text boxes
 * out of the old content, retires that content and builds header, tab body, footer and results
 * popover anew. Program writes raise m_syncing so they are not reported as typing. The popover
 * lies outside the layouts, so it is positioned by hand when the panel or search box moves.
 */
#include "shared/components/customer/pos_customer_view.h"

#include "shared/components/caller_id_popup.h"
#include "shared/components/customer/pos_customer_view_parts.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_search_field.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace pos_customer_parts;

namespace {

// The fields that get a text box. A field left out has no entry in m_inputs, so fieldInput()
// returns null for it and syncAll() passes over it.
const PosCustomerField kFields[] = { PosCustomerField::fullName, PosCustomerField::postCode,
    PosCustomerField::mobile, PosCustomerField::line1, PosCustomerField::line2,
    PosCustomerField::city, PosCustomerField::home, PosCustomerField::other,
    PosCustomerField::email, PosCustomerField::company, PosCustomerField::instructions };

// Runs a callback that may be absent.
bool sameCallbackPresence(const PosCustomerCallbacks &a, const PosCustomerCallbacks &b)
{
    // std::function objects cannot be compared with each other, so presence is what counts. That
    // is enough for the footer, where presence decides whether the repeat button is enabled, while
    // the function itself is looked up in m_callbacks at the tap.
    return bool(a.onRepeatLastOrder) == bool(b.onRepeatLastOrder)
        && bool(a.onRepeatOrder) == bool(b.onRepeatOrder);
}

} // namespace

// The steps are ordered: redraw() reparents the text boxes and adds its content to layout(), so
// the boxes and the column must exist before it runs.
PosCustomerView::PosCustomerView(
    PosLayout layout, PosCustomerModel model, PosCustomerCallbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_layout(std::move(layout))
    , m_model(std::move(model))
    , m_callbacks(std::move(callbacks))
    , m_search(new PosSearchField(
          QStringLiteral("Search phone or postcode"), 320, PosLayout::kMinTouchTarget, this))
{
    setObjectName(QStringLiteral("posCustomerView"));
    // "Save & use for this order" stays reachable while an incoming call is shown.
    CallerIdPopupLayer::keepClear(this);
    m_search->setObjectName(QStringLiteral("pos-customer-search"));
    // A text written by sync() also changes the box. Without the m_syncing test the owner would
    // get its own model text back as if the user had typed it.
    m_search->setOnChanged([this](const QString &text) {
        if (!m_syncing) {
            call(m_callbacks.onSearchChanged, text);
        }
    });
    m_search->setOnSubmitted(
        [this](const QString &text) { call(m_callbacks.onSearchSubmitted, text); });
    // The header's layout may move or resize the search box after the results were placed;
    // eventFilter() then places them again.
    m_search->installEventFilter(this);
    for (PosCustomerField field : kFields) {
        auto *input = new QLineEdit(this);
        input->setObjectName(QStringLiteral("pos-customer-field-") + posCustomerFieldName(field));
        input->setAccessibleName(posCustomerFieldLabel(field));
        input->setFixedHeight(44);
        input->setFont(PosText::body().font());
        input->setTextMargins(10, 0, 10, 0);
        // The hints steer an on-screen keyboard and do not validate: a hardware keyboard or a
        // paste can still put letters in a phone field, so onFieldChanged may report such text.
        switch (field) {
        case PosCustomerField::mobile:
        case PosCustomerField::home:
        case PosCustomerField::other:
            input->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            break;
        case PosCustomerField::email:
            input->setInputMethodHints(Qt::ImhEmailCharactersOnly);
            break;
        case PosCustomerField::line2:
            input->setPlaceholderText(QStringLiteral("Flat, floor, building"));
            break;
        default:
            break;
        }
        // The field is captured by value because the loop variable is gone by the time the signal
        // fires.
        connect(input, &QLineEdit::textChanged, this, [this, field](const QString &text) {
            if (!m_syncing) {
                call(m_callbacks.onFieldChanged, field, text);
            }
        });
        // An explicit hide keeps the box out of sight when the panel is shown. Until a tab places
        // it, the box is a direct child of the panel and would otherwise appear in its top left
        // corner.
        input->hide();
        m_inputs.insert(field, input);
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The panel starts with the model's texts in its boxes, and writing them here reports nothing
    // to the callbacks.
    syncAll();
    redraw();
}

PosCustomerView::~PosCustomerView() = default;

void PosCustomerView::rebuild(
    PosLayout layout, PosCustomerModel model, PosCustomerCallbacks callbacks)
{
    // The comparison has to come before the moves below, which replace the stored values and empty
    // the arguments.
    const bool same
        = layout == m_layout && model == m_model && sameCallbackPresence(callbacks, m_callbacks);
    // Replaced even when nothing else changed, as new functions may capture new state. Widgets
    // already on screen pick them up without a redraw because their handlers read m_callbacks when
    // they run.
    m_callbacks = std::move(callbacks);
    m_layout = std::move(layout);
    if (!(model == m_model)) {
        m_model = std::move(model);
    }
    // Runs even for an equal model, so the model wins over typing the owner did not take up. With
    // "Leeds" in the model and "Leedsx" typed, a rebuild with that same model puts "Leeds" back
    // and skips the redraw.
    syncAll();
    if (!same) {
        redraw();
    }
}

void PosCustomerView::sync(QLineEdit *input, const QString &text)
{
    // Setting an equal text again would still drop the selection and undo history and move the
    // cursor. A null and an empty QString compare equal, so an empty box is not written for
    // either.
    if (input->text() == text) {
        return;
    }
    // setText() emits textChanged before it returns, so the flag has to be up around the call and
    // down again straight after, or later typing would go unreported.
    m_syncing = true;
    input->setText(text); // puts the cursor at the end
    input->setCursorPosition(int(text.size()));
    m_syncing = false;
    // Counts real writes, those made during construction included: a new panel whose model fills
    // two fields and has no search text starts at 2.
    ++m_textWrites;
}

void PosCustomerView::syncAll()
{
    sync(m_search->lineEdit(), m_model.searchText);
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it) {
        sync(it.value(), m_model.fieldValue(it.key()));
    }
}

// The text boxes outlive every redraw: they are taken back before the old content goes.
void PosCustomerView::keepInputs()
{
    // A box placed in a layout becomes a child of that layout's widget, and a widget deletes its
    // children. A box left behind would go with the old content and leave a dangling pointer in
    // m_search or m_inputs.
    m_search->setParent(this);
    m_search->hide();
    for (QLineEdit *input : std::as_const(m_inputs)) {
        // A box that the next tab does not use stays here, hidden, with its text and cursor kept
        // for a later redraw.
        input->setParent(this);
        input->hide();
    }
}

// Replaces everything but the text boxes. Focus and form scroll are read first, the boxes are
// rescued next, and only then are the old widgets retired; the new tree is built last.
void PosCustomerView::redraw()
{
    // Read before keepInputs(), since hiding and reparenting a box takes its focus away. Focus is
    // restored just for the lasting text boxes: another focused widget inside the panel belongs to
    // the content about to go.
    QWidget *focused = QApplication::focusWidget();
    const bool ownFocus = focused && isAncestorOf(focused)
        && (focused == m_search->lineEdit()
            || std::find(m_inputs.cbegin(), m_inputs.cend(), focused) != m_inputs.cend());
    // Stays 0 when no form was on screen, so a form opened from the other tab starts at the top.
    const int formScroll = m_formScroll ? m_formScroll->verticalScrollBar()->value() : 0;
    keepInputs();
    // The old widgets go on the next turn of the event loop: the tap that led here may have come
    // from one of them and is still being delivered.
    for (QWidget *old : { m_content.data(), m_resultsLayer.data(), m_results.data() }) {
        view_rebuild::retire(old);
    }
    // Cleared by hand because a QPointer turns null only when its object is destroyed, and the old
    // form lives a little longer. Left set, it would pass for the new form in the scroll step
    // below and in eventFilter().
    m_formScroll = nullptr;
    m_formContent = nullptr;

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("posCustomerContent"));
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(m_content));
    column->addWidget(divider(m_content));
    // The stretch of 1 gives the tab body the height that the header and footer leave over.
    column->addWidget(
        m_model.tab == PosCustomerTab::information ? buildForm(m_content) : buildHistory(m_content),
        1);
    column->addWidget(buildFooter(m_content));
    layout()->addWidget(m_content);
    // keepInputs() hid the search box explicitly, and showing a parent does not undo that.
    m_search->show();
    // Comes after the header, which has put the search box into its row: placeResults() anchors
    // the card to that box.
    buildResults();
    if (m_formScroll) {
        m_formScroll->verticalScrollBar()->setValue(formScroll);
    }
    if (ownFocus) {
        focused->setFocus();
    }
}

// The results layer and card are in no layout, so a new panel size reaches them only through this
// call.
void PosCustomerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeResults();
}

// Watches without consuming: the event goes on to the base class, and the watched widget still
// handles its own move or resize.
bool PosCustomerView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        if (watched == m_search) {
            placeResults();
        } else if (watched == m_formContent) {
            placeLookup();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PosCustomerView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The pen is centred on the path, so half a pixel of inset keeps the 1-px border whole. On an
    // 800-px wide panel the path runs from 0.5 to 799.5 and the stroke covers 0 to 1 and 799 to
    // 800.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(card, PosColors::white);
    p.setPen(QPen(PosColors::line, 1));
    p.drawPath(card);
}

// Lays out two rows: back button, search and summary, then the tabs. The stats end the first row,
// or the second on a compact layout, where the first has no room to spare for them.
QWidget *PosCustomerView::buildHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("posCustomerHeader"));
    auto *rows = new QVBoxLayout(header);
    rows->setContentsMargins(pad(), pad(), pad(), 0);
    rows->setSpacing(isCompact() ? 8 : 12);

    auto *first = new QHBoxLayout();
    first->setSpacing(12);
    auto *back = new PosButton(
        QStringLiteral("Customers"), PosButtonKind::outline, PosButtonSize::md, header);
    back->setObjectName(QStringLiteral("posCustomerBack"));
    back->setLeadingIcon(PosIcon::chevronLeft);
    connect(back, &PosButton::clicked, this, [this] { call(m_callbacks.onBack); });
    first->addWidget(back);
    const bool summary = m_model.searchSummary.has_value();
    // Without a summary, or on a compact layout, the search box has one width. Otherwise box and
    // summary share the row 5 to 4, with the box capped at 320: of 450 px it gets about 250, of
    // 900 px it stops at 320 and the summary takes the rest.
    if (!summary || isCompact()) {
        m_search->setFixedWidth(isCompact() ? 240 : 320);
        first->addWidget(m_search);
    } else {
        // The search box outlives redraws, and an earlier setFixedWidth() set both its minimum and
        // maximum. Both have to be reset here or the box could not shrink.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(320);
        first->addWidget(m_search, 5);
    }
    if (summary) {
        // Elided, so a long summary gives way instead of pushing the stats out of the row.
        first->addWidget(text(*m_model.searchSummary, PosText::caption().withColor(kSummaryGrey),
                             QStringLiteral("posCustomerSummary"), header, true),
            4);
    } else {
        first->addStretch(4);
    }
    // buildStats() reads the optional stats without a check of its own, so the test belongs at
    // both places that call it.
    if (!isCompact() && m_model.stats) {
        first->addSpacing(16);
        first->addWidget(buildStats(header));
    }
    rows->addLayout(first);

    auto *second = new QHBoxLayout();
    second->setSpacing(4);
    second->addWidget(buildTabs(header));
    second->addStretch(1);
    if (isCompact() && m_model.stats) {
        second->addWidget(buildStats(header));
    }
    rows->addLayout(second);
    return header;
}

// Needs m_model.stats to hold a value. Each figure becomes a right-aligned box with its caption
// beneath; the object names derive from the name passed to the cell helper.
QWidget *PosCustomerView::buildStats(QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("posCustomerStats"));
    auto *cells = new QHBoxLayout(block);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(16);
    const PosTextStyle value
        = PosText::heading().withSize(isCompact() ? 14 : 16).withWeight(QFont::Bold);
    const PosTextStyle caption = PosText::caption().withColor(PosColors::muted);
    const auto cell = [&](const QString &figure, const QString &what, const QString &name,
                          const PosTextStyle &style) {
        auto *box = new QWidget(block);
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        QLabel *top = text(figure, style, name, box);
        top->setAlignment(Qt::AlignRight);
        QLabel *bottom = text(what, caption, name + QStringLiteral("Caption"), box);
        bottom->setAlignment(Qt::AlignRight);
        lines->addWidget(top);
        lines->addWidget(bottom);
        cells->addWidget(box);
    };
    const PosCustomerStats &stats = *m_model.stats;
    cell(stats.orders, QStringLiteral("orders"), QStringLiteral("posCustomerStatOrders"), value);
    cell(stats.lifetime, QStringLiteral("lifetime"), QStringLiteral("posCustomerStatLifetime"),
        value);
    cell(stats.average, QStringLiteral("average"), QStringLiteral("posCustomerStatAverage"), value);
    // The separator and the loyalty cell come as a pair, so a customer without points does not get
    // a line with nothing after it.
    if (stats.loyaltyPoints) {
        auto *rule = new QWidget(block);
        // Only the width is fixed: the row stretches the rule to the height of the cells.
        rule->setFixedWidth(1);
        rule->setAutoFillBackground(true);
        QPalette look = rule->palette();
        look.setColor(QPalette::Window, PosColors::line);
        rule->setPalette(look);
        cells->addWidget(rule);
        cell(QStringLiteral("\u2605 ") + *stats.loyaltyPoints, QStringLiteral("loyalty points"),
            QStringLiteral("posCustomerStatLoyalty"), value.withColor(kAccent));
    }
    return block;
}

QWidget *PosCustomerView::buildTabs(QWidget *parent)
{
    auto *tabs = new QWidget(parent);
    tabs->setObjectName(QStringLiteral("posCustomerTabs"));
    auto *row = new QHBoxLayout(tabs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const auto tab = [&](PosCustomerTab which, const QString &caption, const QString &name,
                         const std::optional<QString> &tag) {
        const bool shown = which == m_model.tab;
        // A tap just reports the tab. The highlight and body change when the owner rebuilds with a
        // model that names the new tab.
        auto *button = new Tappable([this, which] { call(m_callbacks.onTabChanged, which); }, tabs);
        button->setObjectName(name);
        button->setFixedHeight(PosLayout::kMinTouchTarget);
        button->setAccessibleName(caption);
        // Colour and underline alone do not reach a screen reader, so the selected state is also
        // given as a description.
        button->setAccessibleDescription(shown ? QStringLiteral("selected") : QString());
        auto *column = new QVBoxLayout(button);
        column->setContentsMargins(12, 0, 12, 0);
        column->setSpacing(0);
        auto *line = new QHBoxLayout();
        line->setSpacing(6);
        const PosTextStyle style = shown
            ? PosText::label().withColor(kAccent).withWeight(QFont::DemiBold)
            : PosText::label().withColor(PosColors::ink).withWeight(QFont::Medium);
        line->addWidget(text(caption, style, name + QStringLiteral("Caption"), button, true));
        if (tag) {
            line->addWidget(text(*tag, PosText::tag().withColor(PosColors::muted),
                name + QStringLiteral("Tag"), button, true));
        }
        // Equal stretches above and below centre the caption, and the underline added after them
        // stays at the button's bottom edge.
        column->addStretch(1);
        column->addLayout(line);
        column->addStretch(1);
        auto *underline = new QWidget(button);
        underline->setObjectName(name + QStringLiteral("Underline"));
        underline->setFixedHeight(2);
        underline->setAutoFillBackground(true);
        QPalette look = underline->palette();
        // The tab not shown keeps a transparent underline of the same height, so captions do not
        // shift when the selection changes.
        look.setColor(QPalette::Window, shown ? kAccent : PosColors::transparent);
        underline->setPalette(look);
        column->addWidget(underline);
        row->addWidget(button);
    };
    tab(PosCustomerTab::information, QStringLiteral("Customer information"),
        QStringLiteral("posCustomerTabInformation"), std::nullopt);
    tab(PosCustomerTab::lastOrder, QStringLiteral("Last order"),
        QStringLiteral("posCustomerTabLastOrder"), m_model.lastOrderTag);
    return tabs;
}

// Shows one of three states, tested in this order: loading hides a message, and a message hides
// the matches.
void PosCustomerView::buildResults()
{
    if (!m_model.results) {
        return;
    }
    const PosCustomerResults &results = *m_model.results;
    // Covers the whole panel beneath the card, so a tap outside the card lands here and dismisses
    // the results instead of reaching a button below.
    m_resultsLayer = new Tappable([this] { call(m_callbacks.onResultsDismiss); }, this);
    m_resultsLayer->setObjectName(QStringLiteral("posCustomerResultsLayer"));
    // A sibling of the layer, not its child. A press the card does not handle, such as one on its
    // title, goes up to the panel and so does not dismiss the results.
    auto *card = new PopoverCard(results.title, QStringLiteral("posCustomerResults"), this);
    m_results = card;
    if (results.loading) {
        // The empty action makes a row that swallows taps: there is nothing to pick yet.
        Tappable *r = row({}, QStringLiteral("posCustomerResultsLoading"), card->rowsHost());
        r->layout()->addWidget(new PosSpinner(16, r));
        r->layout()->addWidget(text(QStringLiteral("Searching\u2026"), PosText::body(),
            QStringLiteral("posCustomerResultsLoadingText"), r));
        card->addRow(r);
    } else if (results.message) {
        Tappable *r = row({}, QStringLiteral("posCustomerResultsMessage"), card->rowsHost());
        QLabel *message = text(*results.message, PosText::body().withColor(PosColors::muted),
            QStringLiteral("posCustomerResultsMessageText"), r);
        // Limits the message to two lines plus 2 px: a line height of 20 gives 42.
        message->setMaximumHeight(int(PosText::body().lineHeight() * 2) + 2);
        r->layout()->addWidget(message);
        card->addRow(r);
    } else {
        auto *scroll = new QScrollArea(card->rowsHost());
        scroll->setObjectName(QStringLiteral("posCustomerResultsList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Created without a parent because setWidget() below hands it to the scroll area.
        auto *rows = new QWidget();
        rows->setAutoFillBackground(true);
        QPalette white = rows->palette();
        white.setColor(QPalette::Window, PosColors::white);
        rows->setPalette(white);
        scroll->viewport()->setPalette(white);
        auto *column = new QVBoxLayout(rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        int height = 0;
        for (int i = 0; i < results.matches.size(); ++i) {
            const PosCustomerMatch &match = results.matches[i];
            if (i > 0) {
                column->addWidget(divider(rows));
            }
            // The index counts within the matches of the current model. Another list means another
            // model, which redraws these rows, so the captured index keeps matching what is shown.
            Tappable *r = row([this, i] { call(m_callbacks.onResultPick, i); },
                QStringLiteral("pos-customer-result-%1").arg(i), rows);
            r->setAccessibleName(match.subtitle.isEmpty()
                    ? match.title
                    : match.title + QStringLiteral(", ") + match.subtitle);
            auto *lines = new QVBoxLayout();
            lines->setSpacing(2);
            lines->addWidget(text(match.title, PosText::body().withWeight(QFont::DemiBold),
                QStringLiteral("posCustomerResultTitle"), r, true));
            if (!match.subtitle.isEmpty()) {
                lines->addWidget(
                    text(match.subtitle, PosText::caption().withColor(PosColors::muted),
                        QStringLiteral("posCustomerResultSubtitle"), r, true));
            }
            // The cast relies on row() installing a QHBoxLayout; a different layout there would
            // break it.
            static_cast<QHBoxLayout *>(r->layout())->addLayout(lines);
            column->addWidget(r);
            // Rows after the first add 1 px for their divider. Six rows of 60 px give 60 + 5 * 61
            // = 365, so the list is cut to 320 and scrolls; three give 182 and fit.
            height += r->sizeHint().height() + (i > 0 ? 1 : 0);
        }
        column->addStretch(1);
        scroll->setWidget(rows);
        scroll->setFixedHeight(std::min(height, 320));
        card->addRow(scroll);
    }
    // Set before placeResults(), whose adjustSize() then works out the height for this width.
    card->setFixedWidth(isCompact() ? 320 : 360);
    // Children created under a visible parent stay hidden until shown, and these two are in no
    // layout that would show them.
    m_resultsLayer->show();
    card->show();
    placeResults();
}

void PosCustomerView::placeResults()
{
    // Resize and move events also arrive while no results are open.
    if (!m_results || !m_resultsLayer) {
        return;
    }
    m_resultsLayer->setGeometry(rect());
    // The layer is raised first and the card after it. The other way round the layer would lie
    // over the card, and a tap on a match would dismiss the results.
    m_resultsLayer->raise();
    // Mapped because the search box sits inside the header. A box 44 px high at (120, 20) in the
    // panel puts the card at (120, 72).
    const QPoint anchor = m_search->mapTo(this, QPoint(0, m_search->height() + 8));
    m_results->adjustSize();
    m_results->move(anchor);
    m_results->raise();
}

QWidget *PosCustomerView::buildFooter(QWidget *parent)
{
    auto *footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("posCustomerFooter"));
    footer->setAutoFillBackground(true);
    QPalette look = footer->palette();
    look.setColor(QPalette::Window, PosColors::surfaceAlt);
    footer->setPalette(look);
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(divider(footer));
    auto *row = new QHBoxLayout();
    row->setContentsMargins(pad(), 12, isCompact() ? 16 : 20, 12);
    row->setSpacing(10);
    column->addLayout(row);

    // Low screens get flatter buttons: a layout height of 768 gives 48, and 800 already gives 56.
    const int height = m_layout.size().height() < 800 ? 48 : 56;
    const bool saving = m_model.saving;
    const auto button = [&](const QString &label, PosButtonKind kind, const QString &name,
                            std::optional<PosIcon> icon, std::function<void()> action) {
        auto *b = new PosButton(label, kind, PosButtonSize::lg, footer);
        b->setObjectName(name);
        b->setLeadingIcon(icon);
        // An empty action means the button has nothing to do, and a save in progress blocks the
        // buttons too; the two save buttons are switched back on further down.
        b->setEnabled(bool(action) && !saving);
        connect(b, &PosButton::clicked, this, [action] { call(action); });
        return b;
    };
    // A lambda makes a non-empty std::function even if the callback it calls is absent, so absence
    // must be passed on as an empty function for the button to be disabled. Wrapping rather than
    // copying the callback lets a rebuild swap it without a redraw.
    const std::function<void()> repeatLast = m_callbacks.onRepeatLastOrder
        ? std::function<void()>([this] { call(m_callbacks.onRepeatLastOrder); })
        : std::function<void()>();
    row->addWidget(button(QStringLiteral("Repeat last order"), PosButtonKind::outline,
        QStringLiteral("posCustomerRepeatLastOrder"), PosIcon::refresh, repeatLast));
    row->addStretch(1);
    row->addWidget(button(QStringLiteral("Cancel"), PosButtonKind::ghost,
        QStringLiteral("posCustomerCancel"), std::nullopt, [this] { call(m_callbacks.onCancel); }));
    PosButton *saveOnly = button(QStringLiteral("Save only"), PosButtonKind::outline,
        QStringLiteral("posCustomerSaveOnly"), std::nullopt,
        [this] { call(m_callbacks.onSaveOnly); });
    PosButton *saveAndUse = button(QStringLiteral("Save & use for this order"),
        PosButtonKind::primary, QStringLiteral("posCustomerSaveAndUse"), PosIcon::check,
        [this] { call(m_callbacks.onSaveAndUse); });
    for (PosButton *save : { saveOnly, saveAndUse }) {
        // Busy rather than disabled: the spinner says the save is under way.
        save->setEnabled(true);
        save->setLoading(saving);
        row->addWidget(save);
    }
    // Last: the kit's setters put back the height of the button's size.
    for (PosButton *b : footer->findChildren<PosButton *>()) {
        b->setFixedHeight(height);
    }
    return footer;
}
