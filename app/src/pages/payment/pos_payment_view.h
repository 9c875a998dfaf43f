#pragma once

#include "pages/payment/model/pos_payment_model.h"

#include <QWidget>

#include <functional>

// What the payment view's controls raise; every one may be left empty.
struct PosPaymentActions
{
    std::function<void(QString methodId)> onMethodSelected;
    std::function<void(QString digits)> onDigit;
    std::function<void()> onBackspace;
    std::function<void()> onReset;
    std::function<void()> onExact;
    std::function<void()> onToggleSplit;
    std::function<void()> onDiscount; // none: the Discount key is disabled
    std::function<void()> onOpenDrawer;
    std::function<void(int index)> onQuickAmount;
    std::function<void()> onConfirm;
    std::function<void()> onCancelPayment;
    std::function<void()> onRetry;
    std::function<void()> onClose;
    std::function<void()> onMoreSplits;
    std::function<void()> onFewerSplits;
    std::function<void(int index)> onEditLeg;
    std::function<void(bool byItem)> onSplitMode;
    std::function<void()> onChangeItems;
};

// The payment screen's content: the header with the amount to pay, the method cards, the amount
// box with its helper row, the quick keys and the pad (or the pay-later note), the split panel
// and the status card on the right, and the footer with the primary button. It draws one model
// and forwards taps; it decides nothing and keeps no state between models.
class PosPaymentView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kPayLaterNote
        = QStringLiteral("No money is taken now. The order goes to Track as not paid and is "
                         "settled from there.");
    static inline const QString kHelpText
        = QStringLiteral("Cash opens the drawer on confirm. Card reader payments are recorded by "
                         "the reader; Card records a payment taken elsewhere.");

    PosPaymentView(PosPaymentModel model, PosPaymentActions actions, QWidget *parent = nullptr);

    const PosPaymentModel &model() const { return m_model; }

    // The header's overline: "TO PAY", or "TO PAY · ORDER #812".
    static QString overline(const PosPaymentModel &model);
    // The split chip, or "" when there is none.
    static QString splitChip(const PosPaymentModel &model);

private:
    QWidget *buildHeader();
    QWidget *buildLeftColumn();
    QWidget *buildKeypad();
    QWidget *buildRightPanel();
    QWidget *buildStatusCard(const PosPaymentStatus &status);
    QWidget *buildFooter();

    PosPaymentModel m_model;
    PosPaymentActions m_actions;
};
