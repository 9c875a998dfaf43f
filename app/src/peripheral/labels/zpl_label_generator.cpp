/*
 * Turns an order into ZPL text, one string per sticker. buildLabelSequence counts the stickers
 * first, then calls the item, half-and-half and delivery builders, which take their wording from
 * the format functions. Each builder fills its own Zpl object, which must begin with header() and
 * finish with end(); in between, positions are fixed dots, so a part left out leaves a gap and
 * moves nothing else, except on the delivery sticker. The one state shared between calls is the
 * time zone override, read when a footer is printed.
 */
#include "peripheral/labels/zpl_label_generator.h"

#include "peripheral/escpos/customer_receipt.h"

#include "server/dto/order.h"
#include "utils/money.h"

#include <QLocale>

namespace labels {

namespace {

// The static is made on first use and lives as long as the process. No lock guards it, so set the
// zone before other threads build labels.
std::optional<QTimeZone> &zoneOverride()
{
    static std::optional<QTimeZone> zone;
    return zone;
}

// The system zone is asked for on each call, so without an override a label follows the zone in
// force when it is built.
QTimeZone labelZone()
{
    return zoneOverride().value_or(QTimeZone::systemTimeZone());
}

// One label under construction: lines of ZPL, each ended by a line feed.
class Zpl
{
public:
    void line(const QString &text) { m_text += text + QLatin1Char('\n'); }

    void header()
    {
        line(QStringLiteral("^XA"));
        line(QStringLiteral("^PW808"));
        line(QStringLiteral("^LL400"));
        line(QStringLiteral("^LH0,0"));
    }

    // Prints left-aligned text wrapped to blockWidth dots and at most `lines` lines. The default
    // width of 520 from x 30 ends at 550, short of the payment badge at 558. Callers pass raw
    // text, as escaping happens here.
    void fieldBlock(int height, int width, int lines, const QString &text, int x, int y,
        bool bold = false, bool reverse = false, int blockWidth = 520)
    {
        const auto emitAt = [&](int at) {
            line(QStringLiteral("^FO%1,%2").arg(at).arg(y));
            line(QStringLiteral("^A0N,%1,%2").arg(height).arg(width));
            line(QStringLiteral("^FB%1,%2,0,L,0").arg(blockWidth).arg(lines));
            line((reverse ? QStringLiteral("^FR") : QString()) + QStringLiteral("^FD")
                + ZplLabelGenerator::escapeZpl(text) + QStringLiteral("^FS"));
        };
        // Bold is the same field printed twice, one dot apart: x 30 and then 31.
        emitAt(x);
        if (bold) {
            emitAt(x + 1);
        }
    }

    // The box border is as thick as the box is high (75), which fills it black. The title is
    // printed in reverse over it, so the bar has to come first.
    void productName(const QString &title)
    {
        line(QStringLiteral("^FO0,20"));
        line(QStringLiteral("^GB808,75,75,B,0^FS"));
        fieldBlock(34, 34, 2, title, 30, 30, false, true);
    }

    // Prints "2/5" in reverse on the title bar, so it must follow productName(). The block ends at
    // 580 + 198 = 778, 30 dots from the right edge. A lone sticker gets no number.
    void itemIndex(int index, int total)
    {
        if (total <= 1) {
            return;
        }
        line(QStringLiteral("^FO580,30"));
        line(QStringLiteral("^A0N,38,38"));
        line(QStringLiteral("^FB198,1,0,R,0"));
        line(QStringLiteral("^FR^FD")
            + ZplLabelGenerator::escapeZpl(QStringLiteral("%1/%2").arg(index).arg(total))
            + QStringLiteral("^FS"));
    }

    // Needs the whole order, as the number, type tag and times all come from it. The times are
    // right-aligned and end at 428 + 350 = 778, the same margin as the item index.
    void footer(const Order &order)
    {
        fieldBlock(50, 50, 1, QStringLiteral("#") + QString::number(order.orderId), 30, 340, true);
        const QString tag = ZplLabelGenerator::typeTagWithHandoffPhone(order);
        if (!tag.isEmpty()) {
            fieldBlock(22, 22, 1, tag, 180, 368);
        }
        const QString stamp = ZplLabelGenerator::formatTimestampLine(order, labelZone());
        if (!stamp.isEmpty()) {
            line(QStringLiteral("^FO428,370"));
            line(QStringLiteral("^A0N,20,20"));
            line(QStringLiteral("^FB350,1,0,R,0"));
            line(QStringLiteral("^FD") + ZplLabelGenerator::escapeZpl(stamp)
                + QStringLiteral("^FS"));
        }
    }

    // Repeats the order number turned by 90 degrees along the left edge. The two passes at x 2 and
    // 3 make it bold, as fieldBlock does, but that function only prints upright text.
    void rotatedOrderRef(const Order &order)
    {
        for (const int x : { 2, 3 }) {
            line(QStringLiteral("^FO%1,125").arg(x));
            line(QStringLiteral("^A0R,24,24"));
            line(QStringLiteral("^FB200,1,0,L,0"));
            line(QStringLiteral("^FD")
                + ZplLabelGenerator::escapeZpl(QStringLiteral("#") + QString::number(order.orderId))
                + QStringLiteral("^FS"));
        }
    }

    // ^FX starts a ZPL comment, so this line marks the area in the text and prints nothing.
    void reservedArea()
    {
        line(QStringLiteral("^FX reserved-barcode origin=580,40 size=200x200 ^FS"));
    }

    // One copy per format, because each unit has its own index and so its own label. ^XZ closes
    // the format, so nothing may be added after it.
    void end()
    {
        line(QStringLiteral("^PQ1"));
        line(QStringLiteral("^XZ"));
    }

    // UNPAID stands out as centred white text on a black box; the other badges are plain text
    // ending at 558 + 220 = 778. The text skips escapeZpl because ZplLabelGenerator::paymentBadge
    // returns only fixed ASCII words.
    void paymentBadge(const Order &order)
    {
        const QString badge = ZplLabelGenerator::paymentBadge(order);
        if (badge.isEmpty()) {
            return;
        }
        if (badge == QLatin1String("UNPAID")) {
            line(QStringLiteral("^FO558,340"));
            line(QStringLiteral("^GB220,40,40,B,0^FS"));
            line(QStringLiteral("^FO558,350"));
            line(QStringLiteral("^A0N,30,30"));
            line(QStringLiteral("^FB220,1,0,C,0"));
            line(QStringLiteral("^FR^FD") + badge + QStringLiteral("^FS"));
            return;
        }
        line(QStringLiteral("^FO558,350"));
        line(QStringLiteral("^A0N,30,30"));
        line(QStringLiteral("^FB220,1,0,R,0"));
        line(QStringLiteral("^FD") + badge + QStringLiteral("^FS"));
    }

    QString text() const { return m_text; }

private:
    QString m_text;
};

// An order product may lack its product record; the empty name then lets resolveItemName fall back
// to the cart item.
QString productName(const OrderProduct &product)
{
    return product.product ? product.product->name : QString();
}

// Keeps the order of the parts, so a missing one leaves no stray separator in the joined line.
QStringList joinedNonEmpty(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty()) {
            kept.append(part);
        }
    }
    return kept;
}

// Merges the allergens in the order first seen, comparing trimmed names with case: "Gluten, Milk"
// and "Milk, Egg" give "Gluten, Milk, Egg". When no name is found the text sends the reader to the
// menu, so missing data never reads as "no allergens".
QString allergensOf(const QList<const OrderProduct *> &products)
{
    QStringList names;
    for (const OrderProduct *product : products) {
        if (!product || !product->product) {
            continue;
        }
        for (const Tag &tag : product->product->allergens()) {
            const QString name = tag.name.trimmed();
            if (!name.isEmpty() && !names.contains(name)) {
                names.append(name);
            }
        }
    }
    return names.isEmpty() ? QStringLiteral("Check menu for allergens")
                           : names.join(QStringLiteral(", "));
}

// Names are joined first and put in capitals together: onion and basil give "NO ONION, BASIL".
// Empty when nothing was removed, which tells the builders to skip the field.
QString removedLine(const OrderProduct &product)
{
    const QStringList removed = ZplLabelGenerator::formatRemovedNames(product);
    if (removed.isEmpty()) {
        return QString();
    }
    return QStringLiteral("NO ") + removed.join(QStringLiteral(", ")).toUpper();
}

// The first phone of mobile, home and other that is present; an empty one ends the search.
QString firstPhone(const Customer &customer)
{
    for (const std::optional<QString> &phone : { customer.mobile, customer.home, customer.other }) {
        if (phone) {
            return *phone;
        }
    }
    return QString();
}

} // namespace

// Passing std::nullopt brings back the system zone. Labels already built keep their times.
void ZplLabelGenerator::setTimeZone(std::optional<QTimeZone> zone)
{
    zoneOverride() = std::move(zone);
}

// Keeps codes 32 to 126, replaces the listed signs and drops the rest, line feeds included, so a
// text cannot break the one-command-per-line layout. The result can be longer or shorter than the
// input: "£5" becomes "GBP 5", while "ñ" disappears.
QString ZplLabelGenerator::toLabelAscii(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u >= 32 && u <= 126) {
            out += c;
            continue;
        }
        switch (u) {
        case 0x00B7:
        case 0x2013:
        case 0x2014:
        case 0x2212:
            out += QLatin1Char('-');
            break;
        case 0x2018:
        case 0x2019:
            out += QLatin1Char('\'');
            break;
        case 0x201C:
        case 0x201D:
            out += QLatin1Char('"');
            break;
        case 0x2026:
            out += QStringLiteral("...");
            break;
        case 0x00A3:
            out += QStringLiteral("GBP ");
            break;
        case 0x20AC:
            out += QStringLiteral("EUR ");
            break;
        case 0x00B0:
            out += QStringLiteral(" deg");
            break;
        case 0x00A9:
            out += QStringLiteral("(c)");
            break;
        case 0x00AE:
            out += QStringLiteral("(R)");
            break;
        case 0x00BD:
            out += QStringLiteral("1/2");
            break;
        case 0x00BC:
            out += QStringLiteral("1/4");
            break;
        case 0x00BE:
            out += QStringLiteral("3/4");
            break;
        default:
            // Everything else goes, a surrogate pair whole.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
            }
            break;
        }
    }
    return out;
}

// ^ and ~ begin ZPL commands and a backslash has a meaning inside a ^FB block, so in field text
// they would act as control characters. Each becomes one space, which keeps the words around it
// apart.
QString ZplLabelGenerator::escapeZpl(const QString &text)
{
    QString out = toLabelAscii(text);
    for (QChar &c : out) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('^') || c == QLatin1Char('~')) {
            c = QLatin1Char(' ');
        }
    }
    return out;
}

// An item counts as half-and-half only with exactly two products, both with the primary flag set
// and the flags different; their order in the list does not matter. The pair points into `item`,
// so the item must outlive it and its product list must not change meanwhile.
std::optional<HalfHalfPair> ZplLabelGenerator::detectHalfHalf(const CartItem &item)
{
    if (item.orderProducts.size() != 2) {
        return std::nullopt;
    }
    const OrderProduct &a = item.orderProducts.at(0);
    const OrderProduct &b = item.orderProducts.at(1);
    if (!a.primary || !b.primary || *a.primary == *b.primary) {
        return std::nullopt;
    }
    return *a.primary ? HalfHalfPair { &a, &b } : HalfHalfPair { &b, &a };
}

// Falls back from the product's name to the cart item's, then to "Item", so the title bar is never
// blank for want of a name.
QString ZplLabelGenerator::resolveItemName(const CartItem &item, const OrderProduct &product)
{
    const QString name = productName(product);
    if (!name.isEmpty()) {
        return name;
    }
    return item.name.isEmpty() ? QStringLiteral("Item") : item.name;
}

// Quantity decides the wording: 1 gives "+ Cheese", 3 gives "+ Cheese x3". Zero or less gives an
// empty text, as formatRemovedNames reports those values.
QString ZplLabelGenerator::formatAddedOption(const OrderProductOptionValue &value)
{
    const QString name = value.name.value_or(QString());
    if (name.isEmpty() || value.quantity <= 0) {
        return QString();
    }
    return QStringLiteral("+ ") + name
        + (value.quantity >= 2 ? QStringLiteral(" x") + QString::number(value.quantity)
                               : QString());
}

// Lists the product's own options first, then those under its attributes. Empty results from
// formatAddedOption are filtered out before joining, giving for example "+ Cheese  + Olives x2".
QString ZplLabelGenerator::formatHalfAddedLine(const OrderProduct &product)
{
    QStringList parts;
    for (const OrderProductOptionValue &value : product.orderProductOptionValues) {
        parts.append(formatAddedOption(value));
    }
    for (const OrderAttribute &attr : product.orderAttributes) {
        for (const OrderProductOptionValue &value : attr.orderProductOptionValues) {
            parts.append(formatAddedOption(value));
        }
    }
    return joinedNonEmpty(parts).join(QStringLiteral("  "));
}

// Puts the attribute name before the options. The half-and-half label calls formatHalfAddedLine
// directly instead, since it shows the attribute once in its title.
QString ZplLabelGenerator::formatAddedLine(const OrderProduct &product)
{
    return joinedNonEmpty(
        { product.attributeName.value_or(QString()).trimmed(), formatHalfAddedLine(product) })
        .join(QStringLiteral("  "));
}

// The counterpart of formatAddedOption: a value with quantity zero or less is a removal. Values
// without a name are skipped, and a name found twice is listed twice.
QStringList ZplLabelGenerator::formatRemovedNames(const OrderProduct &product)
{
    QStringList names;
    const auto collect = [&names](const QList<OrderProductOptionValue> &values) {
        for (const OrderProductOptionValue &value : values) {
            const QString name = value.name.value_or(QString()).trimmed();
            if (value.quantity <= 0 && !name.isEmpty()) {
                names.append(name);
            }
        }
    };
    collect(product.orderProductOptionValues);
    for (const OrderAttribute &attr : product.orderAttributes) {
        collect(attr.orderProductOptionValues);
    }
    return names;
}

QString ZplLabelGenerator::formatAllergens(const OrderProduct &product)
{
    return allergensOf({ &product });
}

QString ZplLabelGenerator::formatAllergensUnion(
    const OrderProduct &primary, const OrderProduct &secondary)
{
    return allergensOf({ &primary, &secondary });
}

QString ZplLabelGenerator::orderTypeTag(const Order &order)
{
    return escpos::orderTypeCaption(order);
}

// Adds the last four digits of the customer's phone for orders handed over in person: digits
// 123456 give the tag followed by " · …3456", which escapeZpl prints as " - ...3456".
QString ZplLabelGenerator::typeTagWithHandoffPhone(const Order &order)
{
    const QString tag = orderTypeTag(order);
    const std::optional<OrderType> type = knownValue(order.orderType);
    // An empty type differs from both values, so an order whose type is not known gets the plain
    // tag.
    if (!order.customer || (type != OrderType::collection && type != OrderType::takeAway)) {
        return tag;
    }
    QString digits;
    for (const QChar c : firstPhone(*order.customer)) {
        if (c.isDigit()) {
            digits += c;
        }
    }
    // With fewer than four digits, or no phone at all, there is nothing useful to match on.
    if (digits.size() < 4) {
        return tag;
    }
    return tag + QStringLiteral(" \u00B7 \u2026") + digits.right(4);
}

// The C locale keeps the times in the same form whatever the terminal's language. An order placed
// at 17:05 UTC and due at 17:40 reads "Placed 18:05 · Due 18:40" in a zone one hour ahead; without
// a due time the second half is left out.
QString ZplLabelGenerator::formatTimestampLine(const Order &order, const QTimeZone &zone)
{
    const QLocale c = QLocale::c();
    QString line = QStringLiteral("Placed ")
        + c.toString(order.createdAt.toTimeZone(zone), QStringLiteral("HH:mm"));
    if (order.dueTime) {
        line += QStringLiteral(" \u00B7 Due ")
            + c.toString(order.dueTime->toTimeZone(zone), QStringLiteral("HH:mm"));
    }
    return line;
}

// Gives at most three lines: the two street lines, then city and postcode together. Missing parts
// take no line, so the caller can stack the result without gaps.
QStringList ZplLabelGenerator::formatAddressLines(const Order &order)
{
    if (!order.address) {
        return {};
    }
    const Address &a = *order.address;
    QStringList lines;
    for (const std::optional<QString> &part : { a.line1, a.line2 }) {
        if (part && !part->isEmpty()) {
            lines.append(part->trimmed());
        }
    }
    const QString place = joinedNonEmpty(
        { a.city.value_or(QString()).trimmed(), a.postCode.value_or(QString()).trimmed() })
                              .join(QStringLiteral("  "));
    if (!place.isEmpty()) {
        lines.append(place);
    }
    return lines;
}

// An empty result means no badge is drawn. The Zpl method of the same name compares the result
// with "UNPAID", so that word must match in both places.
QString ZplLabelGenerator::paymentBadge(const Order &order)
{
    const std::optional<PaymentStatus> status = knownValue(order.paymentStatus);
    if (!status) {
        return QString();
    }
    switch (*status) {
    case PaymentStatus::paid:
        return QStringLiteral("PAID");
    case PaymentStatus::unpaid:
        return QStringLiteral("UNPAID");
    case PaymentStatus::refunded:
        return QStringLiteral("REFUNDED");
    case PaymentStatus::partiallyRefunded:
        return QStringLiteral("PART REFUND");
    }
    return QString();
}

QString ZplLabelGenerator::formatTotal(const QString &currencySymbol, const Order &order)
{
    return money::format(currencySymbol, money::fromDecimal(order.total));
}

// The allergen line is printed even when the product lists none, while added and removed options
// appear only if present. Its block of 748 leaves 30 dots on both sides of the 808-dot label.
QString ZplLabelGenerator::buildItemLabel(
    const CartItem &item, int index, int total, const Order &order, const OrderProduct &p)
{
    Zpl z;
    z.header();
    z.productName(resolveItemName(item, p));
    z.itemIndex(index, total);
    const QString added = formatAddedLine(p);
    if (!added.isEmpty()) {
        z.fieldBlock(28, 28, 2, added, 30, 130);
    }
    const QString removed = removedLine(p);
    if (!removed.isEmpty()) {
        z.fieldBlock(30, 30, 2, removed, 30, 200, true);
    }
    z.fieldBlock(
        30, 30, 2, QStringLiteral("Allergens: ") + formatAllergens(p), 30, 240, false, false, 748);
    z.footer(order);
    z.rotatedOrderRef(order);
    z.reservedArea();
    z.end();
    return z.text();
}

QString ZplLabelGenerator::buildHalfHalfLabel(int index, int total, const Order &order,
    const OrderProduct &primary, const OrderProduct &secondary)
{
    // The size or similar attribute is shown once for both halves; the secondary's is used only
    // when the primary has none.
    QString attribute = primary.attributeName.value_or(QString());
    if (attribute.isEmpty()) {
        attribute = secondary.attributeName.value_or(QString());
    }
    // The half sign and the dash become ASCII when escaped, so a title prints like "1/2 Ham / 1/2
    // Veg - Large".
    QString title = QStringLiteral("\u00BD ") + productName(primary) + QStringLiteral(" / \u00BD ")
        + productName(secondary);
    if (!attribute.isEmpty()) {
        title += QStringLiteral(" \u2014 ") + attribute;
    }
    Zpl z;
    z.header();
    z.productName(title);
    z.itemIndex(index, total);
    // The halves stand side by side: columns of 360 dots from x 30 and x 420, ending at 390 and
    // 780. Widening one would run it into its neighbour or the margin.
    for (const auto &[half, x] : { std::pair { &primary, 30 }, std::pair { &secondary, 420 } }) {
        z.fieldBlock(
            28, 28, 1, QStringLiteral("\u00BD ") + productName(*half), x, 110, false, false, 360);
        const QString added = formatHalfAddedLine(*half);
        if (!added.isEmpty()) {
            // Four lines of 26 from y 145 end at 249, above the removed line at 265, which ends at
            // 291, above the allergens at 295.
            z.fieldBlock(26, 26, 4, added, x, 145, false, false, 360);
        }
        const QString removed = removedLine(*half);
        if (!removed.isEmpty()) {
            z.fieldBlock(26, 26, 1, removed, x, 265, true, false, 360);
        }
    }
    z.fieldBlock(26, 26, 1,
        QStringLiteral("Allergens: ") + formatAllergensUnion(primary, secondary), 30, 295, false,
        false, 748);
    z.footer(order);
    z.rotatedOrderRef(order);
    z.reservedArea();
    z.end();
    return z.text();
}

QString ZplLabelGenerator::buildDeliveryHeaderLabel(
    const QString &currencySymbol, const Order &order)
{
    Zpl z;
    z.header();
    z.productName(QStringLiteral("DELIVERY  #") + QString::number(order.orderId));
    // y is where the next line goes. With a name and a phone the phone is at 170 and the address
    // starts at 202; with neither, the address starts at 130.
    int y = 130;
    if (order.customer) {
        const QString name = order.customer->fullName();
        // The name "Unknown" is left out like an empty one, and the phone or address then moves up
        // into its place.
        if (!name.isEmpty() && name != QLatin1String("Unknown")) {
            z.fieldBlock(30, 30, 1, name, 30, 130);
            y = 170;
        }
        const QString phone = firstPhone(*order.customer);
        if (!phone.isEmpty()) {
            z.fieldBlock(24, 24, 1, phone, 30, y);
            y += 32;
        }
    }
    for (const QString &line : formatAddressLines(order)) {
        // A line may start at 320 at the lowest, so at height 26 it ends by 346, clear of the
        // total at 350.
        if (y > 320) {
            break;
        }
        z.fieldBlock(26, 26, 1, line, 30, y);
        y += 34;
    }
    z.fieldBlock(
        30, 30, 1, QStringLiteral("Total: ") + formatTotal(currencySymbol, order), 30, 350, true);
    z.paymentBadge(order);
    z.rotatedOrderRef(order);
    z.reservedArea();
    z.end();
    return z.text();
}

// Needs no order, so a printer can be tried at any time. The time follows the `zone` argument, not
// the zone given to setTimeZone.
QString ZplLabelGenerator::buildTestLabel(const QDateTime &now, const QTimeZone &zone)
{
    Zpl z;
    z.header();
    z.productName(QStringLiteral("Test Label"));
    z.fieldBlock(26, 26, 1, QStringLiteral("Orvanta POS \u2014 Zebra ZD230D"), 30, 140);
    z.fieldBlock(26, 26, 1, QStringLiteral("Allergens: Gluten, Dairy, Egg"), 30, 180, true);
    z.fieldBlock(24, 24, 1,
        QLocale::c().toString(now.toTimeZone(zone), QStringLiteral("dd-MMM HH:mm")), 30, 350);
    z.reservedArea();
    z.end();
    return z.text();
}

// Works in two passes, because each sticker shows "k/n" and n must be known before the first is
// built. `include` is asked in both passes, so it must answer the same each time; it must also
// hold a function, as calling an empty std::function throws.
QStringList ZplLabelGenerator::buildLabelSequence(
    const QString &currencySymbol, const Order &order, const Include &include)
{
    const QList<CartItem> items = order.cartItems.value_or(QList<CartItem>());
    if (items.isEmpty()) {
        return {};
    }
    qint64 total = 0;
    for (const CartItem &item : items) {
        // One sticker covers both halves, so either half being included is enough and the
        // primary's quantity alone counts. The `continue` keeps the halves from being counted
        // again as separate products.
        if (const std::optional<HalfHalfPair> pair = detectHalfHalf(item)) {
            if (include(*pair->primary) || include(*pair->secondary)) {
                total += pair->primary->quantity;
            }
            continue;
        }
        for (const OrderProduct &product : item.orderProducts) {
            if (include(product)) {
                total += product.quantity;
            }
        }
    }
    // When no product is included there is no delivery header either, so a printer with nothing to
    // label stays idle.
    if (total <= 0) {
        return {};
    }
    QStringList labels;
    // The header comes first and is outside the numbering: a delivery with three units gives four
    // labels, the header and then 1/3 to 3/3.
    if (knownValue(order.orderType) == OrderType::delivery) {
        labels.append(buildDeliveryHeaderLabel(currencySymbol, order));
    }
    int k = 1;
    const int n = static_cast<int>(total);
    // Must select and repeat exactly as the counting pass did, or the last index would not equal
    // n. A product of quantity 2 followed by one half-and-half item gives 1/3, 2/3 and 3/3.
    for (const CartItem &item : items) {
        if (const std::optional<HalfHalfPair> pair = detectHalfHalf(item)) {
            if (include(*pair->primary) || include(*pair->secondary)) {
                for (qint64 u = 0; u < pair->primary->quantity; ++u) {
                    labels.append(
                        buildHalfHalfLabel(k++, n, order, *pair->primary, *pair->secondary));
                }
            }
            continue;
        }
        for (const OrderProduct &product : item.orderProducts) {
            if (!include(product)) {
                continue;
            }
            for (qint64 u = 0; u < product.quantity; ++u) {
                labels.append(buildItemLabel(item, k++, n, order, product));
            }
        }
    }
    return labels;
}

} // namespace labels
