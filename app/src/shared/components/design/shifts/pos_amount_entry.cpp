/*
 * Provides the keypad, the readout and the dialog view that joins them for typing an amount. The
 * view never changes the amount itself: a key runs a callback from m_model, and new text appears
 * once the owner calls setModel, which replaces the model and runs refresh. Handlers read m_model
 * at the moment of the press, so they needn't be connected again after a change. On-screen keys
 * and the keyboard lead to the same callbacks.
 */
#include "shared/components/design/shifts/pos_amount_entry.h"

#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_icon_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/view_utils.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pos_shift_dialog_views {

namespace {
constexpr qreal kTallKey = 56;
constexpr qreal kShortKey = 48;
constexpr qreal kKeyGap = 8;
constexpr qreal kDoubleZeroFont = 20;
} // namespace

qreal amountKeyHeight(const PosLayout &layout)
{
    return layout.size().height() >= 800 ? kTallKey : kShortKey;
}

PosKeypad *posAmountKeypad(bool disabled, const PosLayout &layout,
    std::function<void()> onBackspace, std::function<void(QString)> onDigit, QWidget *parent)
{
    auto *pad = new PosKeypad(parent);
    pad->setObjectName(QStringLiteral("posAmountKeypad"));
    // Makes one key that sends its own text. Both the callback and the text are captured by value,
    // because the keys outlive this call.
    const auto digit = [onDigit](const QString &text) {
        return PosKey::digit(text, [onDigit, text] {
            if (onDigit) {
                onDigit(text);
            }
        });
    };
    QList<QList<PosKey>> rows;
    for (int row = 0; row < 3; ++row) {
        QList<PosKey> keys;
        for (int column = 1; column <= 3; ++column) {
            // Counts 1 to 9 from the top left: row 1, column 2 gives 1 * 3 + 2 = 5.
            keys.append(digit(QString::number(row * 3 + column)));
        }
        rows.append(keys);
    }
    PosKey doubleZero = digit(QStringLiteral("00"));
    doubleZero.fontSize = kDoubleZeroFont;
    PosKey backspace;
    backspace.icon = PosIcon::backspace;
    backspace.kind = PosKeyKind::action;
    backspace.semanticLabel = QObject::tr("Backspace");
    backspace.onTap = [onBackspace] {
        if (onBackspace) {
            onBackspace();
        }
    };
    rows.append({ doubleZero, digit(QStringLiteral("0")), backspace });
    pad->setRows(rows);
    pad->setKeyHeight(amountKeyHeight(layout));
    pad->setGap(kKeyGap);
    pad->setPadDisabled(disabled);
    return pad;
}

} // namespace pos_shift_dialog_views

namespace {
constexpr qreal kReadoutBorder = 2;
constexpr qreal kReadoutRadius = 10;
constexpr qreal kReadoutPadH = 16;
constexpr qreal kReadoutPadV = 12;
constexpr qreal kReadoutValueSize = 30;
constexpr qreal kReadoutValueSpacing = -0.6;

PosTextStyle readoutValueStyle()
{
    return PosText::amount().withSize(kReadoutValueSize).withLetterSpacing(kReadoutValueSpacing);
}
} // namespace

PosAmountReadout::PosAmountReadout(QString label, QString value, QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_value(std::move(value))
{
    setObjectName(QStringLiteral("posAmountReadout"));
    // The fixed vertical policy holds the readout to the height from sizeHint, which is what the
    // text positions in paintEvent are laid out for.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PosAmountReadout::setLabel(const QString &label)
{
    // Repaints only on a real change. The size hint doesn't depend on the text, so the layout
    // needn't be told.
    if (label != m_label) {
        m_label = label;
        update();
    }
}

void PosAmountReadout::setValue(const QString &value)
{
    if (value != m_value) {
        m_value = value;
        update();
    }
}

QSize PosAmountReadout::sizeHint() const
{
    // Padding of 12 above and below, the two line heights and 2 px between them. paintEvent places
    // its text by the same sums, so the two have to change together.
    const qreal height
        = kReadoutPadV * 2 + PosText::caption().lineHeight() + readoutValueStyle().lineHeight() + 2;
    return QSize(240, qCeil(height));
}

void PosAmountReadout::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 2 px pen, so the whole border falls inside the widget.
    const qreal half = kReadoutBorder / 2;
    QPainterPath box;
    box.addRoundedRect(
        QRectF(rect()).adjusted(half, half, -half, -half), kReadoutRadius, kReadoutRadius);
    p.fillPath(box, PosColors::white);
    p.setPen(QPen(PosColors::primary, kReadoutBorder));
    p.drawPath(box);

    const PosTextStyle &caption = PosText::caption();
    // The bottom isn't moved in, since both lines are placed from the top down by their own line
    // heights.
    const QRectF inner = QRectF(rect()).adjusted(kReadoutPadH, kReadoutPadV, -kReadoutPadH, 0);
    p.setFont(caption.font());
    p.setPen(caption.color());
    p.drawText(QRectF(inner.left(), inner.top(), inner.width(), caption.lineHeight()),
        Qt::AlignLeft | Qt::AlignVCenter, m_label);
    const PosTextStyle value = readoutValueStyle();
    p.setFont(value.font());
    p.setPen(value.color());
    p.drawText(QRectF(inner.left(), inner.top() + caption.lineHeight() + 2, inner.width(),
                   value.lineHeight()),
        Qt::AlignLeft | Qt::AlignVCenter, m_value);
}

// Null pointers are skipped, so a dialog may lack any of the three. While busy, a permitted Cancel
// stays visible but disabled, whereas the close control disappears.
void posSyncAmountDialogActions(PosDialogShell *shell, PosButton *cancel, PosButton *confirm,
    bool cancellable, bool canConfirm, bool busy)
{
    if (cancel) {
        cancel->setVisible(cancellable);
        cancel->setEnabled(cancellable && !busy);
    }
    if (shell && shell->closeButton()) {
        shell->closeButton()->setVisible(cancellable && !busy);
    }
    if (confirm) {
        confirm->setLoading(busy);
        // The enabled state follows canConfirm alone, so a click handler has to test busy for
        // itself, as PosOpeningFloatView does.
        confirm->setEnabled(canConfirm);
    }
}

PosDialogShellInputs posAmountDialogInputs(
    PosDialogShellInputs inputs, std::function<void()> onClose, PosButtonKind confirmKind)
{
    // The close control and the buttons act through the owner's model of the moment.
    inputs.onClose = std::move(onClose);
    auto *cancel = new PosButton(QObject::tr("Cancel"), PosButtonKind::outline, PosButtonSize::lg);
    // The view finds both buttons by these object names. If a name here and its findChild call
    // differ, the view is left with a null pointer that its constructor and refresh then use.
    cancel->setObjectName(kAmountDialogCancel);
    auto *confirm = new PosButton(QString(), confirmKind, PosButtonSize::lg);
    confirm->setObjectName(kAmountDialogConfirm);
    inputs.actions = { cancel, confirm };
    return inputs;
}

namespace {

PosDialogShellInputs amountInputs(const PosOpeningFloatModel &model)
{
    PosDialogShellInputs in;
    in.title = model.title;
    in.subtitle = model.subtitle;
    in.width = PosOpeningFloatView::kWidth;
    in.body = new QWidget;
    return in;
}

} // namespace

// The model is copied rather than moved into the first argument: amountInputs reads the same
// object, and the order in which arguments are evaluated isn't fixed, so a move could empty it
// first.
PosOpeningFloatView::PosOpeningFloatView(PosOpeningFloatModel model, QWidget *parent)
    : PosOpeningFloatView(model, amountInputs(model), parent)
{ }

// The frame is built first, from the inputs, because findChild can only find the two buttons once
// they are in this dialog's object tree.
PosOpeningFloatView::PosOpeningFloatView(
    PosOpeningFloatModel model, PosDialogShellInputs inputs, QWidget *parent)
    : PosDialogShell(posAmountDialogInputs(std::move(inputs),
                         [this] {
                             // m_model isn't constructed yet while the base class is being built.
                             // The lambda therefore captures only this and reads the model when it
                             // runs, which must not be before construction ends.
                             if (m_model.onCancel && !m_model.busy) {
                                 view_rebuild::callCopy(m_model.onCancel);
                             }
                         }),
        parent)
    , m_model(std::move(model))
    , m_cancel(findChild<PosButton *>(kAmountDialogCancel))
    , m_confirm(findChild<PosButton *>(kAmountDialogConfirm))
{
    setObjectName(QStringLiteral("posOpeningFloatView"));
    connect(m_cancel, &PosPressable::clicked, this, [this] {
        if (m_model.onCancel && !m_model.busy) {
            view_rebuild::callCopy(m_model.onCancel);
        }
    });
    connect(m_confirm, &PosPressable::clicked, this, [this] {
        // Tests busy again because the button's enabled state doesn't include it.
        if (m_model.canConfirm && !m_model.busy && m_model.onConfirm) {
            view_rebuild::callCopy(m_model.onConfirm);
        }
    });

    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_readout = new PosAmountReadout(m_model.amountLabel, m_model.amountText, body());
    column->addWidget(m_readout);
    if (!m_model.extraRows.isEmpty()) {
        column->addSpacing(8);
        for (const PosAmountExtraRow &row : std::as_const(m_model.extraRows)) {
            auto *line = new QHBoxLayout;
            line->addWidget(posStyledLabel(row.label, PosText::caption(), body()));
            line->addStretch(1);
            const PosTextStyle style
                = PosText::label().withSize(13).withColor(row.colour.value_or(PosColors::ink));
            auto *value = posStyledLabel(row.value, style, body());
            // The value labels share one name. refresh collects them by it and pairs them with
            // extraRows by position, so they have to be created in row order.
            value->setObjectName(QStringLiteral("amountDialogExtraValue"));
            line->addWidget(value);
            column->addLayout(line);
        }
    }
    column->addSpacing(12);
    // The lambdas look up the callbacks in m_model on each press, so the same keypad goes on
    // working after setModel replaces them.
    m_keypad = pos_shift_dialog_views::posAmountKeypad(
        m_model.busy, m_model.layout,
        [this] {
            if (m_model.onBackspace) {
                view_rebuild::callCopy(m_model.onBackspace);
            }
        },
        [this](QString key) {
            if (m_model.onDigit) {
                view_rebuild::callCopy(m_model.onDigit, std::move(key));
            }
        },
        body());
    column->addWidget(m_keypad);
    // Comes last because it needs the readout and keypad; it also gives the confirm button its
    // first label and sets the state of the actions.
    refresh();
}

void PosOpeningFloatView::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // isDigit also accepts digits of other scripts, such as U+0663, so the test below 128 narrows
    // it to 0 to 9.
    const bool digit = text.size() == 1 && text.at(0).unicode() < 128 && text.at(0).isDigit();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!digit && !enter && event->key() != Qt::Key_Backspace) {
        PosDialogShell::keyPressEvent(event);
        return;
    }
    // Accepted before the busy test, so a digit, Enter or Backspace pressed while busy is
    // swallowed here instead of passing to a parent widget. The same holds for Enter while
    // confirming isn't allowed.
    event->accept();
    if (m_model.busy) {
        return;
    }
    if (digit && m_model.onDigit) {
        view_rebuild::callCopy(m_model.onDigit, text);
    } else if (enter && m_model.canConfirm && m_model.onConfirm) {
        view_rebuild::callCopy(m_model.onConfirm);
    } else if (event->key() == Qt::Key_Backspace && m_model.onBackspace) {
        view_rebuild::callCopy(m_model.onBackspace);
    }
}

void PosOpeningFloatView::setModel(PosOpeningFloatModel model)
{
    m_model = std::move(model);
    refresh();
}

void PosOpeningFloatView::refresh()
{
    m_readout->setLabel(m_model.amountLabel);
    m_readout->setValue(m_model.amountText);
    // The rows stay as made; their values follow the model (a variance changes with each key).
    const QList<QLabel *> values
        = body()->findChildren<QLabel *>(QStringLiteral("amountDialogExtraValue"));
    // Stops at the shorter of the two lists, as a later model may have another number of rows.
    // With 2 labels and 1 row, only the first label is updated.
    for (qsizetype i = 0; i < values.size() && i < m_model.extraRows.size(); ++i) {
        const PosAmountExtraRow &row = m_model.extraRows.at(i);
        values[i]->setText(row.value);
        QPalette palette = values[i]->palette();
        // Set on each refresh, so a row without a colour returns to ink after an earlier model had
        // coloured it.
        palette.setColor(QPalette::WindowText, row.colour.value_or(PosColors::ink));
        values[i]->setPalette(palette);
    }
    m_keypad->setPadDisabled(m_model.busy);
    m_keypad->setKeyHeight(pos_shift_dialog_views::amountKeyHeight(m_model.layout));
    // The default label repeats amountText as the owner formatted it and so follows each key. A
    // confirmLabel is shown as given, without the amount added.
    m_confirm->setLabel(
        m_model.confirmLabel.value_or(tr("Start shift \u00b7 ") + m_model.amountText));
    posSyncAmountDialogActions(
        this, m_cancel, m_confirm, bool(m_model.onCancel), m_model.canConfirm, m_model.busy);
}
