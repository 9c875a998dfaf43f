#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

class CartItem;
class Order;
class OrderProduct;
class OrderProductOptionValue;

namespace labels {

// The two halves of a half-and-half cart item.
struct HalfHalfPair
{
    const OrderProduct *primary = nullptr;
    const OrderProduct *secondary = nullptr;
};

// Stickers for label printers as ZPL: one per unit of each product (half-and-half items as one
// sticker per unit), a header sticker for delivery orders, and a test sticker. Every label is an
// 808 x 400 dot format, one command group per line; variable text is reduced to printable ASCII.
class ZplLabelGenerator
{
public:
    using Include = std::function<bool(const OrderProduct &)>;

    static QStringList buildLabelSequence(
        const QString &currencySymbol, const Order &order, const Include &include);
    static QString buildItemLabel(
        const CartItem &item, int index, int total, const Order &order, const OrderProduct &p);
    static QString buildHalfHalfLabel(int index, int total, const Order &order,
        const OrderProduct &primary, const OrderProduct &secondary);
    static QString buildDeliveryHeaderLabel(const QString &currencySymbol, const Order &order);
    // `now` is shown in `zone` as "dd-MMM HH:mm".
    static QString buildTestLabel(
        const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());

    static std::optional<HalfHalfPair> detectHalfHalf(const CartItem &item);
    static QString escapeZpl(const QString &text);
    static QString toLabelAscii(const QString &text);
    static QString resolveItemName(const CartItem &item, const OrderProduct &product);
    static QString formatAddedOption(const OrderProductOptionValue &value);
    static QString formatAddedLine(const OrderProduct &product);
    static QString formatHalfAddedLine(const OrderProduct &product);
    static QStringList formatRemovedNames(const OrderProduct &product);
    static QString formatAllergens(const OrderProduct &product);
    static QString formatAllergensUnion(const OrderProduct &primary, const OrderProduct &secondary);
    static QString orderTypeTag(const Order &order);
    static QString typeTagWithHandoffPhone(const Order &order);
    static QString formatTimestampLine(
        const Order &order, const QTimeZone &zone = QTimeZone::systemTimeZone());
    static QStringList formatAddressLines(const Order &order);
    static QString paymentBadge(const Order &order);
    static QString formatTotal(const QString &currencySymbol, const Order &order);

    // Where label times are shown; the system's zone unless replaced (tests show UTC).
    static void setTimeZone(std::optional<QTimeZone> zone);
};

} // namespace labels
