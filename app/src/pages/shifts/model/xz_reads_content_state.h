#pragma once

#include "pages/shifts/model/pos_shift_summary.h"
#include "server/dto/shift.h"
#include "shared/services/shift_screen_services.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

class UnknownOutcomeStore;

// The X and Z reads screen's flows for one open shift: the running summary, opening the drawer,
// printing the X read, cash expenses and the end of the shift. Widget-free: it tells its screen
// what to show through signals.
class XZReadsContentState : public QObject
{
    Q_OBJECT
public:
    static inline const QString kXReadPrinted = QStringLiteral("X read printed");
    static inline const QString kPrintFailed = QStringLiteral("Print failed: ");
    static inline const QString kDrawerFailed = QStringLiteral("Failed to open cash drawer: ");
    static inline const QString kEndFailed = QStringLiteral("Failed to end shift: ");

    XZReadsContentState(Shift shift, ShiftScreenServices services, QObject *parent = nullptr);

    // The shift the screen was given; the X read prints this one.
    const Shift &shift() const { return m_shift; }
    // The latest answer after an added expense, else the given shift.
    const Shift &currentShift() const { return m_updatedShift ? *m_updatedShift : m_shift; }
    bool endingShift() const { return m_endingShift; }
    bool printing() const { return m_printing; }
    bool openingDrawer() const { return m_openingDrawer; }
    const ShiftScreenServices &services() const { return m_services; }
    QString currencySymbol() const;

    // The summary of the current shift at the terminal's clock.
    PosShiftSummary summary() const;

    QCoro::Task<void> openDrawer();
    QCoro::Task<void> printXRead();
    // Adds the expense to the current shift; the answer becomes the current shift and
    // "Expense added: £5.00 - Petty cash" is told. Failures reach the caller (the dialog). An
    // earlier expense of the shift whose answer was lost is settled first by reading the shift:
    // booked, it is not sent again; not shown there, staff are warned once and the next Add
    // sends it (with the same request id).
    QCoro::Task<void> addExpense(MinorUnits amount, QString description);
    // Ends the shift with the counted cash, marks it closed and tells the screen to close the Z
    // read dialog and restart; true when the shift ended. A failure ends with the "Error" dialog
    // and false; an end whose outcome is unknown (its answer lost, a 5xx) counts as made when the
    // shift is no longer open, while a refusal from the server (422, "already closed elsewhere")
    // never does.
    QCoro::Task<bool> handleEndShift(MinorUnits closingAmount);

signals:
    void changed();
    void toast(bool success, const QString &text);
    void errorDialog(const QString &text);
    // The shift ended: the Z read dialog is closed and the restart sequence runs.
    void shiftEnded();

private:
    QCoro::Task<bool> endMadeAnyway();
    std::shared_ptr<UnknownOutcomeStore> expenseOutcomes();
    void expenseAdded(const Shift &answer, MinorUnits amount, const QString &description);

    Shift m_shift;
    std::optional<Shift> m_updatedShift;
    ShiftScreenServices m_services;
    bool m_endingShift = false;
    bool m_printing = false;
    bool m_openingDrawer = false;
    std::shared_ptr<UnknownOutcomeStore> m_expenseOutcomes;
    // The request id of the lost expense staff were warned about: the next Add sends it.
    QString m_warnedExpense;
};
