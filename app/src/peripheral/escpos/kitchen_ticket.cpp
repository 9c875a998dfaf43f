/*
 * Builds a station's ticket in one pass, from the station name and large order number down to the
 * cart lines by category and the closing notes. Heading texts and the due time come from the
 * customer receipt's helpers, so both documents word them alike. The printer argument supplies
 * only its name and does not filter the items.
 */
#include "peripheral/escpos/kitchen_ticket.h"

#include "peripheral/escpos/cart_line_printer.h"
#include "peripheral/escpos/generator_wrapper.h"
#include "server/category_data.h"
#include "server/dto/kitchen_printer.h"
#include "server/dto/order.h"

#include <QLocale>

namespace escpos {

// The settings are copied before they are moved. Members initialise in declaration order, so
// m_settings must stay declared ahead of m_receipt, or it would copy from a moved-from object.
KitchenTicket::KitchenTicket(ReceiptSettings settings)
    : m_settings(settings)
    , m_receipt(std::move(settings))
{ }

QByteArray KitchenTicket::generateBytes(
    const Order &order, const KitchenPrinter &printer, int columns) const
{
    const ReceiptLayout &layout = m_receipt.layout();
    GeneratorWrapper out(columns);
    out.reset();
    out.text(QString());
    if (!printer.name.isEmpty()) {
        out.text(sanitizeText(printer.name), TextStyle::centred());
    }
    out.text(QStringLiteral("#") + QString::number(order.orderId), TextStyle::centred(false, 3, 3));
    QString heading = orderTypeCaption(order);
    // A table order with table 5 in the area Restaurant reads "TABLE Restaurant 5".
    if (order.table) {
        heading += QLatin1Char(' ') + CustomerReceipt::tableText(order);
    }
    // Printed even when empty, so every ticket keeps the same shape.
    out.text(heading, TextStyle::centred(false, 3, 3));
    if (const std::optional<QString> due = m_receipt.dueLineText(order)) {
        out.text(*due, TextStyle::centred(false, 2, 2));
    }
    if (const std::optional<QString> brand = order.brandLabel()) {
        out.text(sanitizeText(*brand), TextStyle::centred(true));
    }
    // The C locale keeps English month names whatever the terminal's language, as in "05-Mar
    // 18:30", while the hour follows the configured time zone.
    out.text(QLocale::c().toString(
        order.createdAt.toTimeZone(m_settings.timeZone), QStringLiteral("dd-MMM HH:mm")));
    QString source = order.orderSource ? sanitizeText(order.orderSource->name) : QString();
    // Nine spaces part the source from the remote number. They are printed even without a source,
    // and with neither value the line is blank.
    if (!order.remoteDisplayId.value_or(QString()).isEmpty()) {
        source += QString(9, QLatin1Char(' ')) + sanitizeText(*order.remoteDisplayId);
    }
    out.text(source);
    out.hr();
    out.emptyLines(1);
    out.text(CustomerReceipt::itemCountLabel(order));
    for (const CategoryData &group : splitIntoCategories(order.cartItems)) {
        out.emptyLines(1);
        out.text(sanitizeText(group.category.name));
        for (const CartItem &line : group.items) {
            printCartLine(layout, out, line, CartLineStyle::kitchen());
        }
    }
    if (!order.notes.value_or(QString()).isEmpty()) {
        layout.printReverseBanner(out, QStringLiteral("Notes: ") + *order.notes);
    }
    if (order.customer && !order.customer->specialInstructions.value_or(QString()).isEmpty()) {
        TextStyle big;
        big.height = 2;
        big.width = 2;
        out.text(QStringLiteral("**") + sanitizeText(*order.customer->specialInstructions)
                + QStringLiteral("**"),
            big);
    }
    // These feeds add to the five that the cut sends itself, so eight follow the last text.
    out.emptyLines(3);
    out.cut();
    return out.getBytes();
}

} // namespace escpos
