#pragma once

#include "pages/payment/refund/model/refund_dialog_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class PosButton;
class PosDialogRoute;
class QCheckBox;
class QLabel;

// The refund dialog's body: the lines and charges to tick, the leg, the figures and the refund
// button. It renders the state and forwards taps; the state decides.
class RefundDialogView : public QWidget
{
    Q_OBJECT
public:
    RefundDialogView(RefundDialogState *state, QString symbol, QWidget *parent = nullptr);

    // The red refund button, placed in the dialog's actions by the dialog.
    PosButton *refundButton() const { return m_refund; }

private:
    struct LineRow
    {
        QString id;
        QCheckBox *tick = nullptr;
        QWidget *stepper = nullptr;
        PosButton *minus = nullptr;
        PosButton *plus = nullptr;
        QLabel *count = nullptr;
        QLabel *amount = nullptr;
    };
    struct ChargeRow
    {
        QString id;
        QCheckBox *tick = nullptr;
        QLabel *amount = nullptr;
    };

    QWidget *buildEverythingRow();
    QWidget *buildLines();
    QWidget *buildSummary();
    void render();

    QPointer<RefundDialogState> m_state;
    QString m_symbol;
    QWidget *m_everythingRow = nullptr;
    QCheckBox *m_everything = nullptr;
    QList<LineRow> m_lineRows;
    QList<ChargeRow> m_chargeRows;
    QList<QWidget *> m_legChoices;
    QWidget *m_paymentMethodRow = nullptr;
    QWidget *m_alreadyRow = nullptr;
    QLabel *m_already = nullptr;
    QWidget *m_remainingRow = nullptr;
    QLabel *m_remaining = nullptr;
    QLabel *m_capLine = nullptr;
    QLabel *m_total = nullptr;
    PosButton *m_refund = nullptr;
};

namespace RefundDialog {

// The leg picker shown when the order was paid in more than one way: a heading and one choice
// per leg with what it can still return; a choice makes its leg the chosen one.
QWidget *buildLegPicker(RefundDialogState *state, const QString &symbol, qreal scale = 1.0);

// Shows the refund dialog for the order over the context's window (a tap outside does not close
// it): the confirmed refund, or none when staff cancel.
QCoro::Task<std::optional<RefundResult>> show(QWidget *context, Order order, QString symbol);

} // namespace RefundDialog
