#pragma once

#include "peripheral/escpos/shift_read_printing.h"
#include "server/dto/shift.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/shifts/pos_amount_entry.h"
#include "theme/pos_colors.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class PosDialogRoute;
class QLabel;

// One tender of the end-of-shift count, as texts.
struct PosShiftTender
{
    QString id; // "cash", "card"
    QString label; // "Cash", "Card"
    QString expected;
    QString counted;
    QString variance;
    PosStatusTone tone = PosStatusTone::neutral;
};

// The end-of-shift count: cash and card typed on one keypad, the variances against what the
// shift expects, and the closing: the Z read printed with the counted cash, then the screen's end
// of the shift. The counted card only serves the variances on screen.
class EndShiftDialogState : public QObject
{
    Q_OBJECT
public:
    using PrintZRead = std::function<QCoro::Task<shift_read_printing::Outcome>(Shift, MinorUnits)>;
    // The screen's end of the shift with the counted cash: true when it ended.
    using Confirm = std::function<QCoro::Task<bool>(MinorUnits)>;
    static inline const QString kEndFailed = QStringLiteral("Failed to end shift: ");
    static inline const QString kPrintFailed = QStringLiteral("Print failed: ");

    EndShiftDialogState(Shift shift, QString symbol, PrintZRead print, Confirm onConfirm,
        QObject *parent = nullptr);

    MinorUnits cashCents() const { return m_cashCents; }
    MinorUnits cardCents() const { return m_cardCents; }
    const QString &activeField() const { return m_activeField; }
    bool busy() const { return m_busy; }

    QList<PosShiftTender> tenders() const;
    QString totalExpected() const;
    QString totalCounted() const;
    QString totalVariance() const;
    PosStatusTone totalTone() const;
    bool canConfirm() const { return m_cashCents >= 0 && m_cardCents >= 0; }

    void onDigit(const QString &key);
    void onBackspace();
    void selectTender(const QString &id);
    // Prints the Z read (once for a count: a retry after a failed end does not print it again),
    // then runs the screen's end. True when the shift ended; otherwise the counts stay.
    QCoro::Task<bool> onEndShiftPressed();

    static PosStatusTone toneOf(std::optional<MinorUnits> variance);

signals:
    void changed();
    void notice(const QString &text);

private:
    MinorUnits &active()
    {
        return m_activeField == QLatin1String("card") ? m_cardCents : m_cashCents;
    }

    Shift m_shift;
    QString m_symbol;
    PrintZRead m_print;
    Confirm m_confirm;
    MinorUnits m_cashCents = 0;
    MinorUnits m_cardCents = 0;
    QString m_activeField = QStringLiteral("cash");
    bool m_busy = false;
    std::optional<MinorUnits> m_printedFor; // the counted cash of the Z read already printed
};

// A tender's card: label, "Counting" when active, expected, counted and variance.
class PosShiftTenderCard : public PosPressable
{
    Q_OBJECT
public:
    explicit PosShiftTenderCard(QWidget *parent = nullptr);
    void setTender(const PosShiftTender &tender, bool active);
    const PosShiftTender &tender() const { return m_tender; }
    bool isActive() const { return m_active; }
    void posAccessibleState(QAccessible::State &state) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PosShiftTender m_tender;
    bool m_active = false;
};

// The Z read dialog (760 wide): tender cards and totals at the left, the readout and keypad of
// the active tender at the right, Cancel and "Close shift · print Z read".
class EndShiftDialog : public PosDialogShell
{
    Q_OBJECT
public:
    static constexpr qreal kWidth = 760;

    EndShiftDialog(EndShiftDialogState *state, PosDialogRoute *route, QWidget *parent = nullptr);

    EndShiftDialogState &state() const { return *m_state; }

    // Opens the dialog over the context's window (a tap outside does not close it). It closes
    // itself once the shift ended; the task ends when it is closed.
    static QCoro::Task<void> show(QWidget *context, Shift shift, QString symbol,
        EndShiftDialogState::PrintZRead print, EndShiftDialogState::Confirm onConfirm);

protected:
    // A keyboard types into the active tender's count as the keypad does: digits and Backspace.
    // Enter closes nothing: the end of a shift is only ever the button's.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    EndShiftDialogState *m_state;
    QPointer<PosDialogRoute> m_route;
    QList<PosShiftTenderCard *> m_cards;
    QLabel *m_totalExpected = nullptr;
    QLabel *m_totalCounted = nullptr;
    QLabel *m_totalVariance = nullptr;
    PosAmountReadout *m_readout = nullptr;
    PosKeypad *m_keypad = nullptr;
    PosButton *m_cancel;
    PosButton *m_confirm;
};
