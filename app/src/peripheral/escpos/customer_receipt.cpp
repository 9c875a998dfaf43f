/*
 * Builds the customer's receipt for an order as printer bytes. generateBytes creates the
 * generator, printCustomerReceiptLayout fills it section by section from the top, and the cut
 * comes last before the bytes are taken. The sections share no state except the generator, so the
 * order of calls is the order on paper. Text from the order goes through small helpers that turn
 * missing values into empty strings, and sections skip what is empty. Amounts are converted to
 * minor units before they are added or compared.
 */
#include "peripheral/escpos/customer_receipt.h"

#include "peripheral/escpos/cart_line_printer.h"
#include "peripheral/escpos/generator_wrapper.h"
#include "server/dto/order.h"
#include "utils/clock.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace escpos {

namespace {

const QString kDot = QStringLiteral(" \u00B7 ");

TextStyle centred(bool bold = false, int height = 1, int width = 1)
{
    return TextStyle::centred(bold, height, width);
}

TextStyle smallCentred()
{
    TextStyle style = centred();
    style.font = Font::b;
    return style;
}

// A missing value and a blank one both come out empty, so callers need a single isEmpty test.
QString clean(const std::optional<QString> &text)
{
    return sanitizeText(text.value_or(QString())).trimmed();
}

// Empty parts are dropped before joining, so a missing part leaves no stray separator: "Leeds" and
// an empty postcode give "Leeds", not "Leeds, ".
QString joined(const QStringList &parts, const QString &separator)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty()) {
            kept.append(part);
        }
    }
    return kept.join(separator);
}

// A signed sum: payments of 20.00 and -5.00 give 15.00. An order without a payment list gives 0.
MinorUnits paidSoFar(const Order &order)
{
    MinorUnits sum = 0;
    for (const Payment &payment : order.orderPayments.value_or(QList<Payment>())) {
        sum += money::fromDecimal(payment.amount);
    }
    return sum;
}

// Adds up the negative payments alone and returns them as a positive amount: 20.00 and -5.00 give
// 5.00.
MinorUnits refundedSoFar(const Order &order)
{
    MinorUnits sum = 0;
    for (const Payment &payment : order.orderPayments.value_or(QList<Payment>())) {
        const MinorUnits amount = money::fromDecimal(payment.amount);
        if (amount < 0) {
            sum -= amount;
        }
    }
    return sum;
}

} // namespace

QString orderTypeCaption(const Order &order)
{
    if (!order.orderType) {
        return QString();
    }
    const std::optional<OrderType> type = order.orderType->known();
    if (!type) {
        // A type this terminal does not know is printed as the server sent it, never dropped.
        return order.orderType->code();
    }
    switch (*type) {
    case OrderType::eatIn:
        return QStringLiteral("EAT IN");
    case OrderType::takeAway:
        return QStringLiteral("TAKE AWAY");
    case OrderType::delivery:
        return QStringLiteral("DELIVERY");
    case OrderType::collection:
        return QStringLiteral("COLLECTION");
    case OrderType::tableOrder:
        return QStringLiteral("TABLE");
    }
    // Reached only by a value that has no case above. The empty text is harmless to orderTypeLine,
    // which trims it away.
    return QString();
}

// Empty when the payment is not by card and has no method; printPaymentStatus then prints "PAID"
// on its own.
QString customerPaymentLabel(const Payment &payment)
{
    if (payment.isCard()) {
        const std::optional<QString> card = payment.cardDescription();
        return card ? QStringLiteral("Card") + kDot + *card : QStringLiteral("Card");
    }
    return payment.paymentMethod ? payment.paymentMethod->paymentName : QString();
}

CustomerReceipt::CustomerReceipt(ReceiptSettings settings)
    : m_settings(std::move(settings))
    , m_layout(m_settings.currency)
{ }

// The C locale keeps month names in English whatever the till's own locale, and the time is moved
// to the zone in the settings before it is formatted.
QString CustomerReceipt::local(const QDateTime &time, const QString &pattern) const
{
    return QLocale::c().toString(time.toTimeZone(m_settings.timeZone), pattern);
}

QByteArray CustomerReceipt::generateBytes(
    const Order &order, int columns, const std::optional<RasterImage> &logo) const
{
    GeneratorWrapper out(columns);
    printCustomerReceiptLayout(order, out, logo);
    out.cut();
    return out.getBytes();
}

void CustomerReceipt::printDocumentHead(
    const Order &order, GeneratorWrapper &out, const std::optional<RasterImage> &logo) const
{
    out.reset();
    out.text(QString());
    if (logo) {
        out.imageRaster(*logo);
    }
    printStoreHeader(order, out);
    out.hr();
    out.emptyLines(1);
    printOrderBlock(order, out);
}

void CustomerReceipt::printCustomerReceiptLayout(
    const Order &order, GeneratorWrapper &out, const std::optional<RasterImage> &logo) const
{
    printDocumentHead(order, out, logo);
    out.hr();
    out.emptyLines(1);
    out.text(itemCountLabel(order));
    printItems(order, out);
    printRemovedItems(order, out);
    if (!order.notes.value_or(QString()).isEmpty()) {
        m_layout.printReverseBanner(out, QStringLiteral("Notes: ") + *order.notes);
    }
    out.hr();
    printTotals(order, out);
    printPaymentStatus(order, out);
    out.hr();
    out.emptyLines(1);
    printFooter(order, out);
    out.emptyLines(1);
}

// Each field below the brand needs both a value and its show flag set to true. A flag that is
// missing counts as off here, unlike the flags in printTotals.
void CustomerReceipt::printStoreHeader(const Order &order, GeneratorWrapper &out) const
{
    if (const std::optional<QString> brand = order.brandLabel()) {
        out.text(sanitizeText(*brand), centred(true, 2));
    }
    if (!order.store || !order.store->receipt) {
        return;
    }
    const Receipt &r = *order.store->receipt;
    if (r.storeName && r.showStoreName.value_or(false)) {
        out.text(sanitizeText(*r.storeName), centred(true));
    }
    if (r.address && r.showAddress.value_or(false)) {
        out.text(sanitizeText(*r.address), centred());
    }
    // City and postcode share one line, and the comma appears only when both are shown.
    const QString place = joined(
        { r.city && r.showCity.value_or(false) ? sanitizeText(*r.city) : QString(),
            r.postcode && r.showPostcode.value_or(false) ? sanitizeText(*r.postcode) : QString() },
        QStringLiteral(", "));
    if (!place.isEmpty()) {
        out.text(place, centred());
    }
    if (!r.telephoneNo.value_or(QString()).isEmpty() && r.showTelephoneNo.value_or(false)) {
        out.text(QStringLiteral("Tel: ") + sanitizeText(*r.telephoneNo), centred());
    }
}

void CustomerReceipt::printOrderBlock(const Order &order, GeneratorWrapper &out) const
{
    out.text(QStringLiteral("#") + QString::number(order.orderId), centred(false, 3, 3));
    printPlatformOrderNumber(order, out);
    const QString typeLine = orderTypeLine(order);
    if (!typeLine.isEmpty()) {
        out.text(typeLine, centred(true, 2));
    }
    if (order.amendmentCount > 0) {
        m_layout.printReverseBanner(out,
            order.amendedAt
                ? QStringLiteral("AMENDED ") + local(*order.amendedAt, QStringLiteral("HH:mm"))
                : QStringLiteral("AMENDED"));
    }
    // Contact details appear for registered and unregistered customers, but the order count
    // further down needs a registered one.
    if (order.customer || order.unregisteredCustomer) {
        const QString name = sanitizeText(order.contactName()).trimmed();
        const QString phone = sanitizeText(formatPhone(order.contactPhone())).trimmed();
        const QString contact = joined({ name, phone }, kDot);
        // The text is double height but normal width, so one character takes one column. On 32
        // columns an 18-character name, the 3-character separator and a 12-character phone make
        // 33, so name and phone go on separate lines.
        if (contact.size() > out.columns()) {
            for (const QString &line : { name, phone }) {
                if (!line.isEmpty()) {
                    out.text(line, centred(true, 2));
                }
            }
        } else if (!contact.isEmpty()) {
            out.text(contact, centred(true, 2));
        }
        if (order.customer) {
            const std::optional<qint64> count = order.customer->orders;
            // A missing count is treated like 0 or 1 and prints "First order"; 2 prints "2
            // orders".
            out.text(!count || *count <= 1 ? QStringLiteral("First order")
                                           : QString::number(*count) + QStringLiteral(" orders"),
                centred());
        }
    }
    // A collection order's address is left off, even when the order carries one.
    const bool collection = knownValue(order.orderType) == OrderType::collection;
    if (order.address && !collection) {
        TextStyle style;
        style.height = 2;
        for (const std::optional<QString> &line :
            { order.address->line1, order.address->line2, order.address->postCode }) {
            const QString text = clean(line);
            if (!text.isEmpty()) {
                out.text(text, style);
            }
        }
    }
    if (order.customer && !order.customer->specialInstructions.value_or(QString()).isEmpty()) {
        m_layout.printReverseBanner(
            out, QStringLiteral("Instructions: ") + *order.customer->specialInstructions);
    }
}

// Prints the source and its order number as large as the paper allows: together at double width if
// they fit, otherwise the source on its own line and the number below it.
void CustomerReceipt::printPlatformOrderNumber(const Order &order, GeneratorWrapper &out) const
{
    const QString id = clean(order.remoteDisplayId);
    if (id.isEmpty()) {
        return;
    }
    const QString source = order.orderSource ? clean(order.orderSource->name) : QString();
    const QString combined = source.isEmpty() ? id : source + QLatin1Char(' ') + id;
    // Double-width characters take two columns each, so on 48 columns at most 24 fit on a line.
    const int half = out.columns() / 2;
    if (combined.size() <= half) {
        out.text(combined, centred(true, 2, 2));
        return;
    }
    if (!source.isEmpty()) {
        out.text(source, centred(true, 2));
    }
    // The number is measured again alone, since it may fit at double width once the source has its
    // own line.
    out.text(id, id.size() <= half ? centred(true, 2, 2) : centred(true, 2));
}

// Area and table name with a space between, such as "Garden 12". Either may be missing, and an
// order without a table gives empty text.
QString CustomerReceipt::tableText(const Order &order)
{
    if (!order.table) {
        return QString();
    }
    const QString area = order.table->tableArea ? order.table->tableArea->name : QString();
    QStringList words;
    for (const QString &word : { sanitizeText(area).trimmed(), sanitizeText(order.table->name) }) {
        if (!word.isEmpty()) {
            words.append(word);
        }
    }
    return words.join(QLatin1Char(' '));
}

// Joins type, table and due time into one line, such as "TABLE Garden 12 · Due 18:30". The trim
// removes the space left over when the caption or the table is empty.
QString CustomerReceipt::orderTypeLine(const Order &order) const
{
    const QString text = (orderTypeCaption(order) + QLatin1Char(' ') + tableText(order)).trimmed();
    const std::optional<QString> due = dueLineText(order);
    if (!due) {
        return text;
    }
    return text.isEmpty() ? *due : text + kDot + *due;
}

// The ASAP flag wins over a plain due time but still shows it: "ASAP (Due 18:30)". With neither
// flag nor time there is no value, which lets orderTypeLine leave out the separator.
std::optional<QString> CustomerReceipt::dueLineText(const Order &order) const
{
    const std::optional<QDateTime> due = order.dueTime;
    if (order.dueAsap.value_or(false)) {
        return due ? QStringLiteral("ASAP (Due ") + formatDueTime(*due) + QLatin1Char(')')
                   : QStringLiteral("ASAP");
    }
    return due ? std::optional<QString>(QStringLiteral("Due ") + formatDueTime(*due))
               : std::nullopt;
}

QString CustomerReceipt::formatDueTime(const QDateTime &time) const
{
    // Both dates are taken in the zone from the settings, because the same moment can fall on
    // different days elsewhere. With a London zone in summer, 23:30 UTC is already 00:30 the next
    // day.
    const QDate today = Clock::instance().now().toTimeZone(m_settings.timeZone).date();
    const bool isToday = time.toTimeZone(m_settings.timeZone).date() == today;
    return local(time, isToday ? QStringLiteral("HH:mm") : QStringLiteral("dd-MMM HH:mm"));
}

// Groups UK mobile numbers for reading and returns anything else as it was typed, apart from
// trimming. "07700900123" becomes "07700 900123", and the international form keeps its +44.
QString CustomerReceipt::formatPhone(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QString();
    }
    static const QRegularExpression noise(QStringLiteral("[\\s()\\-]"));
    // Works on a copy, so the original spacing survives for the cases that return the trimmed
    // text.
    const QString digits = QString(trimmed).remove(noise);
    QString national;
    bool international = true;
    // The order matters: "0044" also starts with "0" and would be taken for a national number if
    // the shorter prefix were tested first.
    if (digits.startsWith(QLatin1StringView("+44"))) {
        national = digits.mid(3);
    } else if (digits.startsWith(QLatin1StringView("0044"))) {
        national = digits.mid(4);
    } else if (digits.startsWith(QLatin1Char('0'))) {
        national = digits.mid(1);
        international = false;
    } else {
        return trimmed;
    }
    // Handles the optional zero in "+44 (0)7700 900123": removing the brackets leaves 07700900123
    // after the prefix, and this drops the zero so the mobile pattern can match.
    if (international && national.startsWith(QLatin1Char('0'))) {
        national = national.mid(1);
    }
    static const QRegularExpression mobile(QStringLiteral("^7[0-9]{9}$"));
    if (!mobile.match(national).hasMatch()) {
        return trimmed;
    }
    const QString grouped = national.left(4) + QLatin1Char(' ') + national.mid(4);
    return international ? QStringLiteral("+44 ") + grouped : QStringLiteral("0") + grouped;
}

// Counts quantities, not lines, with each line worth at least one: quantities 2 and 0 give "3
// items". A missing cart gives "0 items".
QString CustomerReceipt::itemCountLabel(const Order &order)
{
    qint64 n = 0;
    for (const CartItem &line : order.cartItems.value_or(QList<CartItem>())) {
        n += std::max<qint64>(1, line.quantity);
    }
    return n == 1 ? QStringLiteral("1 item") : QString::number(n) + QStringLiteral(" items");
}

// The first attribute's description takes precedence over the product's own. An empty one falls
// back to the product, and the result may still be empty.
QString CustomerReceipt::resolvedProductDescription(const OrderProduct &product)
{
    if (!product.orderAttributes.isEmpty()
        && !product.orderAttributes.first().description.isEmpty()) {
        return product.orderAttributes.first().description;
    }
    return product.description.value_or(QString());
}

void CustomerReceipt::printItems(const Order &order, GeneratorWrapper &out) const
{
    for (const CartItem &line : order.cartItems.value_or(QList<CartItem>())) {
        printCartLine(m_layout, out, line, CartLineStyle::customer());
    }
}

void CustomerReceipt::printRemovedItems(const Order &order, GeneratorWrapper &out) const
{
    if (order.removedItems.isEmpty()) {
        return;
    }
    out.text(QStringLiteral("Removed:"));
    for (const RemovedItem &item : order.removedItems) {
        // Removed items have neither a quantity column nor a price. The quantity is part of the
        // text, as in "- 2  Chips".
        m_layout.row(out, std::nullopt,
            QStringLiteral("- ") + QString::number(item.quantity) + QStringLiteral("  ")
                + item.description,
            std::nullopt);
    }
}

void CustomerReceipt::printTotals(const Order &order, GeneratorWrapper &out) const
{
    const int width = out.columns();
    const auto total = [&](const QString &caption, MinorUnits value, TotalOptions options = {}) {
        // The paper width is set here for every row, replacing whatever width the caller's options
        // hold.
        options.width = width;
        m_layout.rowTotal(out, sanitizeText(caption), value, options);
    };
    total(QStringLiteral("Subtotal"), money::fromDecimal(order.subTotal));
    // The order holds the discount as a positive amount, and it is negated for printing. Zero
    // prints no row.
    if (const MinorUnits discount = money::fromDecimal(order.discount); discount > 0) {
        total(QStringLiteral("Discount"), -discount);
    }
    const std::optional<Receipt> receipt = order.store ? order.store->receipt : std::nullopt;
    // This table fixes the printed order of the charges, whatever their order in the list. Several
    // charges of one type each get their own row.
    const struct
    {
        ChargeType type;
        const char *caption;
    } kinds[] = {
        { ChargeType::processingFee, "Processing fee" },
        { ChargeType::delivery, "Delivery fee" },
        { ChargeType::service, "Service charge" },
    };
    for (const auto &kind : kinds) {
        // Comparing with false means that only an explicit "off" hides the row; a missing flag or
        // missing receipt settings still show it. The VAT row below follows the same rule.
        if (kind.type == ChargeType::service && receipt && receipt->showServiceCharges == false) {
            continue;
        }
        for (const Charge &charge : order.charges.value_or(QList<Charge>())) {
            if (knownValue(charge.chargeType) == kind.type) {
                total(QLatin1StringView(kind.caption), money::fromDecimal(charge.amount));
            }
        }
    }
    const MinorUnits tax = money::fromDecimal(order.orderTax.value_or(0));
    if (tax > 0 && !(receipt && receipt->showTaxCalculations == false)) {
        total(QStringLiteral("incl. VAT"), tax);
    }
    total(QStringLiteral("Total"), money::fromDecimal(order.total),
        TotalOptions { true, true, false, width });
}

// The order's own paymentDue is preferred; without it the balance is the total less the payments.
// A total of 25.00 with 10.00 paid leaves 15.00. Both ways stop at 0, so an overpaid order does
// not show a negative amount.
MinorUnits CustomerReceipt::outstandingBalance(const Order &order)
{
    if (order.paymentDue) {
        return std::max<MinorUnits>(0, money::fromDecimal(*order.paymentDue));
    }
    return std::max<MinorUnits>(0, money::fromDecimal(order.total) - paidSoFar(order));
}

void CustomerReceipt::printPaymentStatus(const Order &order, GeneratorWrapper &out) const
{
    const std::optional<PaymentStatus> status = knownValue(order.paymentStatus);
    const QList<Payment> payments = order.orderPayments.value_or(QList<Payment>());
    if (status == PaymentStatus::paid) {
        if (!payments.isEmpty()) {
            // Only the first payment is named, even when the order was settled with several.
            const QString label = sanitizeText(customerPaymentLabel(payments.first())).trimmed();
            out.text(
                label.isEmpty() ? QStringLiteral("PAID") : QStringLiteral("PAID") + kDot + label,
                centred(true));
        }
        return;
    }
    if (status == PaymentStatus::refunded || status == PaymentStatus::partiallyRefunded) {
        // A refund is money going back: the receipt says how much, it asks for nothing.
        const QString caption = status == PaymentStatus::refunded ? QStringLiteral("REFUNDED")
                                                                  : QStringLiteral("PART REFUNDED");
        const MinorUnits refunded = refundedSoFar(order);
        // The amount is added only when negative payments were found, so a refund status without
        // them prints the caption alone instead of a zero.
        out.text(refunded > 0 ? caption + QLatin1Char(' ') + m_layout.money(refunded) : caption,
            centred(true));
        return;
    }
    // Any status not handled above ends here, including a missing one, so such an order prints the
    // amount to pay, even if that is zero.
    m_layout.printReverseBanner(
        out, QStringLiteral("TO PAY ") + m_layout.money(outstandingBalance(order)), 2);
}

// The time stamp passed in replaces the order's creation time. Without one, as in
// printCustomerReceiptLayout, the creation time is printed.
void CustomerReceipt::printFooter(
    const Order &order, GeneratorWrapper &out, std::optional<QDateTime> timestamp) const
{
    const std::optional<Receipt> receipt = order.store ? order.store->receipt : std::nullopt;
    if (receipt) {
        const QString message = clean(receipt->message);
        if (!message.isEmpty()) {
            out.text(message, centred());
        }
        // Reading through order.store is valid here because receipt has a value only when the
        // store exists.
        const QString vatNumber = clean(order.store->vatRegistrationNo);
        const QString web = joined(
            { receipt->showWebaddress.value_or(false) ? clean(receipt->webaddress) : QString(),
                !vatNumber.isEmpty() && receipt->showVat.value_or(false)
                    ? QStringLiteral("VAT ") + vatNumber
                    : QString() },
            kDot);
        if (!web.isEmpty()) {
            out.text(web, smallCentred());
        }
    }
    const QDateTime when = timestamp.value_or(order.createdAt);
    // An invalid time or missing source drops out of the line along with its separator, while the
    // reference is printed in any case.
    const QString stamp
        = joined({ when.isValid() ? local(when, QStringLiteral("dd-MMM-yyyy HH:mm")) : QString(),
                     order.orderSource ? clean(order.orderSource->name) : QString(),
                     QStringLiteral("Ref ") + sanitizeText(order.id) },
            kDot);
    out.text(stamp, smallCentred());
    // The credit line is left out only when both settings are on; white label without a logo still
    // prints it.
    if (!(m_settings.companyWhiteLabel && m_settings.companyHasLogo)) {
        out.text(QStringLiteral("Powered by Orvanta"), smallCentred());
    }
}

} // namespace escpos
