/*
 * Draws the shift screen from one model: a title row with the actions above a scrolling body of
 * cards. Setting a model stores it and rebuilds both parts from nothing, so only the scroll
 * position is carried over from one model to the next. The builders read the stored model, which
 * therefore has to be in place before they run. A button's state follows from its callback: an
 * empty one leaves it disabled, which is how a running flow blocks other actions.
 */
#include "pages/shifts/pos_shift_view.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/settings/pos_dashed_box.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr qreal kCardRadius = 12;

// A white card with a thin border and an upper-case title.
class ShiftCard : public QWidget
{
public:
    // The heading is the first item of the column; callers append their rows below it through
    // column() and add the closing stretch themselves.
    ShiftCard(const QString &title, const QString &name, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_column(new QVBoxLayout(this))
    {
        setObjectName(name);
        m_column->setContentsMargins(16, 14, 16, 14);
        m_column->setSpacing(6);
        auto *heading = posStyledLabel(title.toUpper(), PosText::overline(), this);
        heading->setObjectName(QStringLiteral("shiftCardTitle"));
        m_column->addWidget(heading);
    }
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the 1-pixel pen inside the widget: on a card 200 wide the
        // outline runs from 0.5 to 199.5 and its stroke covers 0 to 1 and 199 to 200. Without it
        // the outer half of the stroke would be clipped.
        path.addRoundedRect(
            QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
        p.fillPath(path, PosColors::white);
        p.setPen(QPen(PosColors::line, 1));
        p.drawPath(path);
    }

private:
    QVBoxLayout *m_column;
};

QLabel *label(
    const QString &text, const PosTextStyle &style, QWidget *parent, const QString &name = {})
{
    QLabel *l = posStyledLabel(text, style, parent);
    if (!name.isEmpty()) {
        l->setObjectName(name);
    }
    return l;
}

// A label and its value on one line.
QWidget *line(const QString &caption, const QString &value, QWidget *parent, bool bold = false)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("shiftLine"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    const PosTextStyle style = bold ? PosText::body().withWeight(700) : PosText::body();
    layout->addWidget(label(caption, style, row, QStringLiteral("shiftLineLabel")));
    layout->addStretch(1);
    layout->addWidget(label(value, style, row, QStringLiteral("shiftLineValue")));
    return row;
}

QWidget *shiftDivider(QWidget *parent)
{
    auto *rule = new QWidget(parent);
    rule->setFixedHeight(1);
    // A plain QWidget fills no background of its own; with this flag it is filled with the
    // palette's Window colour, set below.
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, PosColors::line);
    rule->setPalette(palette);
    return rule;
}

// A label cut with an ellipsis to the width it is given.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    void setFullText(const QString &text)
    {
        // Kept apart from the label's own text, which may be the shortened form: refresh cuts from
        // this copy, so a label that grows again gets its missing words back.
        m_full = text;
        setToolTip(text);
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        refresh();
    }
    // A small fixed minimum lets a layout squeeze the label below the width of its text; the
    // resize that follows then cuts the text to fit.
    QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }

private:
    void refresh() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width())); }
    QString m_full;
};

// A line of parts joined by " · " that wraps instead of being cut. It breaks only after a
// separator, so no part is split across lines; only where even one part does not fit is it cut
// to one line with an ellipsis, so that it never takes the room of the controls beside it. The
// full text stays in the tooltip.
class WrappedPartsLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // Builds the wrapping form: spaces inside a part and the one before each dot become no-break
    // spaces, leaving the space after the dot as the only one to wrap at. In "Till 2 · Open 3 h"
    // that is the space before "Open". The font has to be set before this call, since the part
    // widths are measured here.
    void setFullText(const QString &text)
    {
        m_full = text;
        QStringList parts = text.split(QStringLiteral(" \u00b7 "));
        m_widestPart = 0;
        for (QString &part : parts) {
            m_widestPart = std::max(m_widestPart, fontMetrics().horizontalAdvance(part));
            part.replace(QLatin1Char(' '), QChar::Nbsp);
        }
        m_wrapped = parts.join(QStringLiteral("\u00a0\u00b7 "));
        setToolTip(text);
        // Word wrap also makes QLabel's height depend on its width for layouts, which is what
        // brings heightForWidth into play.
        setWordWrap(true);
        refresh();
        updateGeometry();
    }
    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(m_full), heightForWidth(-1));
    }
    QSize minimumSizeHint() const override { return QSize(40, fontMetrics().height()); }
    int heightForWidth(int width) const override
    {
        // Must use the same limit as refresh: below the widest part the text is shown elided, so
        // one line's height is enough. With a widest part of 120, a width of 100 gives one line,
        // while 150 is measured with the wrapped text.
        if (width < 0 || width < m_widestPart) {
            return fontMetrics().height();
        }
        return fontMetrics()
            .boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::TextWordWrap, m_wrapped)
            .height();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        refresh();
    }

private:
    void refresh()
    {
        setText(width() >= m_widestPart
                ? m_wrapped
                : fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
    }
    QString m_full;
    QString m_wrapped;
    int m_widestPart = 0;
};

// An empty action gives a disabled button with no connection, so callers block an action by
// passing none. Loading is a separate switch, passed as well where the button's own work is in
// progress.
PosButton *actionButton(const QString &text, PosButtonKind kind, const QString &name,
    const std::function<void()> &action, bool loading, QWidget *parent)
{
    auto *button = new PosButton(text, kind, PosButtonSize::md, parent);
    button->setObjectName(name);
    button->setLoading(loading);
    button->setEnabled(bool(action));
    if (action) {
        QObject::connect(button, &PosPressable::clicked, button, action);
    }
    return button;
}

} // namespace

QColor posShiftBarColour(PosShiftBarTone tone)
{
    switch (tone) {
    case PosShiftBarTone::primary:
        return PosColors::primary;
    case PosShiftBarTone::info:
        return PosColors::info;
    case PosShiftBarTone::deal:
        return PosColors::deal;
    case PosShiftBarTone::warning:
        break;
    }
    return posToneColors(PosStatusTone::attention).dot;
}

// The share is a fraction of the width, held to 0 to 1: 1.2 draws a full bar and -0.1 draws the
// bare track.
PosShiftBar::PosShiftBar(double share, QColor colour, QWidget *parent)
    : QWidget(parent)
    , m_share(std::clamp(share, 0.0, 1.0))
    , m_colour(std::move(colour))
{
    setObjectName(QStringLiteral("shiftPaymentBar"));
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PosShiftBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = height() / 2.0;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(track, PosColors::surfaceAlt);
    if (m_share > 0) {
        QPainterPath fill;
        // A share of 0.25 on a bar 200 wide fills the first 50 pixels; a share of 0 is skipped
        // above and leaves only the track.
        fill.addRoundedRect(QRectF(0, 0, width() * m_share, height()), r, r);
        p.fillPath(fill, m_colour);
    }
}

PosShiftView::PosShiftView(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
    , m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("posShiftView"));
    m_scroll->setObjectName(QStringLiteral("shiftCards"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column->addWidget(m_scroll, 1);
}

void PosShiftView::setModel(PosShiftViewModel model)
{
    m_model = std::move(model);
    rebuild();
}

void PosShiftView::rebuild()
{
    const bool compact = m_model.layout.tier() == PosTier::compact;
    const int margin = compact ? 10 : 16;
    const int gap = compact ? 10 : 14;
    // No bottom margin here: the body carries that gap itself, so the cards scroll right to the
    // lower edge.
    m_column->setContentsMargins(margin, margin, margin, 0);
    m_column->setSpacing(gap);
    if (m_titleRow) {
        // deleteLater leaves the old row alive until control is back in the event loop, so one of
        // its buttons may still be on the call stack. Until then it stays in the column, and
        // hiding it keeps it from being seen or given room beside the new row.
        m_titleRow->hide();
        m_titleRow->deleteLater();
    }
    m_titleRow = buildTitleRow();
    m_column->insertWidget(0, m_titleRow);
    // Read before the body is taken out, because the bar's range follows the widget inside;
    // restored at the end so that a refresh does not throw the reader back to the top.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (QWidget *old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(buildCards());
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *PosShiftView::buildTitleRow()
{
    const PosShiftViewModel &m = m_model;
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("shiftTitleRow"));
    // On a narrow window the three actions leave the title no room beside them: they take a line
    // of their own under it.
    const bool stacked = m.layout.tier() == PosTier::compact;
    auto *rows = new QVBoxLayout(row);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto *layout = new QHBoxLayout;
    layout->setSpacing(10);
    rows->addLayout(layout);
    QHBoxLayout *actions = layout;
    if (stacked) {
        actions = new QHBoxLayout;
        actions->setSpacing(10);
        actions->addStretch(1);
        rows->addLayout(actions);
    }
    // While the shift is ending, the wrapped actions come out empty and their buttons disabled.
    // The reference to the model is used only while this row is built; the callbacks themselves
    // are copied.
    const auto unlessEnding = [&m](const std::function<void()> &action) {
        return m.endingShift ? std::function<void()>() : action;
    };
    PosButton *back = actionButton(tr("Back to orders"), PosButtonKind::ghost,
        QStringLiteral("shiftBack"), unlessEnding(m.onBack), false, row);
    back->setLeadingIcon(PosIcon::chevronLeft);
    layout->addWidget(back);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *title = new ElidedLabel(row);
    title->setObjectName(QStringLiteral("shiftTitle"));
    title->setFont(PosText::title().font());
    title->setFullText(m.summary.title);
    // The subtitle names the shift, its start, its age and its float: staff need all of it, so
    // where the buttons leave too little room it takes a second line rather than being cut.
    auto *subtitle = new WrappedPartsLabel(row);
    subtitle->setObjectName(QStringLiteral("shiftSubtitle"));
    // Set before the text, because setFullText measures the parts with the font in force at that
    // moment.
    subtitle->setFont(PosText::caption().font());
    subtitle->setFullText(m.summary.subtitle);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    layout->addLayout(titles, 1);

    actions->addWidget(actionButton(tr("Cash expense"), PosButtonKind::outline,
        QStringLiteral("shiftCashExpense"), unlessEnding(m.onCashExpense), false, row));
    // Blocked while its own print runs as well as while the shift ends; only the former shows as
    // loading.
    actions->addWidget(
        actionButton(tr("Print X read"), PosButtonKind::outline, QStringLiteral("shiftPrintXRead"),
            m.printing ? nullptr : unlessEnding(m.onPrintXRead), m.printing, row));
    // Passed without the ending check: XZReadsContent gives no callback while the shift is ending,
    // and loading marks the button then.
    actions->addWidget(actionButton(tr("Z read \u00b7 close shift"), PosButtonKind::danger,
        QStringLiteral("shiftEndShift"), m.onEndShift, m.endingShift, row));
    return row;
}

QWidget *PosShiftView::buildCards()
{
    const PosShiftViewModel &m = m_model;
    const PosShiftSummary &s = m.summary;
    const bool compact = m.layout.tier() == PosTier::compact;
    const int gap = compact ? 10 : 14;
    // Made without a parent, as the scroll area takes ownership in rebuild.
    auto *cards = new QWidget;
    cards->setObjectName(QStringLiteral("shiftCardsBody"));
    auto *column = new QVBoxLayout(cards);
    column->setContentsMargins(0, 0, 0, gap);
    column->setSpacing(gap);

    auto *first = new QHBoxLayout;
    first->setSpacing(gap);
    auto *sales = new ShiftCard(tr("Sales"), QStringLiteral("shiftSalesCard"), cards);
    sales->column()->addWidget(label(s.salesTotal, PosText::amount(), sales, "shiftSalesTotal"));
    sales->column()->addWidget(
        label(s.salesCaption, PosText::caption(), sales, "shiftSalesCaption"));
    for (const PosShiftRow &r : s.salesRows) {
        sales->column()->addWidget(line(r.label, r.value, sales));
    }
    sales->column()->addWidget(shiftDivider(sales));
    sales->column()->addWidget(line(tr("Net sales"), s.netSales, sales, true));
    // Cards of a row share the height of the tallest; the stretch takes the spare room, so that
    // the lines stay at the top instead of spreading out.
    sales->column()->addStretch(1);
    first->addWidget(sales, 1);

    auto *drawer = new ShiftCard(tr("Cash drawer"), QStringLiteral("shiftDrawerCard"), cards);
    drawer->column()->addWidget(
        label(s.expectedInDrawer, PosText::amount(), drawer, "shiftExpectedInDrawer"));
    drawer->column()->addWidget(label(tr("expected in drawer"), PosText::caption(), drawer));
    for (const PosShiftRow &r : s.cashRows) {
        drawer->column()->addWidget(line(r.label, r.value, drawer));
    }
    if (s.adoptedNote) {
        QLabel *note = label(*s.adoptedNote,
            PosText::caption().withColor(posToneColors(PosStatusTone::info).text), drawer,
            "shiftAdoptedNote");
        note->setWordWrap(true);
        note->setAutoFillBackground(true);
        QPalette palette = note->palette();
        palette.setColor(QPalette::Window, posToneColors(PosStatusTone::info).soft);
        note->setPalette(palette);
        note->setContentsMargins(10, 8, 10, 8);
        drawer->column()->addWidget(note);
    }
    drawer->column()->addStretch(1);
    // No callback while the drawer is opening or the shift is ending; only opening shows as
    // loading.
    PosButton *open
        = actionButton(tr("Open drawer"), PosButtonKind::outline, QStringLiteral("shiftOpenDrawer"),
            m.openingDrawer || m.endingShift ? nullptr : m.onOpenDrawer, m.openingDrawer, drawer);
    open->setFullWidth(true);
    drawer->column()->addWidget(open);
    first->addWidget(drawer, 1);

    auto *payments
        = new ShiftCard(tr("By payment method"), QStringLiteral("shiftPaymentsCard"), cards);
    if (s.payments.isEmpty()) {
        payments->column()->addWidget(
            label(tr("No payments this shift"), PosText::caption(), payments));
    }
    for (const PosShiftPayment &p : s.payments) {
        payments->column()->addWidget(line(p.label, p.value, payments));
        payments->column()->addWidget(
            new PosShiftBar(p.share, posShiftBarColour(p.tone), payments));
    }
    payments->column()->addStretch(1);
    first->addWidget(payments, 1);
    column->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(gap);
    auto *expenses
        = new ShiftCard(tr("Expenses this shift"), QStringLiteral("shiftExpensesCard"), cards);
    // With an alignment the label keeps its own width and sits at the right, rather than filling
    // the row with left-hand text.
    expenses->column()->addWidget(
        label(tr("Total ") + s.expensesTotal, PosText::label(), expenses, "shiftExpensesTotal"), 0,
        Qt::AlignRight);
    if (s.expenses.isEmpty()) {
        expenses->column()->addWidget(
            label(tr("No expenses recorded this shift"), PosText::caption(), expenses));
    }
    for (const PosShiftExpense &e : s.expenses) {
        auto *row = new QWidget(expenses);
        row->setObjectName(QStringLiteral("shiftExpenseRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        rowLayout->addWidget(label(e.time, PosText::caption(), row));
        auto *description = new ElidedLabel(row);
        description->setFont(PosText::body().font());
        description->setFullText(e.description);
        // The description alone stretches, so time and amount keep their width and a long text is
        // cut with an ellipsis, its full form in the tooltip.
        rowLayout->addWidget(description, 1);
        rowLayout->addWidget(label(e.amount, PosText::body(), row, "shiftExpenseAmount"));
        expenses->column()->addWidget(row);
    }
    QLabel *hint = label(tr("Expenses reduce the expected cash in the drawer and print on the Z "
                            "read."),
        PosText::caption(), expenses);
    hint->setWordWrap(true);
    expenses->column()->addWidget(hint);
    expenses->column()->addStretch(1);
    // Two parts to one: of a width of 914 with a gap of 14, the expenses get 600 and the closing
    // box 300, as far as minimum sizes allow.
    second->addWidget(expenses, 2);

    auto *closing = new QWidget;
    auto *closingColumn = new QVBoxLayout(closing);
    closingColumn->setContentsMargins(0, 0, 0, 0);
    closingColumn->addWidget(
        label(tr("Closing the shift"), PosText::label().withWeight(700), closing));
    QLabel *how = label(tr("Z read asks for the counted cash, shows expected vs actual per tender "
                           "with the variance, prints the report and signs everyone out."),
        PosText::caption(), closing);
    how->setWordWrap(true);
    closingColumn->addWidget(how);
    closingColumn->addWidget(label(
        tr("Manager PIN required"), PosText::caption().withColor(PosColors::danger), closing));
    closingColumn->addStretch(1);
    auto *box = new PosDashedBox(closing,
        { QColor(0xD0, 0xD5, 0xDD), QColor(0xFB, 0xFB, 0xFC), 12, QMarginsF(14, 12, 14, 12) },
        cards);
    box->setObjectName(QStringLiteral("shiftClosingBox"));
    second->addWidget(box, 1);
    column->addLayout(second);
    column->addStretch(1);
    return cards;
}
