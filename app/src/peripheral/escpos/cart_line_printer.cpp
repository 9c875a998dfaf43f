/*
 * Prints one cart line as rows and banners, for both customer and kitchen documents. The style
 * passed in decides whether prices, attribute options and attribute notes appear, and the layout
 * does the formatting and writes to the generator. Within a product the order is fixed: its row,
 * then its options, then its notes, so each detail sits under the product it belongs to.
 */
#include "peripheral/escpos/cart_line_printer.h"

#include "peripheral/escpos/customer_receipt.h"
#include "peripheral/escpos/receipt_layout.h"
#include "server/dto/cart_item.h"

namespace escpos {

namespace {

// The sign of the quantity picks the prefix: -1 prints "No " before the name, 0 prints three
// spaces, and 2 prints "+  " before it and " x2" after it. The three-character blank keeps names
// aligned with those that have a plus.
void optionRow(const ReceiptLayout &layout, GeneratorWrapper &out,
    const OrderProductOptionValue &value, const CartLineStyle &style)
{
    const qint64 q = value.quantity;
    const QString prefix = q < 0 ? QStringLiteral("No ")
        : q == 0                 ? QStringLiteral("   ")
                                 : QStringLiteral("+  ");
    const QString count = q > 1 ? QStringLiteral(" x") + QString::number(q) : QString();
    layout.row(out, std::nullopt, prefix + value.name.value_or(QString()) + count,
        style.prices ? std::optional<MinorUnits>(money::fromDecimal(value.priceSubtotal))
                     : std::nullopt,
        RowOptions { false, 3 });
}

void noteBanner(const ReceiptLayout &layout, GeneratorWrapper &out, const QString &note)
{
    layout.printReverseBanner(out, QStringLiteral("Note: ") + note);
}

} // namespace

void printCartLine(
    const ReceiptLayout &layout, GeneratorWrapper &out, const CartItem &line, CartLineStyle style)
{
    const bool deal = line.deal.has_value();
    if (deal) {
        layout.row(out, QString::number(line.quantity), line.name,
            style.prices ? std::optional<MinorUnits>(money::fromDecimal(line.price))
                         : std::nullopt);
    }
    for (const OrderProduct &product : line.orderProducts) {
        // A deal's products are priced in the deal's row.
        const std::optional<MinorUnits> price = style.prices && !deal
            ? std::optional<MinorUnits>(money::fromDecimal(product.priceSubtotal))
            : std::nullopt;
        const QString quantity = QString::number(product.quantity);
        const QString attribute = product.attributeName.value_or(QString()).trimmed();
        // A product with a variant name is printed here in full, with options and note taken from
        // its first attribute.
        if (!attribute.isEmpty()) {
            layout.row(out, quantity,
                product.description.value_or(QString()).trimmed() + QStringLiteral(" - ")
                    + attribute,
                price, RowOptions { true, 0 });
            if (!product.orderAttributes.isEmpty()) {
                const OrderAttribute &first = product.orderAttributes.first();
                for (const OrderProductOptionValue &value : first.orderProductOptionValues) {
                    optionRow(layout, out, value, style);
                }
                // The emptiness test also covers a missing note, so the dereference below it has a
                // value.
                if (!first.note.value_or(QString()).isEmpty()) {
                    noteBanner(layout, out, *first.note);
                }
            }
            // Without this the product would get a second row from the code below.
            continue;
        }
        layout.row(out, quantity, CustomerReceipt::resolvedProductDescription(product).trimmed(),
            price, RowOptions { true, 0 });
        for (const OrderProductOptionValue &value : product.orderProductOptionValues) {
            optionRow(layout, out, value, style);
        }
        // With ownOptionsReplaceAttributes set, attribute options are a fallback: two own options
        // and three attribute options print two rows. With it off, all five print.
        if (!style.ownOptionsReplaceAttributes || product.orderProductOptionValues.isEmpty()) {
            for (const OrderAttribute &attr : product.orderAttributes) {
                for (const OrderProductOptionValue &value : attr.orderProductOptionValues) {
                    optionRow(layout, out, value, style);
                }
            }
        }
        const QString note = product.note.value_or(QString());
        if (!note.isEmpty()) {
            noteBanner(layout, out, note);
        }
        if (style.attributeNotes) {
            // An attribute note that repeats the product's note is printed once.
            for (const OrderAttribute &attr : product.orderAttributes) {
                const QString attrNote = attr.note.value_or(QString());
                if (!attrNote.isEmpty() && attrNote != note) {
                    noteBanner(layout, out, attrNote);
                }
            }
        }
    }
}

} // namespace escpos
