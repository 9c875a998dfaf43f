/*
 * Lets staff record cash taken from the drawer: an amount from the keypad and a description, typed
 * or picked from a category. The state object holds the amount, the description and the busy flag;
 * the controls feed it, and its changed signal makes the dialog redraw from it. Confirming awaits
 * the caller's callback. Success closes the route with true, while a failure unlocks the dialog,
 * keeps the entries and shows a toast. While busy, the dialog's own ways of closing are ignored.
 */
#include "shared/components/cash_expense_dialog.h"

#include "shared/components/design/pos_flow_box.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_dialog.h"
#include "shared/utils/amount_input/amount_input.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

// The chips appear in this order. The strings also serve as the recorded description and as the
// key for finding the selected chip, so changing one changes all three uses.
const QStringList CashExpenseDialogState::expenseCategories = { QStringLiteral("Cash withdrawal"),
    QStringLiteral("Petty cash"), QStringLiteral("Office supplies"),
    QStringLiteral("Delivery costs"), QStringLiteral("Maintenance"), QStringLiteral("Other") };

CashExpenseDialogState::CashExpenseDialogState(Add onAddExpense, QObject *parent)
    : QObject(parent)
    , m_add(std::move(onAddExpense))
{ }

// The selection is not stored but derived from the description. Typing exactly "Petty cash" lights
// that chip, while "petty cash" or a trailing blank lights none.
QString CashExpenseDialogState::selectedCategory() const
{
    return expenseCategories.contains(m_description) ? m_description : QString();
}

bool CashExpenseDialogState::canAddExpense() const
{
    return m_amountCents > 0 && !m_description.trimmed().isEmpty();
}

// There is no busy check here; refresh() disables the pad while an expense is being added.
void CashExpenseDialogState::onDigit(const QString &key)
{
    m_amountCents = amount_input::appendAmountDigit(m_amountCents, key);
    emit changed();
}

void CashExpenseDialogState::onBackspace()
{
    m_amountCents = amount_input::removeAmountDigit(m_amountCents);
    emit changed();
}

void CashExpenseDialogState::setDescription(const QString &text)
{
    // The cap applies here too, whatever the caller passes. The comparison below stops a second
    // signal when a chip and the field it fills both report the same text.
    const QString limited = text.left(kMaxDescription);
    if (limited != m_description) {
        m_description = limited;
        emit changed();
    }
}

QCoro::Task<bool> CashExpenseDialogState::onAddExpensePressed()
{
    // The busy test keeps a second press from recording the expense twice while the first is still
    // running.
    if (!canAddExpense() || m_busy || !m_add) {
        co_return false;
    }
    // The state belongs to the dialog, which can be destroyed during the await, so members may be
    // touched afterwards only if this pointer still holds.
    const QPointer<CashExpenseDialogState> self(this);
    m_busy = true;
    emit changed();
    // The local copy lives in the coroutine's frame, so the callback outlasts the state if the
    // dialog goes away.
    const Add add = m_add;
    // Null means success. An exception with an empty message gives an empty but non-null string
    // and still counts as a failure, so the tests must use isNull() and not isEmpty().
    QString failure;
    try {
        co_await add(m_amountCents, m_description.trimmed());
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!self) {
        co_return failure.isNull();
    }
    // Busy stays set on success, which keeps the dialog locked until its route closes.
    if (failure.isNull()) {
        co_return true;
    }
    // Cleared before the signals, so the controls open up again for another try with the same
    // amount and description.
    m_busy = false;
    emit changed();
    emit failed(CashExpenseDialog::kErrorLead + failure);
    co_return false;
}

namespace {
// A finger's target: every control of the dialog is at least this tall and wide.
constexpr qreal kTouchSide = 44;
constexpr qreal kChipHeight = kTouchSide;
constexpr qreal kChipRadius = kChipHeight / 2;
} // namespace

CategoryChip::CategoryChip(const QString &label, bool selected, QWidget *parent)
    : PosPressable(parent)
    , m_label(label)
    , m_selected(selected)
{
    setObjectName(QStringLiteral("expenseCategoryChip"));
    setAccessibleName(label);
    setFixedHeight(int(kChipHeight));
}

void CategoryChip::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        update();
    }
}

QSize CategoryChip::sizeHint() const
{
    const PosTextStyle style = PosText::label().withWeight(m_selected ? 700 : 500);
    // The extra 32 leaves 16 px on each side of the label, measured in the weight that
    // paintEvent() uses.
    return QSize(QFontMetrics(style.font()).horizontalAdvance(m_label) + 32, int(kChipHeight));
}

// Reports the chip as checkable, so assistive tools can tell the selected category without its
// colour.
void CategoryChip::posAccessibleState(QAccessible::State &state) const
{
    PosPressable::posAccessibleState(state);
    state.checkable = true;
    state.checked = m_selected;
}

void CategoryChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The outline is inset by 1 px and the radius reduced to match: 44 - 2 = 42 high with a radius
    // of 21 keeps the ends fully round.
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kChipRadius - 1, kChipRadius - 1);
    p.fillPath(shape, m_selected ? PosColors::primaryWash : PosColors::white);
    p.setPen(QPen(m_selected ? PosColors::primary : PosColors::line, m_selected ? 2 : 1));
    p.drawPath(shape);
    paintPressFeedback(p, shape, PosColors::ink);
    const PosTextStyle style = PosText::label()
                                   .withWeight(m_selected ? 700 : 500)
                                   .withColor(m_selected ? PosColors::primaryDark : PosColors::ink);
    p.setFont(style.font());
    p.setPen(style.color());
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

namespace {

PosDialogShellInputs expenseInputs(std::function<void()> onClose)
{
    PosDialogShellInputs in;
    in.title = QObject::tr("Cash expense");
    in.subtitle
        = QObject::tr("Taken from the drawer now \u00b7 reduces the expected cash and prints on "
                      "the Z read");
    in.width = CashExpenseDialog::kWidth;
    // An empty widget that the dialog's constructor fills through body().
    in.body = new QWidget;
    return posAmountDialogInputs(std::move(in), std::move(onClose));
}

} // namespace

CashExpenseDialog::CashExpenseDialog(QString symbol, CashExpenseDialogState::Add onAddExpense,
    PosDialogRoute *route, QWidget *parent)
    : PosDialogShell(expenseInputs([this] {
        // This callback is handed to the base class before m_state and m_route are set. It reads
        // them only when called, so the shell must not invoke it during construction.
        if (!m_state->busy() && m_route) {
            m_route->close(QVariant(false));
        }
    }),
        parent)
    , m_state(new CashExpenseDialogState(std::move(onAddExpense), this))
    , m_symbol(std::move(symbol))
    , m_route(route)
    , m_cancel(findChild<PosButton *>(kAmountDialogCancel))
    , m_add(findChild<PosButton *>(kAmountDialogConfirm))
{
    setObjectName(QStringLiteral("cashExpenseDialog"));
    if (closeButton()) {
        closeButton()->setSide(kTouchSide);
    }
    // Ignored while busy, so the caller is not told false about an expense that may yet be
    // recorded.
    connect(m_cancel, &PosPressable::clicked, this, [this] {
        if (!m_state->busy() && m_route) {
            m_route->close(QVariant(false));
        }
    });
    connect(m_add, &PosPressable::clicked, this, [this] {
        // The answer comes later, when the route may be gone, hence the QPointer. A false answer
        // leaves the dialog open.
        const QPointer<PosDialogRoute> route(m_route);
        QCoro::connect(m_state->onAddExpensePressed(), this, [route](bool added) {
            if (added && route) {
                route->close(QVariant(true));
            }
        });
    });

    auto *columns = new QHBoxLayout(body());
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(20);
    auto *left = new QVBoxLayout;
    m_readout = new PosAmountReadout(tr("Amount"), QString(), body());
    left->addWidget(m_readout);
    left->addSpacing(12);
    const QPointer<CashExpenseDialogState> state(m_state);
    m_keypad = pos_shift_dialog_views::posAmountKeypad(
        false, PosLayout::of(this),
        [state] {
            if (state) {
                state->onBackspace();
            }
        },
        [state](QString key) {
            if (state) {
                state->onDigit(key);
            }
        },
        body());
    left->addWidget(m_keypad);
    left->addStretch(1);
    columns->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    right->addWidget(posStyledLabel(tr("What for"), PosText::label(), body()));
    m_chips = new PosFlowBox(8, body());
    m_chips->setObjectName(QStringLiteral("expenseCategories"));
    for (const QString &category : CashExpenseDialogState::expenseCategories) {
        auto *chip = new CategoryChip(category, false);
        connect(chip, &PosPressable::clicked, this, [this, category] {
            if (m_state->busy()) {
                return;
            }
            // The state is set first, so the field's textChanged finds the same text and changes
            // nothing. Picking a chip replaces whatever was typed.
            m_state->setDescription(category);
            m_field->setPlainText(category);
        });
        m_chips->add(chip);
    }
    right->addWidget(m_chips);
    right->addWidget(posStyledLabel(tr("Description"), PosText::label(), body()));
    m_field = new QPlainTextEdit(body());
    m_field->setObjectName(QStringLiteral("expenseDescription"));
    m_field->setPlaceholderText(tr("e.g. milk and bread"));
    m_field->setFont(PosText::body().font());
    m_field->setFixedHeight(qRound(PosText::body().lineHeight() * 3 + 16));
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_field->toPlainText();
        if (text.size() > CashExpenseDialogState::kMaxDescription) {
            // What cannot be kept is not typed: the field holds the first 100 characters.
            const QSignalBlocker quiet(m_field);
            // With signals blocked, this does not re-enter the handler; the shortened text reaches
            // the state once, below.
            m_field->setPlainText(text.left(CashExpenseDialogState::kMaxDescription));
            // setPlainText() puts the cursor at the start, which would send the next typed
            // character to the front.
            m_field->moveCursor(QTextCursor::End);
        }
        m_state->setDescription(m_field->toPlainText());
    });
    right->addWidget(m_field);
    QLabel *hint
        = posStyledLabel(tr("A category or a few words is enough \u00b7 shows on the Z read"),
            PosText::caption(), body());
    hint->setWordWrap(true);
    right->addWidget(hint);
    right->addStretch(1);
    columns->addLayout(right, 1);

    // Queued, so the redraw runs after the code that emitted the signal has returned, and reads
    // the state as it is by then.
    connect(m_state, &CashExpenseDialogState::changed, this, &CashExpenseDialog::refresh,
        Qt::QueuedConnection);
    connect(m_state, &CashExpenseDialogState::failed, this,
        [this](const QString &text) { PosToast::error(this, text); });
    // The first drawing, as no change has been signalled yet.
    refresh();
}

void CashExpenseDialog::refresh()
{
    const QString amount = money::format(m_symbol, m_state->amountCents());
    m_readout->setValue(amount);
    m_keypad->setPadDisabled(m_state->busy());
    m_field->setReadOnly(m_state->busy());
    m_add->setLabel(tr("Add expense \u00b7 ") + amount);
    posSyncAmountDialogActions(
        this, m_cancel, m_add, true, m_state->canAddExpense(), m_state->busy());
    // With no matching category this is empty, which equals no chip's label, so all chips end up
    // unselected.
    const QString selected = m_state->selectedCategory();
    for (QWidget *item : m_chips->items()) {
        if (auto *chip = qobject_cast<CategoryChip *>(item)) {
            chip->setSelected(chip->label() == selected);
            chip->setEnabled(!m_state->busy());
        }
    }
}

QCoro::Task<bool> CashExpenseDialog::show(
    QWidget *context, QString symbol, CashExpenseDialogState::Add onAddExpense)
{
    // The builder holds its own copies of the symbol and the callback, so it does not depend on
    // this function's parameters.
    std::function<QWidget *(PosDialogRoute *)> builder
        = [symbol, onAddExpense](
              PosDialogRoute *route) { return new CashExpenseDialog(symbol, onAddExpense, route); };
    QCoro::Task<std::optional<QVariant>> dialog
        = pos_dialog::show(context, std::move(builder), false);
    const std::optional<QVariant> result = co_await std::move(dialog);
    // Only a close with true counts as added; a cancel, or a dialog that ended without a result,
    // gives false.
    co_return result && result->toBool();
}
