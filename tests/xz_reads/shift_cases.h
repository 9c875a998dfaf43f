#pragma once

// Shifts as the flat answers carry them, built in code so their times are the terminal's local
// times whatever zone the tests run in.
#include "server/dto/shift.h"

#include <QDateTime>

namespace shift_cases {

inline QDateTime local(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute));
}

inline PaymentTotal tender(const QString &type, std::optional<double> amount, qint64 count)
{
    PaymentTotal t;
    t.paymentType = type;
    t.expectedAmount = amount;
    t.transactionCount = count;
    return t;
}

inline ShiftExpense expense(double amount, const QString &description, QDateTime at)
{
    ShiftExpense e;
    e.amount = amount;
    e.description = description;
    e.createdAt = std::move(at);
    return e;
}

// Shift #42 of terminal 12, started 5 Mar 09:07 with a float of 100: sales with refunds, voids
// and kiosk card sales, a cash drawer, three tenders and two expenses.
inline Shift busyShift()
{
    Shift s;
    s.id = QStringLiteral("42");
    s.terminalId = 12;
    s.openingAmount = 100;
    s.startTime = local(5, 9, 7);
    SalesSummary sales;
    sales.totalSales = 250;
    sales.orderCount = 20;
    sales.refundAmount = 12.5;
    sales.refundCount = 2;
    sales.voidedAmount = 8;
    sales.voidedCount = 1;
    sales.kioskCardSales = 40;
    sales.kioskCardCount = 3;
    sales.adoptedOrderCount = 2;
    s.salesSummary = sales;
    CashDrawer drawer;
    drawer.openingFloat = 100;
    drawer.cashSales = 80;
    drawer.cashTransactionCount = 9;
    drawer.cashExpenses = 7.5;
    drawer.expectedCashTotal = 172.5;
    drawer.adoptedCashAmount = 12.5;
    s.cashDrawer = drawer;
    s.paymentTotals = QList<PaymentTotal> { tender(QStringLiteral("cash"), 80, 9),
        tender(QStringLiteral("card_reader"), 150, 10), tender(QString(), 20, 1) };
    s.expenses = QList<ShiftExpense> { expense(5, QStringLiteral("Petty cash"), local(5, 10, 15)),
        expense(2.5, QStringLiteral("Caf\u00e9 \u2615 5\u20ac"), local(5, 11, 40)) };
    return s;
}

// A shift the server sent with nothing but its basics.
inline Shift bareShift()
{
    Shift s;
    s.id = QStringLiteral("7");
    s.terminalId = 12;
    s.openingAmount = 100;
    s.startTime = local(5, 9, 0);
    return s;
}

} // namespace shift_cases
