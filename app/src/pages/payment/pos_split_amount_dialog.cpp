/*
 * Shows a keypad dialog for one amount and returns the result through a coroutine. Each key
 * changes a small state object, whose changed signal refreshes the displayed value. Save closes
 * the dialog route with the state's amount, while the other ways out carry no value. The state
 * belongs to the dialog's body widget, so handlers that could outlive it hold guarded pointers.
 */
#include "pages/payment/pos_split_amount_dialog.h"

#include "shared/components/design/pos_keypad.h"
#include "shared/components/pos_dialog.h"
#include "shared/utils/amount_input/amount_input.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

// The starting amount is also the first value of the typing, so the first key adds to it and does
// not replace it.
PosSplitAmountDialogState::PosSplitAmountDialogState(MinorUnits start, QObject *parent)
    : QObject(parent)
    , m_cents(start)
{ }

void PosSplitAmountDialogState::append(const QString &key)
{
    // The limit is applied by the shared helper. The signal follows even if the amount stayed the
    // same, in which case the display just sets the same text again.
    m_cents = amount_input::appendAmountDigit(m_cents, key);
    Q_EMIT changed();
}

void PosSplitAmountDialogState::backspace()
{
    m_cents = amount_input::removeAmountDigit(m_cents);
    Q_EMIT changed();
}

namespace {

constexpr qreal kSplitAmountKeyHeight = 52;
constexpr qreal kSplitAmountKeyGap = 8;
constexpr qreal kSplitAmountDigitFont = 24;
constexpr qreal kSplitAmountDoubleZeroFont = 20;
constexpr qreal kSplitAmountValueFont = 28;
constexpr qreal kSplitAmountWidth = 380;

PosKeypad *splitAmountKeypad(PosSplitAmountDialogState *state, QWidget *parent)
{
    // The keys hold a guarded pointer because the state can be destroyed with the dialog body. A
    // tap after that does nothing.
    const QPointer<PosSplitAmountDialogState> guard(state);
    const auto key = [guard](const QString &text, qreal font) {
        PosKey k = PosKey::digit(text, [guard, text] {
            if (guard) {
                guard->append(text);
            }
        });
        k.kind = PosKeyKind::pad;
        k.fontSize = font;
        return k;
    };
    QList<QList<PosKey>> rows;
    for (int row = 0; row < 3; ++row) {
        QList<PosKey> keys;
        for (int column = 1; column <= 3; ++column) {
            // Numbers the keys from the top left: row 0 gives 1 to 3, and row 1 with column 2
            // gives 1 * 3 + 2 = 5.
            keys.append(key(QString::number(row * 3 + column), kSplitAmountDigitFont));
        }
        rows.append(keys);
    }
    PosKey backspace;
    backspace.icon = PosIcon::backspace;
    backspace.kind = PosKeyKind::pad;
    backspace.semanticLabel = QStringLiteral("Backspace");
    backspace.onTap = [guard] {
        if (guard) {
            guard->backspace();
        }
    };
    // The double zero is sent as one key, so a tap on it changes the amount once and emits one
    // signal.
    rows.append({ key(QStringLiteral("00"), kSplitAmountDoubleZeroFont),
        key(QStringLiteral("0"), kSplitAmountDigitFont), backspace });
    auto *pad = new PosKeypad(parent);
    pad->setObjectName(QStringLiteral("splitAmountPad"));
    pad->setRows(rows);
    pad->setKeyHeight(kSplitAmountKeyHeight);
    pad->setGap(kSplitAmountKeyGap);
    return pad;
}

QWidget *splitAmountBody(PosSplitAmountDialogState *state, const QString &symbol)
{
    auto *body = new QWidget;
    // Hands the state over to the body, so it lives as long as the widgets that show it and is
    // deleted with them.
    state->setParent(body);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *display = new QWidget(body);
    display->setObjectName(QStringLiteral("splitAmountDisplay"));
    display->setAttribute(Qt::WA_StyledBackground);
    display->setStyleSheet(
        QStringLiteral("#splitAmountDisplay{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(PosColors::surface.name(), PosColors::line.name()));
    auto *row = new QHBoxLayout(display);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(posStyledLabel(QStringLiteral("Amount"),
                       PosText::body().withColor(PosColors::muted), display),
        0, Qt::AlignBaseline);
    row->addStretch(1);
    // The first text is set directly because the state emits nothing until a key is tapped.
    auto *value = posStyledLabel(money::format(symbol, state->cents()),
        PosText::amount().withSize(kSplitAmountValueFont), display);
    value->setObjectName(QStringLiteral("splitAmountValue"));
    row->addWidget(value, 0, Qt::AlignBaseline);
    column->addWidget(display);
    column->addWidget(splitAmountKeypad(state, body));
    // The label is the context object, so the connection ends when the label is destroyed. The
    // state can be captured as a plain pointer because it is the sender and exists whenever the
    // handler runs.
    QObject::connect(state, &PosSplitAmountDialogState::changed, value,
        [value, state, symbol] { value->setText(money::format(symbol, state->cents())); });
    return body;
}

} // namespace

namespace PosSplitAmountDialog {

QCoro::Task<std::optional<MinorUnits>> show(
    QWidget *context, QString symbol, MinorUnits start, QString subtitle)
{
    // The symbol and the subtitle are taken by value and live in the coroutine frame, so capturing
    // them by reference holds while the dialog is awaited. Do not keep this builder beyond the
    // coroutine.
    std::function<QWidget *(PosDialogRoute *)> build
        = [&symbol, &subtitle, start](PosDialogRoute *route) {
              const QPointer<PosDialogRoute> r(route);
              auto *state = new PosSplitAmountDialogState(start);
              const QPointer<PosSplitAmountDialogState> typed(state);
              const auto cancel = [r] {
                  if (r) {
                      r->close();
                  }
              };
              auto *cancelButton = new PosDialogButton(false, QStringLiteral("Cancel"), cancel);
              cancelButton->setObjectName(QStringLiteral("splitAmountCancel"));
              // Saving needs both the route and the state. If either is already gone, the tap is
              // ignored.
              auto *save = new PosDialogButton(true, QStringLiteral("Save amount"), [r, typed] {
                  if (r && typed) {
                      // The amount travels as a qlonglong inside a QVariant and is read back with
                      // toLongLong below, so the two ends must be changed together.
                      r->close(QVariant::fromValue<qlonglong>(typed->cents()));
                  }
              });
              save->setObjectName(QStringLiteral("splitAmountSave"));
              PosDialogShellInputs in;
              in.title = QStringLiteral("Edit split amount");
              in.subtitle = subtitle;
              in.body = splitAmountBody(state, symbol);
              in.actions = { cancelButton, save };
              in.width = kSplitAmountWidth;
              // The shell's close control runs the same handler as Cancel, so it also ends without
              // a value.
              in.onClose = cancel;
              auto *shell = new PosDialogShell(in);
              shell->setObjectName(QStringLiteral("splitAmountDialog"));
              return shell;
          };
    const std::optional<QVariant> answer = co_await pos_dialog::show(context, build, true);
    // Only a missing answer counts as cancelled. A saved zero comes back as a present value of 0,
    // so callers must test for presence and not for a non-zero amount.
    if (!answer) {
        co_return std::nullopt;
    }
    co_return MinorUnits(answer->toLongLong());
}

} // namespace PosSplitAmountDialog
