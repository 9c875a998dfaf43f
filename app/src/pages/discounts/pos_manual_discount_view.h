#pragma once

#include "shared/components/design/pos_segmented.h"
#include "shared/components/pos_dialog.h"
#include "theme/pos_layout.h"

#include <functional>

class PosAmountReadout;
class PosKeypad;
class QLineEdit;

// What the manual discount view shows; its owner builds it anew on every change.
struct PosManualDiscountModel
{
    PosLayout layout { QSizeF() };
    bool percent = false;
    std::function<void(bool percent)> onKindChanged;
    QString amountText; // "£5.00", "12.50%"
    bool canApply = false;
    bool busy = false;
    std::function<void(QString)> onDigit;
    std::function<void()> onBackspace;
    // The reason field: the text the owner holds and what staff type into it.
    QString reasonText;
    std::function<void(QString)> onReasonEdited;
    std::function<void()> onCancel;
    std::function<void()> onApply;
};

// The manual discount dialog (440 wide): amount or percent, the readout, the keypad and an
// optional reason; "Cancel" and "Apply <amount> off". It only shows the model and passes taps on.
class PosManualDiscountView : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 440;

    explicit PosManualDiscountView(PosManualDiscountModel model, QWidget *parent = nullptr);

    void setModel(PosManualDiscountModel model);
    const PosManualDiscountModel &model() const { return m_model; }
    PosSegmented<bool> *kindSwitch() const { return m_kind; }
    PosAmountReadout *readout() const { return m_readout; }
    PosKeypad *keypad() const { return m_keypad; }
    QLineEdit *reasonField() const { return m_reason; }
    PosButton *applyButton() const { return m_apply; }
    PosButton *cancelButton() const { return m_cancel; }

private:
    PosManualDiscountView(
        PosManualDiscountModel model, PosDialogShellInputs inputs, QWidget *parent);
    void refresh();

    PosManualDiscountModel m_model;
    PosSegmented<bool> *m_kind = nullptr;
    PosAmountReadout *m_readout = nullptr;
    PosKeypad *m_keypad = nullptr;
    QLineEdit *m_reason = nullptr;
    PosButton *m_cancel = nullptr;
    PosButton *m_apply = nullptr;
};
