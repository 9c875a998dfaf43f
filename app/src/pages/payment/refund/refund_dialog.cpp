/*
 * Lets staff pick what to give back on an order and hands over their confirmed choice, or nothing.
 * RefundDialog::show builds a RefundDialogState from the order, wraps it in a RefundDialogView and
 * waits for the route to close. Taps are forwarded to the state, and its changed signal runs
 * render, which writes ticks, counts and figures back from the state, so the widgets never decide
 * what is selected. The refund button leads to onRefund, which asks once more and closes the route
 * with a RefundResult on a yes. The rows and leg choices are matched to the state's lists by
 * position, so they have to be built in the same order as those lists.
 */
#include "pages/payment/refund/refund_dialog.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_colors.h"
#include "theme/pos_layout.h"
#include "theme/pos_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr qreal kRefundDialogWidth = 560;
// An upper bound for the scrolling list: rows that need more height than this scroll inside it.
constexpr qreal kRefundLinesHeight = 260;
constexpr qreal kLegChoiceHeight = 52;
constexpr qreal kLegChoiceRadius = 10;
constexpr qreal kConfirmRefundWidth = 420;

void paintRefundText(QLabel *label, const QColor &colour)
{
    // palette() gives a const reference, so the change is made on a copy and set back. WindowText
    // is the role a QLabel draws its plain text in, and the other roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel *refundText(const QString &text, const PosTextStyle &style, const QString &name)
{
    QLabel *label = posStyledLabel(text, style, nullptr);
    label->setObjectName(name);
    // Item names and payment labels are data. Left to itself a QLabel guesses the format, and a
    // name such as <b>Tea</b> would be rendered as markup instead of being shown letter for
    // letter.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A row of the summary: a caption on the left, a figure on the right.
QWidget *summaryRow(const QString &caption, QLabel *value, const QString &name)
{
    // Caption and figure share this parent, so hiding the row hides both at once. render relies on
    // that for the two rows about earlier refunds.
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(refundText(caption, PosText::body().withColor(PosColors::muted), QString()));
    layout->addStretch(1);
    layout->addWidget(value);
    return row;
}

// One leg of the picker: its label and what it can still return; green-edged when chosen.
class RefundLegChoice final : public PosPressable
{
public:
    RefundLegChoice(QString title, QString subtitle, qreal scale, QWidget *parent)
        : PosPressable(parent)
        , m_title(std::move(title))
        , m_subtitle(std::move(subtitle))
        , m_scale(scale)
    {
        // The height follows the scale and is rounded to whole pixels: 52 at scale 1, 78 at scale
        // 1.5.
        setFixedHeight(qRound(kLegChoiceHeight * scale));
        setCursor(Qt::PointingHandCursor);
        // paintEvent draws both texts by hand and no child label holds them, so the accessible
        // name has to carry them.
        setAccessibleName(m_title + QLatin1Char(' ') + m_subtitle);
    }

    void setChosen(bool chosen)
    {
        // render calls this for each choice whenever the state changes. Repainting only on a real
        // flip leaves the choices that stay the same alone.
        if (m_chosen != chosen) {
            m_chosen = chosen;
            update();
        }
    }
    bool isChosen() const { return m_chosen; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset keeps the 1-wide outline inside the widget: centred on 0.5, it
        // covers 0 to 1 instead of losing half its width at the edge.
        shape.addRoundedRect(
            QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kLegChoiceRadius, kLegChoiceRadius);
        p.fillPath(shape, m_chosen ? PosColors::primaryWash : PosColors::white);
        p.setPen(QPen(m_chosen ? PosColors::primary : PosColors::line, m_chosen ? 2 : 1));
        p.drawPath(shape);
        // Drawn after the fill and the outline but before the texts, so the feedback never covers
        // the title or the subtitle.
        paintPressFeedback(p, shape, PosColors::ink);
        // Both texts use this one rectangle, the title held to its top and the subtitle to its
        // bottom. At scale 1 the height of 52 less 6 above and 6 below leaves 40 for the two
        // lines.
        const QRectF inner = QRectF(rect()).adjusted(14, 6, -14, -6);
        const PosTextStyle title = PosText::body().withSize(13 * m_scale).withWeight(600);
        p.setFont(title.font());
        p.setPen(PosColors::ink);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, m_title);
        const PosTextStyle sub = PosText::meta().withSize(12 * m_scale);
        p.setFont(sub.font());
        p.setPen(PosColors::muted);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, m_subtitle);
    }

private:
    QString m_title;
    QString m_subtitle;
    qreal m_scale;
    bool m_chosen = false;
};

// A line or charge of the list: the whole row is the finger's target and a tap anywhere on it
// but its stepper toggles the row's tick.
class RefundTickRow final : public PosPressable
{
public:
    RefundTickRow(QCheckBox *tick, QString name)
        : m_tick(tick)
    {
        setMinimumHeight(PosLayout::kMinTouchTarget);
        setAccessibleName(std::move(name));
        tick->setParent(this);
        // click() flips the box and emits clicked(bool), just as a tap on the box itself does, so
        // one handler on the tick serves both ways of toggling.
        connect(this, &PosPressable::clicked, tick, &QCheckBox::click);
    }

    QAccessible::Role posAccessibleRole() const override { return QAccessible::CheckBox; }
    void posAccessibleState(QAccessible::State &state) const override
    {
        PosPressable::posAccessibleState(state);
        // The tick is asked at the moment of the query, so the row keeps no second copy of the
        // checked state that could drift from it.
        state.checkable = true;
        state.checked = m_tick->isChecked();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QPainterPath shape;
        shape.addRect(QRectF(rect()));
        paintPressFeedback(p, shape, PosColors::ink);
    }

private:
    QCheckBox *m_tick;
};

QCoro::Task<bool> confirmRefund(QWidget *context, QString text)
{
    // The builder holds text by reference. That works because the parameter lives in this
    // coroutine's frame, which lasts until co_return and so through the wait for the dialog.
    const std::function<QWidget *(PosDialogRoute *)> build = [&text](PosDialogRoute *route) {
        // The button handlers keep a guarded pointer, which turns null when the route is
        // destroyed, so a late click does nothing.
        const QPointer<PosDialogRoute> r(route);
        auto *body = refundText(text, PosText::body(), QStringLiteral("confirmRefundText"));
        body->setWordWrap(true);
        auto *no = new PosDialogButton(false, QStringLiteral("Cancel"), [r] {
            if (r) {
                r->close(QVariant(false));
            }
        });
        no->setObjectName(QStringLiteral("confirmRefundCancel"));
        auto *yes
            = new PosButton(QStringLiteral("Confirm"), PosButtonKind::danger, PosButtonSize::lg);
        yes->setObjectName(QStringLiteral("confirmRefundConfirm"));
        QObject::connect(yes, &PosPressable::clicked, yes, [r] {
            if (r) {
                r->close(QVariant(true));
            }
        });
        PosDialogShellInputs in;
        in.title = QStringLiteral("Confirm Refund");
        in.body = body;
        in.actions = { no, yes };
        in.width = kConfirmRefundWidth;
        auto *shell = new PosDialogShell(in);
        shell->setObjectName(QStringLiteral("confirmRefundDialog"));
        return shell;
    };
    auto shown = pos_dialog::show(context, build, true);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // A confirmation that goes away without an answer counts as a no: the empty optional ends the
    // test before toBool is reached.
    co_return answer && answer->toBool();
}

// The confirmation step: the dialog closes with the result only on a yes while it is still open.
QCoro::Task<void> onRefund(
    QPointer<PosDialogRoute> route, QPointer<RefundDialogState> state, QString symbol)
{
    if (!route || !state) {
        co_return;
    }
    // With no text to confirm or nothing selected there is nothing to ask, and the refund dialog
    // stays open as it was.
    const std::optional<QString> text = state->confirmationText(symbol);
    if (!text || !state->hasSelection()) {
        co_return;
    }
    // The route serves as the context, so the question is shown from the refund dialog and not
    // from the page beneath it.
    const bool yes = co_await confirmRefund(route, *text);
    // The dialog and its state may have been destroyed while the question was up, so both guarded
    // pointers are tested again after the wait.
    if (!yes || !route || !state) {
        co_return;
    }
    // The result is taken from the state only now, after the yes. When the state has none to give,
    // the dialog stays open. Otherwise the result travels in a QVariant, which show unpacks.
    if (const std::optional<RefundResult> result = state->result()) {
        route->close(QVariant::fromValue(*result));
    }
}

} // namespace

// Becoming the state's parent makes the view its owner, so the caller must pass a live state and
// must not delete it. The sections are laid out from top to bottom, and render runs last because
// it uses the summary labels and m_refund without testing them for null.
RefundDialogView::RefundDialogView(RefundDialogState *state, QString symbol, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_symbol(std::move(symbol))
{
    setObjectName(QStringLiteral("refundDialogBody"));
    state->setParent(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Asked just once, while building. Without the row m_everything stays null, which render
    // checks for.
    if (state->offersEverything()) {
        column->addWidget(buildEverythingRow());
    }
    column->addWidget(buildLines(), 1);
    column->addWidget(buildSummary());
    // Created without a parent or a label: whoever calls refundButton() places it among the
    // dialog's actions, and render writes the label with the current total.
    m_refund = new PosButton(QString(), PosButtonKind::danger, PosButtonSize::lg);
    m_refund->setObjectName(QStringLiteral("refundConfirm"));
    connect(state, &RefundDialogState::changed, this, &RefundDialogView::render);
    render();
}

QWidget *RefundDialogView::buildEverythingRow()
{
    m_everythingRow = new QWidget;
    m_everythingRow->setObjectName(QStringLiteral("refundEverythingRow"));
    // Makes the widget draw a background taken from a style sheet, which is how render tints this
    // row.
    m_everythingRow->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_everythingRow);
    row->setContentsMargins(10, 6, 10, 6);
    m_everything = new QCheckBox(QStringLiteral("Refund everything"));
    m_everything->setObjectName(QStringLiteral("refundEverything"));
    m_everything->setFont(PosText::body().withWeight(600).font());
    row->addWidget(m_everything);
    row->addStretch(1);
    // The handler listens to clicked and not to toggled. render calls setChecked, which emits
    // toggled but not clicked, so bringing the box in line with the state is not mistaken for a
    // tap and sent back to it. The ticks of the lines and charges follow the same rule.
    connect(m_everything, &QCheckBox::clicked, this, [this](bool on) {
        if (m_state) {
            m_state->toggleEverything(on);
        }
    });
    return m_everythingRow;
}

// Adds one row per cart item and then one per charge, and records their changing widgets in
// m_lineRows and m_chargeRows. render later walks those records by index against fresh cartItems()
// and charges(), so the state must keep both lists in the same order and at no less than their
// present length while the view lives.
QWidget *RefundDialogView::buildLines()
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QList<CartItem> items = m_state->cartItems();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CartItem &item = items[i];
        // The position is used for object names alone, such as refundLine_0. Calls to the state
        // use the item's id.
        const QString n = QString::number(i);
        LineRow r;
        r.id = item.id;
        r.tick = new QCheckBox;
        auto *row = new RefundTickRow(r.tick, item.name);
        row->setObjectName(QStringLiteral("refundLine_") + n);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 2, 4, 2);
        r.tick->setObjectName(QStringLiteral("refundLineTick_") + n);
        layout->addWidget(r.tick);
        layout->addWidget(
            refundText(item.name, PosText::body(), QStringLiteral("refundLineName_") + n), 1);
        r.stepper = new QWidget(row);
        r.stepper->setObjectName(QStringLiteral("refundLineStepper_") + n);
        // A tap on a spent step (or between the steps) leaves the tick alone.
        r.stepper->setAttribute(Qt::WA_NoMousePropagation);
        auto *steps = new QHBoxLayout(r.stepper);
        steps->setContentsMargins(0, 0, 0, 0);
        r.minus
            = new PosButton(QStringLiteral("\u2212"), PosButtonKind::outline, PosButtonSize::sm);
        r.minus->setObjectName(QStringLiteral("refundLineMinus_") + n);
        r.count = refundText(QString(), PosText::label(), QStringLiteral("refundLineCount_") + n);
        r.plus = new PosButton(QStringLiteral("+"), PosButtonKind::outline, PosButtonSize::sm);
        r.plus->setObjectName(QStringLiteral("refundLinePlus_") + n);
        steps->addWidget(r.minus);
        steps->addWidget(r.count);
        steps->addWidget(r.plus);
        layout->addWidget(r.stepper);
        r.amount = refundText(QString(), PosText::label(), QStringLiteral("refundLineAmount_") + n);
        layout->addWidget(r.amount);
        // item refers into a local list that is gone when this method returns, while the handlers
        // live on, so they capture a copy of the id.
        const QString id = item.id;
        // The box has already flipped itself when this runs. The state receives the new value, and
        // the next render sets the box again from the selected quantity.
        connect(r.tick, &QCheckBox::clicked, this, [this, id](bool on) {
            if (m_state) {
                m_state->setLineTicked(id, on);
            }
        });
        // The step carries no bounds of its own here; render disables the button that would leave
        // the range from one to the full quantity.
        connect(r.minus, &PosPressable::clicked, this, [this, id] {
            if (m_state) {
                m_state->stepLine(id, -1);
            }
        });
        connect(r.plus, &PosPressable::clicked, this, [this, id] {
            if (m_state) {
                m_state->stepLine(id, 1);
            }
        });
        column->addWidget(row);
        m_lineRows.append(r);
    }
    const QList<Charge> charges = m_state->charges();
    for (qsizetype i = 0; i < charges.size(); ++i) {
        const QString n = QString::number(i);
        // A charge is taken whole or not at all, so its record has no stepper or count.
        ChargeRow r;
        r.id = charges[i].id;
        r.tick = new QCheckBox;
        auto *row = new RefundTickRow(r.tick, RefundDialogState::chargeLabel(charges[i]));
        row->setObjectName(QStringLiteral("refundCharge_") + n);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(4, 2, 4, 2);
        r.tick->setObjectName(QStringLiteral("refundChargeTick_") + n);
        layout->addWidget(r.tick);
        layout->addWidget(refundText(RefundDialogState::chargeLabel(charges[i]), PosText::body(),
                              QStringLiteral("refundChargeName_") + n),
            1);
        r.amount
            = refundText(QString(), PosText::label(), QStringLiteral("refundChargeAmount_") + n);
        layout->addWidget(r.amount);
        const QString id = r.id;
        connect(r.tick, &QCheckBox::clicked, this, [this, id](bool on) {
            if (m_state) {
                m_state->setChargeTicked(id, on);
            }
        });
        column->addWidget(row);
        m_chargeRows.append(r);
    }
    // The stretch takes up the spare height, so a short list keeps its rows together at the top.
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("refundLines"));
    scroll->setWidget(list);
    // The list is resized with the viewport, so a row fills the width and its name takes what the
    // other cells leave. That matters because sideways scrolling is switched off below.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows sit on the dialog's own white, not on the scroll area's grey.
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget turns auto-fill on for the widget it is given, so this call has to come after it.
    list->setAutoFillBackground(false);
    scroll->setMaximumHeight(qRound(kRefundLinesHeight));
    return scroll;
}

QWidget *RefundDialogView::buildSummary()
{
    auto *summary = new QWidget;
    summary->setObjectName(QStringLiteral("refundSummary"));
    auto *column = new QVBoxLayout(summary);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    // The resolution is read once, and it picks one of three openings: a notice when no payment
    // can take the refund, the picker when several could, or else the name of the one payment.
    const RefundResolution &resolution = m_state->resolution();
    if (resolution.isUnresolvable()) {
        auto *notice = refundText(QStringLiteral("This order has no payment to refund against. "
                                                 "Check it in Back Office."),
            PosText::body().withColor(PosColors::danger), QStringLiteral("refundNotice"));
        notice->setWordWrap(true);
        column->addWidget(notice);
    } else if (resolution.isAmbiguous()) {
        QWidget *picker = RefundDialog::buildLegPicker(m_state, m_symbol);
        // The pattern matches refundLeg_0 but not refundLegHeading. Children come back in the
        // order they were created, so position i here is target i. render casts these widgets to
        // RefundLegChoice unchecked, so no other kind of widget in the picker may bear such a
        // name.
        m_legChoices = picker->findChildren<QWidget *>(
            QRegularExpression(QStringLiteral("^refundLeg_\\d+$")));
        column->addWidget(picker);
    } else {
        // first() needs a list that is not empty, so this branch depends on the two tests above
        // having caught the orders without a single clear target.
        m_paymentMethodRow = summaryRow(QStringLiteral("Payment Method"),
            refundText(resolution.targets.first().label, PosText::label(),
                QStringLiteral("refundPaymentMethodValue")),
            QStringLiteral("refundPaymentMethod"));
        column->addWidget(m_paymentMethodRow);
    }
    // This label and the ones below start empty. Their texts depend on the selection and are
    // filled in by render.
    m_already = refundText(QString(), PosText::label().withColor(PosColors::danger),
        QStringLiteral("refundAlreadyValue"));
    m_alreadyRow = summaryRow(
        QStringLiteral("Already Refunded"), m_already, QStringLiteral("refundAlready"));
    m_remaining = refundText(QString(), PosText::label(), QStringLiteral("refundRemainingValue"));
    m_remainingRow = summaryRow(
        QStringLiteral("Remaining Refundable"), m_remaining, QStringLiteral("refundRemaining"));
    m_capLine = refundText(
        QString(), PosText::body().withColor(PosColors::danger), QStringLiteral("refundCapLine"));
    m_capLine->setWordWrap(true);
    m_total = refundText(QString(), PosText::title(), QStringLiteral("refundTotalValue"));
    column->addWidget(m_alreadyRow);
    column->addWidget(m_remainingRow);
    column->addWidget(m_capLine);
    column->addWidget(
        summaryRow(QStringLiteral("Refund Total"), m_total, QStringLiteral("refundTotal")));
    return summary;
}

// Brings the widgets in line with the state and changes nothing in it, so it can run again at any
// time. It runs once from the constructor and then on each changed signal.
void RefundDialogView::render()
{
    if (!m_state) {
        return;
    }
    const RefundDialogState &s = *m_state;
    if (m_everything) {
        const bool all = s.isEverythingSelected();
        m_everything->setChecked(all);
        // The selector names the row, so the tint is not passed on to the checkbox inside. It must
        // match the object name given in buildEverythingRow. An empty sheet takes the tint away
        // again.
        m_everythingRow->setStyleSheet(all ? QStringLiteral("#refundEverythingRow{background:%1;"
                                                            "border-radius:8px;}")
                                                 .arg(PosColors::dangerSoft.name())
                                           : QString());
    }
    const QList<CartItem> items = s.cartItems();
    for (qsizetype i = 0; i < m_lineRows.size(); ++i) {
        const LineRow &r = m_lineRows[i];
        const CartItem &item = items[i];
        // A line whose id is missing from the map has nothing selected, which reads as 0 and
        // leaves it unticked.
        const qint64 selected = s.selectedQuantities().value(r.id, 0);
        const bool ticked = selected > 0;
        r.tick->setChecked(ticked);
        // A line of quantity 1 has nothing to step through, so its tick alone decides.
        r.stepper->setVisible(ticked && item.quantity > 1);
        r.count->setText(QString::number(selected));
        // Minus stops at one, and dropping the line altogether is left to the tick. With a full
        // quantity of 3, a count of 1 allows only plus, 2 allows both and 3 allows only minus.
        r.minus->setEnabled(selected >= 2);
        r.plus->setEnabled(selected < RefundDialogState::fullQuantity(item));
        // An unticked line shows the price paid for it, and a ticked one the share that belongs to
        // the selected count.
        r.amount->setText(
            money::format(m_symbol, ticked ? s.lineShare(item, selected) : s.paidPrice(item)));
        paintRefundText(r.amount, ticked ? PosColors::danger : PosColors::ink);
    }
    const QList<Charge> charges = s.charges();
    for (qsizetype i = 0; i < m_chargeRows.size(); ++i) {
        const ChargeRow &r = m_chargeRows[i];
        const bool ticked = s.selectedCharges().contains(r.id);
        r.tick->setChecked(ticked);
        // A charge's amount passes through fromDecimal before it is formatted, unlike the line
        // figures, which the state hands over ready for format.
        r.amount->setText(money::format(m_symbol, money::fromDecimal(charges[i].amount)));
        paintRefundText(r.amount, ticked ? PosColors::danger : PosColors::ink);
    }
    // The list is empty unless the picker was built, and then nothing happens here. Before a leg
    // is selected the first test fails and each choice is shown as not chosen.
    for (qsizetype i = 0; i < m_legChoices.size(); ++i) {
        static_cast<RefundLegChoice *>(m_legChoices[i])
            ->setChosen(s.selectedTarget() && *s.selectedTarget() == s.resolution().targets[i]);
    }
    const std::optional<RefundTarget> &target = s.selectedTarget();
    // Less refundable than paid means that part of it went back before. With 50.00 paid and 30.00
    // refundable the rows show 20.00 and 30.00; with 50.00 of 50.00 both are hidden.
    const bool partlyRefunded = target && target->paid > target->refundable;
    m_alreadyRow->setVisible(partlyRefunded);
    m_remainingRow->setVisible(partlyRefunded);
    if (target) {
        m_already->setText(money::format(m_symbol, target->paid - target->refundable));
        m_remaining->setText(money::format(m_symbol, target->refundable));
    }
    m_capLine->setVisible(s.isCapped());
    // target is used here without a test, so isCapped may be true only while a leg is selected.
    if (s.isCapped()) {
        m_capLine->setText(QStringLiteral("This payment can only return %1 of the %2 selected.")
                               .arg(money::format(m_symbol, target->refundable),
                                   money::format(m_symbol, s.selectedTotal())));
    }
    // One formatted string feeds both the total row and the button, so the two cannot show
    // different amounts.
    const QString total = money::format(m_symbol, s.refundTotal());
    m_total->setText(total);
    paintRefundText(m_total, s.hasSelection() ? PosColors::danger : PosColors::ink);
    m_refund->setLabel(QStringLiteral("Refund ") + total);
    m_refund->setEnabled(s.hasSelection());
}

namespace RefundDialog {

// Builds one choice per target, in list order, and names each by its index. buildSummary finds
// them by that name. Nothing is marked as chosen here: that waits for a setChosen call, which
// render makes.
QWidget *buildLegPicker(RefundDialogState *state, const QString &symbol, qreal scale)
{
    auto *picker = new QWidget;
    picker->setObjectName(QStringLiteral("refundLegPicker"));
    auto *column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(refundText(QStringLiteral("Which payment should be refunded?"),
        PosText::body().withSize(13 * scale).withWeight(600), QStringLiteral("refundLegHeading")));
    // The click handlers may outlive the state, so they hold a guarded pointer to it and an index
    // instead of a reference into its target list.
    const QPointer<RefundDialogState> guard(state);
    const QList<RefundTarget> &targets = state->resolution().targets;
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const RefundTarget &t = targets[i];
        // The suffix is added for Stripe and Viva legs: a label "Card" becomes "Card — back to the
        // card", while other legs keep their bare label.
        const QString title = t.isStripe || t.isViva
            ? t.label + QStringLiteral(" \u2014 back to the card")
            : t.label;
        const QString subtitle
            = QStringLiteral("%1 of %2 refundable")
                  .arg(money::format(symbol, t.refundable), money::format(symbol, t.paid));
        auto *choice = new RefundLegChoice(title, subtitle, scale, picker);
        choice->setObjectName(QStringLiteral("refundLeg_") + QString::number(i));
        const int index = int(i);
        QObject::connect(choice, &PosPressable::clicked, picker, [guard, index] {
            if (guard) {
                guard->selectTarget(index);
            }
        });
        column->addWidget(choice);
    }
    return picker;
}

QCoro::Task<std::optional<RefundResult>> show(QWidget *context, Order order, QString symbol)
{
    // order and symbol are captured by reference and live in this coroutine's frame, so they are
    // still there when the dialog system calls the builder during the wait.
    const std::function<QWidget *(PosDialogRoute *)> build
        = [&order, &symbol](PosDialogRoute *route) {
              const QPointer<PosDialogRoute> r(route);
              auto *state = new RefundDialogState(order);
              // Has to run before the view is made, because the view's constructor already reads
              // the items, the charges and the resolution.
              state->initState();
              auto *view = new RefundDialogView(state, symbol);
              const QPointer<RefundDialogState> s(state);
              const auto close = [r] {
                  if (r) {
                      r->close();
                  }
              };
              auto *cancel = new PosDialogButton(false, QStringLiteral("Cancel"), close);
              cancel->setObjectName(QStringLiteral("refundCancel"));
              // This handler outlives the builder, so it takes its own copy of symbol along with
              // the guarded pointers.
              QObject::connect(view->refundButton(), &PosPressable::clicked, view, [r, s, symbol] {
                  if (r) {
                      // Starts the confirmation without waiting for it. The empty callback is
                      // enough, since onRefund closes the route itself.
                      QCoro::connect(onRefund(r, s, symbol), r.data(), [] {});
                  }
              });
              PosDialogShellInputs in;
              in.title = QStringLiteral("Refund Order #") + QString::number(order.orderId);
              in.body = view;
              in.actions = { cancel, view->refundButton() };
              in.width = kRefundDialogWidth;
              // The shell's own close and the Cancel button share one handler, which closes the
              // route without a RefundResult.
              in.onClose = close;
              auto *shell = new PosDialogShell(in);
              shell->setObjectName(QStringLiteral("refundDialog"));
              return shell;
          };
    auto shown = pos_dialog::show(context, build, false);
    const std::optional<QVariant> answer = co_await std::move(shown);
    // Cancelling leaves no answer, or one that holds no RefundResult, and both become nullopt.
    if (!answer || !answer->canConvert<RefundResult>()) {
        co_return std::nullopt;
    }
    co_return answer->value<RefundResult>();
}

} // namespace RefundDialog
