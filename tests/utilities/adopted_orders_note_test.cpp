/*
 * Checks the note on orders a shift took over, from the shift's optional count and cash to the
 * finished sentence.
 */
#include "server/dto/shift.h"
#include "services/adopted_orders_note.h"

#include <gtest/gtest.h>

namespace {

QString pounds(MinorUnits amount)
{
    return money::format(QStringLiteral("£"), amount);
}

Shift shiftWith(std::optional<qint64> adopted, std::optional<double> cash, bool summary = true)
{
    // With summary false the whole sales summary is absent, which differs from a summary that
    // lacks the count.
    Shift s;
    if (summary) {
        s.salesSummary = SalesSummary {};
        s.salesSummary->adoptedOrderCount = adopted;
    }
    if (cash) {
        s.cashDrawer = CashDrawer {};
        s.cashDrawer->adoptedCashAmount = cash;
    }
    return s;
}

TEST(AdoptedOrdersNote, CountsOrdersAndCashTakenOver)
{
    struct Case
    {
        Shift shift;
        std::optional<QString> expected;
    };
    // No count, or a count of 0, gives no note even with cash present. Cash of 0.0 is still
    // printed as £0.00, while absent cash drops the brackets.
    const Case cases[] = {
        { shiftWith(std::nullopt, std::nullopt, false), std::nullopt },
        { shiftWith(std::nullopt, 10.0), std::nullopt },
        { shiftWith(0, 10.0), std::nullopt },
        { shiftWith(1, 12.5),
            QStringLiteral("Includes 1 order (£12.50 cash) taken before this shift opened") },
        { shiftWith(2, std::nullopt),
            QStringLiteral("Includes 2 orders taken before this shift opened") },
        { shiftWith(3, 0.0),
            QStringLiteral("Includes 3 orders (£0.00 cash) taken before this shift opened") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(adopted_orders_note::adoptedOrdersNote(c.shift, pounds), c.expected);
    }
}

} // namespace
