#pragma once

#include "shared/components/design/pos_button.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_layout.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PosKeypad;

// The amount keypad, readout and amount-entry view every money-entry dialog of the till shares.
// They only show and forward: the owner keeps the amount in minor units and applies the keys.
namespace pos_shift_dialog_views {

// 56 px keys on a window at least 800 px tall, 48 px on a shorter one.
qreal amountKeyHeight(const PosLayout &layout);

// Rows 1 2 3 / 4 5 6 / 7 8 9 / "00" 0 Backspace. A digit key calls onDigit with its own text
// ("00" once, with both characters); a disabled keypad passes nothing on.
PosKeypad *posAmountKeypad(bool disabled, const PosLayout &layout,
    std::function<void()> onBackspace, std::function<void(QString)> onDigit,
    QWidget *parent = nullptr);

} // namespace pos_shift_dialog_views

// The amount being typed: a label over the amount, in a white box with a green border.
class PosAmountReadout : public QWidget
{
    Q_OBJECT
public:
    PosAmountReadout(QString label, QString value, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setValue(const QString &value);
    const QString &label() const { return m_label; }
    const QString &value() const { return m_value; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_value;
};

struct PosAmountExtraRow
{
    QString label;
    QString value;
    std::optional<QColor> colour; // none: the kit's text colour
};

// What the amount-entry dialog view shows; the owner rebuilds it on every change.
struct PosOpeningFloatModel
{
    PosLayout layout { QSizeF() };
    QString amountText;
    bool canConfirm = false;
    bool busy = false;
    std::function<void(QString)> onDigit;
    std::function<void()> onBackspace;
    std::function<void()> onCancel; // none: no "Cancel" and no close control
    std::function<void()> onConfirm;
    QString title;
    QString subtitle;
    QString amountLabel;
    std::optional<QString> confirmLabel; // none: "Start shift · " + amountText
    QList<PosAmountExtraRow> extraRows;
};

// An amount typed on the keypad under its readout, in a dialog frame 420 wide with Cancel and a
// confirm button. The frame, title and rows are fixed when it is made; setModel updates the rest.
class PosOpeningFloatView : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 420;

    explicit PosOpeningFloatView(PosOpeningFloatModel model, QWidget *parent = nullptr);

    void setModel(PosOpeningFloatModel model);
    const PosOpeningFloatModel &model() const { return m_model; }

    PosAmountReadout *readout() const { return m_readout; }
    PosKeypad *keypad() const { return m_keypad; }
    PosButton *confirmButton() const { return m_confirm; }
    PosButton *cancelButton() const { return m_cancel; }

protected:
    // A keyboard works the amount as the keypad does: digits, Backspace, and Enter for the
    // confirm button while it may confirm. Nothing while busy.
    void keyPressEvent(QKeyEvent *event) override;

private:
    PosOpeningFloatView(PosOpeningFloatModel model, PosDialogShellInputs inputs, QWidget *parent);
    void refresh();

    PosOpeningFloatModel m_model;
    PosAmountReadout *m_readout = nullptr;
    PosKeypad *m_keypad = nullptr;
    PosButton *m_cancel;
    PosButton *m_confirm;
};

inline const QString kAmountDialogCancel = QStringLiteral("amountDialogCancel");
inline const QString kAmountDialogConfirm = QStringLiteral("amountDialogConfirm");

// The frame inputs of a till amount dialog: a close control running onClose, and the actions
// "Cancel" (outline, kAmountDialogCancel) and the confirm button (kAmountDialogConfirm) with no
// label yet, which the view finds by name once the frame is built.
PosDialogShellInputs posAmountDialogInputs(PosDialogShellInputs inputs,
    std::function<void()> onClose, PosButtonKind confirmKind = PosButtonKind::primary);

// The Cancel / close / confirm rule of the till's amount dialogs: Cancel acts only when given and
// not busy; the frame's close control is there only then; confirm acts when allowed and not busy
// and spins while busy.
void posSyncAmountDialogActions(PosDialogShell *shell, PosButton *cancel, PosButton *confirm,
    bool cancellable, bool canConfirm, bool busy);
