/*
 * Computes and words the money of a shift in integer minor units. Decimal amounts are converted
 * one by one before any sum, and an unknown operand makes the result unknown instead of counting
 * as 0.
 */
#include "services/shift_figures.h"

#include "server/dto/shift.h"

namespace shift_figures {

QString moneyText(const QString &symbol, std::optional<MinorUnits> minor)
{
    if (!minor) {
        return kUnknownText;
    }
    const QString sign = *minor < 0 ? QStringLiteral("\u2212") : QString();
    // The sign is split off first, so -1250 is formatted as 1250 with the minus in front of the
    // symbol.
    return sign + money::format(symbol, *minor < 0 ? -*minor : *minor);
}

QString signedMoneyText(const QString &symbol, std::optional<MinorUnits> minor)
{
    const QString text = moneyText(symbol, minor);
    // A negative amount already carries its sign from moneyText, and zero and none pass through
    // unchanged.
    return minor && *minor > 0 ? QStringLiteral("+") + text : text;
}

std::optional<MinorUnits> minus(std::optional<MinorUnits> a, std::optional<MinorUnits> b)
{
    if (!a || !b) {
        return std::nullopt;
    }
    return *a - *b;
}

std::optional<MinorUnits> plus(std::optional<MinorUnits> a, std::optional<MinorUnits> b)
{
    if (!a || !b) {
        return std::nullopt;
    }
    return *a + *b;
}

MinorUnits openingAmount(const Shift &shift)
{
    return money::fromDecimal(shift.openingAmount);
}

MinorUnits expensesTotal(const Shift &shift)
{
    MinorUnits total = 0;
    for (const ShiftExpense &expense : shift.expenses.value_or(QList<ShiftExpense> {})) {
        total += money::fromDecimal(expense.amount);
    }
    return total;
}

std::optional<MinorUnits> expectedInDrawer(const Shift &shift)
{
    if (shift.cashDrawer) {
        return money::fromDecimal(shift.cashDrawer->expectedCashTotal);
    }
    // An opening amount of 10000 with expenses of 2500 gives 7500.
    return openingAmount(shift) - expensesTotal(shift);
}

std::optional<MinorUnits> expectedCard(const Shift &shift)
{
    // Starts at 0, not none: plus() would otherwise keep the total unknown whatever is added.
    std::optional<MinorUnits> total = 0;
    for (const PaymentTotal &tender : shift.paymentTotals.value_or(QList<PaymentTotal> {})) {
        if (tender.paymentType.toLower().contains(QLatin1String("card"))) {
            total = plus(total, money::fromDecimal(tender.expectedAmount));
        }
    }
    return total;
}

} // namespace shift_figures
