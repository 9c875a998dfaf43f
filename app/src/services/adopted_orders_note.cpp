/*
 * Builds one sentence from a shift's optional sales summary, adding the drawer's cash figure when
 * there is one; a missing count is read as 0.
 */
#include "services/adopted_orders_note.h"

#include "server/dto/shift.h"

namespace adopted_orders_note {

std::optional<QString> adoptedOrdersNote(
    const Shift &shift, const std::function<QString(MinorUnits)> &formatMoney)
{
    const qint64 count = shift.salesSummary && shift.salesSummary->adoptedOrderCount
        ? *shift.salesSummary->adoptedOrderCount
        : 0;
    if (count < 1) {
        return std::nullopt;
    }
    QString text = QStringLiteral("Includes %1 order%2")
                       .arg(count)
                       .arg(count == 1 ? QString() : QStringLiteral("s"));
    // Presence alone decides the bracket, so an amount of zero still prints; without one, a count
    // of 1 gives "Includes 1 order taken before this shift opened".
    if (shift.cashDrawer && shift.cashDrawer->adoptedCashAmount) {
        text += QStringLiteral(" (%1 cash)")
                    .arg(formatMoney(money::fromDecimal(*shift.cashDrawer->adoptedCashAmount)));
    }
    text += QStringLiteral(" taken before this shift opened");
    return text;
}

} // namespace adopted_orders_note
