#include "peripheral/escpos/kitchen_ticket.h"

#include "peripheral/escpos/generator_wrapper.h"
#include "server/category_data.h"
#include "server/dto/kitchen_printer.h"
#include "server/dto/order.h"

#include <QLocale>

namespace escpos {

namespace {

TextStyle ticketCentred(bool bold = false, int height = 1, int width = 1)
{
    TextStyle style;
    style.align = Align::centre;
    style.bold = bold;
    style.height = height;
    style.width = width;
    return style;
}

} // namespace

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
        out.text(sanitizeText(printer.name), ticketCentred());
    }
    out.text(QStringLiteral("#") + QString::number(order.orderId), ticketCentred(false, 3, 3));
    QString heading = orderTypeCaption(order);
    if (order.table) {
        const QString area = order.table->tableArea ? order.table->tableArea->name : QString();
        heading += QLatin1Char(' ') + sanitizeText(area) + sanitizeText(order.table->name);
    }
    // Printed even when empty, so every ticket keeps the same shape.
    out.text(heading, ticketCentred(false, 3, 3));
    if (const std::optional<QString> due = m_receipt.dueLineText(order)) {
        out.text(*due, ticketCentred(false, 2, 2));
    }
    if (const std::optional<QString> brand = order.brandLabel()) {
        out.text(sanitizeText(*brand), ticketCentred(true));
    }
    out.text(QLocale::c().toString(
        order.createdAt.toTimeZone(m_settings.timeZone), QStringLiteral("dd-MMM HH:mm")));
    QString source = order.orderSource ? sanitizeText(order.orderSource->name) : QString();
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
            printLine(out, line);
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
    out.emptyLines(3);
    out.cut();
    return out.getBytes();
}

void KitchenTicket::printLine(GeneratorWrapper &out, const CartItem &line) const
{
    const ReceiptLayout &layout = m_receipt.layout();
    if (line.deal) {
        layout.row(out, QString::number(line.quantity), line.name, std::nullopt);
    }
    for (const OrderProduct &product : line.orderProducts) {
        const QString quantity = QString::number(product.quantity);
        const QString attribute = product.attributeName.value_or(QString()).trimmed();
        if (!attribute.isEmpty()) {
            layout.row(out, quantity,
                product.description.value_or(QString()).trimmed() + QStringLiteral(" - ")
                    + attribute,
                std::nullopt, RowOptions { true, 0 });
            if (!product.orderAttributes.isEmpty()) {
                const OrderAttribute &first = product.orderAttributes.first();
                for (const OrderProductOptionValue &value : first.orderProductOptionValues) {
                    optionLine(out, value);
                }
                if (!first.note.value_or(QString()).isEmpty()) {
                    layout.printReverseBanner(out, QStringLiteral("Note: ") + *first.note);
                }
            }
            continue;
        }
        layout.row(out, quantity, CustomerReceipt::resolvedProductDescription(product).trimmed(),
            std::nullopt, RowOptions { true, 0 });
        if (!product.orderProductOptionValues.isEmpty()) {
            for (const OrderProductOptionValue &value : product.orderProductOptionValues) {
                optionLine(out, value);
            }
        } else {
            for (const OrderAttribute &attr : product.orderAttributes) {
                for (const OrderProductOptionValue &value : attr.orderProductOptionValues) {
                    optionLine(out, value);
                }
            }
        }
        const QString note = product.note.value_or(QString());
        if (!note.isEmpty()) {
            layout.printReverseBanner(out, QStringLiteral("Note: ") + note);
        }
        // An attribute note that repeats the product's note is printed once.
        for (const OrderAttribute &attr : product.orderAttributes) {
            const QString attrNote = attr.note.value_or(QString());
            if (!attrNote.isEmpty() && attrNote != note) {
                layout.printReverseBanner(out, QStringLiteral("Note: ") + attrNote);
            }
        }
    }
}

void KitchenTicket::optionLine(GeneratorWrapper &out, const OrderProductOptionValue &value) const
{
    const qint64 q = value.quantity;
    const QString prefix = q < 0 ? QStringLiteral("No ")
        : q == 0                 ? QStringLiteral("   ")
                                 : QStringLiteral("+  ");
    const QString count = q > 1 ? QStringLiteral(" x") + QString::number(q) : QString();
    m_receipt.layout().row(out, std::nullopt, prefix + value.name.value_or(QString()) + count,
        std::nullopt, RowOptions { false, 3 });
}

} // namespace escpos
