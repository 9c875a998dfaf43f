#pragma once

#include "pages/shifts/model/pos_shift_summary.h"
#include "peripheral/escpos/shift_read_printing.h"
#include "server/dto/shift.h"
#include "services/shift_status_service.h"
#include "services/unknown_outcome_store.h"
#include "shared/services/shift_screen_services.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

// The X and Z reads screen's flows for one open shift: the running summary, opening the drawer,
// printing the X read, cash expenses and the end of the shift. Widget-free: it tells its screen
// what to show through signals.
//
// A cash expense or an end of the shift whose answer was lost (or that a 5xx answered) may have
// been booked: the attempt is kept before the call goes out, stands until the shift shows what
// became of it, and a retry of it goes out with the same body under the same request id.
class XZReadsContentState : public QObject
{
    Q_OBJECT
public:
    static inline const QString kXReadPrinted = QStringLiteral("X read printed");
    static inline const QString kPrintFailed = QStringLiteral("Print failed: ");
    static inline const QString kDrawerFailed = QStringLiteral("Failed to open cash drawer: ");
    static inline const QString kEndFailed = QStringLiteral("Failed to end shift: ");
    // The kind of a kept end of shift whose outcome is unknown (its subject is the shift's id).
    static inline const QString kShiftEndOutcome = QStringLiteral("shift_end");

    XZReadsContentState(Shift shift, ShiftScreenServices services, QObject *parent = nullptr);

    // The shift the screen was given.
    const Shift &shift() const { return m_shift; }
    // The shift as last read or answered (after an expense, a read for a print or the count),
    // else the given shift.
    const Shift &currentShift() const { return m_updatedShift ? *m_updatedShift : m_shift; }
    bool endingShift() const { return m_endingShift; }
    bool printing() const { return m_printing; }
    bool openingDrawer() const { return m_openingDrawer; }
    const ShiftScreenServices &services() const { return m_services; }
    QString currencySymbol() const;

    // The summary of the current shift at the terminal's clock.
    PosShiftSummary summary() const;

    QCoro::Task<void> openDrawer();
    // Reads the shift and prints it; a shift that cannot be read (or is no longer open) prints
    // nothing and says so, rather than printing figures that may be out of date.
    QCoro::Task<void> printXRead();
    // Adds the expense to the current shift; the answer becomes the current shift and
    // "Expense added: £5.00 - Petty cash" is told. Failures reach the caller (the dialog); a lost
    // answer fails with "status unknown — Milk £5.00 may have been recorded…". An earlier
    // expense of the shift whose answer was lost is settled first by reading the shift: an
    // expense of its description and amount that was not there before it went is it ("Milk
    // £5.00 was recorded", and a retry of it is not sent again); not shown there, staff are
    // warned once and the next Add goes out (a retry under the lost one's request id). When the
    // terminal cannot note the attempt, staff are told before it goes.
    QCoro::Task<void> addExpense(MinorUnits amount, QString description);
    // The shift as the server has it now, for the end-of-shift count; none when it cannot be
    // read (the "Error" dialog says why) or is no longer open (the screen follows, see
    // shiftEnded and shiftGone).
    QCoro::Task<std::optional<Shift>> readShiftForEnd();
    // The Z read with the counted cash, printed from the shift read now; `counted` (the shift the
    // count was made against) when the shift is no longer open. A shift that cannot be read
    // fails: the end waits until the Z read can be made from current figures.
    QCoro::Task<shift_read_printing::Outcome> printZRead(Shift counted, MinorUnits actualCash);
    // Ends the shift with the counted cash, marks it closed and tells the screen to close the Z
    // read dialog and restart; true when the shift ended. An end whose outcome is unknown (its
    // answer lost, a 5xx) counts as made when the shift's status shows it no longer open;
    // otherwise it stands, is told once, and the next press reads the status before anything is
    // sent again. A 422 ("already closed") ends on the till when the status shows the shift no
    // longer open. Other failures end with the "Error" dialog and false.
    QCoro::Task<bool> handleEndShift(MinorUnits closingAmount);

signals:
    void changed();
    void toast(bool success, const QString &text);
    void errorDialog(const QString &text);
    // The shift ended: the Z read dialog is closed and the restart sequence runs.
    void shiftEnded();
    // The shift is no longer open on the server and this till did not end it: the screen leaves
    // (the text says so).
    void shiftGone(const QString &text);

private:
    struct ShiftRead;
    QCoro::Task<ShiftRead> readShift();
    QCoro::Task<ShiftStatus> readStatus();
    bool closedOnServer(const ShiftStatus &status) const;
    void followStatus(const ShiftStatus &status);
    void shiftNoLongerOpen();
    void finishEnd();
    std::shared_ptr<UnknownOutcomeStore> outcomes();
    std::optional<UnknownOutcome> settleLostExpense(const Shift &fresh);
    void tellLostExpenseRecorded(const Shift &fresh);
    void showShift(const Shift &fresh);
    void expenseAdded(const Shift &answer, MinorUnits amount, const QString &description);
    QString moneyText(MinorUnits amount) const;
    QString attemptText(const UnknownOutcome &expense) const;

    Shift m_shift;
    std::optional<Shift> m_updatedShift;
    ShiftScreenServices m_services;
    bool m_endingShift = false;
    bool m_ended = false;
    bool m_printing = false;
    bool m_openingDrawer = false;
    std::shared_ptr<UnknownOutcomeStore> m_outcomes;
    // The request id of the lost expense staff were warned about: the next Add goes out.
    QString m_warnedExpense;
};
