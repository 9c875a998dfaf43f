/*
 * Turns server records into the short texts the customer panel shows, and judges whether a search
 * term is long enough to send. The functions keep no state and depend only on their arguments,
 * apart from dates, which follow the terminal's time zone. Optional texts pass through nonBlank
 * first, so a field holding only spaces counts as missing before parts are joined or a fallback is
 * chosen. Amounts are formatted by PosOrderMapper::money.
 */
#include "shared/components/customer/model/pos_customer_mapper.h"

#include "server/dto/address.h"
#include "server/dto/customer.h"
#include "server/dto/enums/order_status.h"
#include "server/dto/order.h"
#include "shared/components/order_panel/model/pos_order_mapper.h"
#include "utils/utils.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

const QString kListSeparator = QStringLiteral(", ");

// The text when it is present and not blank, as stored (untrimmed).
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    // Trimming serves the test only; a value that passes keeps its outer spaces.
    return text && !text->trimmed().isEmpty() ? text : std::nullopt;
}

// Narrower than QChar::isLetter, which also accepts accented and non-Latin letters.
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// An amount the server sent as text; missing or unreadable counts as 0.
QString customerMoneyText(const std::optional<QString> &amount, const QString &symbol)
{
    bool ok = false;
    const double value = amount ? amount->trimmed().toDouble(&ok) : 0;
    return PosOrderMapper::money(symbol, ok && std::isfinite(value) ? value : 0);
}

// The locale is fixed so that month names stay English whatever the terminal's language. The day
// is the local one: 23:30 UTC on 6 March reads 7 March one hour further east.
QString localDate(const QDateTime &at, const QString &pattern)
{
    return QLocale(QLocale::English, QLocale::UnitedKingdom).toString(at.toLocalTime(), pattern);
}

// The order panel's label, but an eat-in order (the default) carries none and a takeaway one
// reads "Take away" in the customer's history.
QString typeLabel(const std::optional<EnumValue<OrderType>> &type)
{
    // A type that is missing or has no known value is treated as eat-in and so gets no label.
    const OrderType known = knownValue(type).value_or(OrderType::eatIn);
    if (known == OrderType::eatIn) {
        return QString();
    }
    if (known == OrderType::takeAway) {
        return QStringLiteral("Take away");
    }
    return PosOrderMapper::orderTypeLabel(known);
}

} // namespace

bool posCustomerSearchTermTooShort(const QString &searchText)
{
    const QString term = searchText.trimmed();
    if (term.isEmpty()) {
        return true;
    }
    // One letter is enough, so "Jo" or "N1" may be sent however few digits it has.
    if (std::any_of(term.cbegin(), term.cend(), isAsciiLetter)) {
        return false;
    }
    // Spaces and signs don't count: "+44 77 0" has five digits and is too short, "+44 77 00" has
    // six and may be sent.
    return std::count_if(term.cbegin(), term.cend(), isAsciiDigit) < 6;
}

QString posCustomerResultsTitle(int count)
{
    // The count itself is shown, not a cap: 63 gives "63+ matches".
    if (count >= 50) {
        return QStringLiteral("%1+ matches \u00b7 keep typing to narrow").arg(count);
    }
    return QStringLiteral("%1 %2").arg(count).arg(
        count == 1 ? QStringLiteral("match") : QStringLiteral("matches"));
}

PosCustomerMatch posCustomerMatch(const Customer &customer)
{
    // The first non-blank number wins, in the order mobile, home, other.
    std::optional<QString> phone = nonBlank(customer.mobile);
    if (!phone) {
        phone = nonBlank(customer.home);
    }
    if (!phone) {
        phone = nonBlank(customer.other);
    }
    std::optional<QString> addressPart;
    if (customer.addresses && !customer.addresses->isEmpty()) {
        const Address &first = customer.addresses->first();
        addressPart = utils::joinNonEmpty(
            { nonBlank(first.line1), nonBlank(first.postCode) }, kListSeparator);
    }
    return PosCustomerMatch { customer.fullName(),
        utils::joinNonEmpty({ phone, addressPart }, QStringLiteral(" \u00b7 ")) };
}

QString posCustomerSearchSummary(const Customer &customer)
{
    return QStringLiteral("Showing ") + customer.fullName();
}

PosCustomerStats posCustomerStats(const Customer &customer, const QString &currencySymbol)
{
    PosCustomerStats stats;
    // A lifetime count of 0 still wins over orders; orders is used only when the lifetime count is
    // absent.
    stats.orders
        = QString::number(customer.lifetimeOrdersCount.value_or(customer.orders.value_or(0)));
    stats.lifetime = customerMoneyText(customer.lifetimeOrdersValue, currencySymbol);
    stats.average = customerMoneyText(customer.lifetimeOrdersAverage, currencySymbol);
    // Blank points stay absent, whereas missing amounts above show as zero money.
    if (customer.loyaltyPoints && !customer.loyaltyPoints->trimmed().isEmpty()) {
        stats.loyaltyPoints = customer.loyaltyPoints->trimmed();
    }
    return stats;
}

std::optional<QString> posCustomerLastOrderTag(const Customer &customer)
{
    if (!customer.lastOrder) {
        return std::nullopt;
    }
    return localDate(customer.lastOrder->createdAt, QStringLiteral("d MMM"));
}

PosCustomerHistoryRow posCustomerHistoryRow(const Order &order, const QString &currencySymbol)
{
    PosCustomerHistoryRow row;
    row.date = localDate(order.createdAt, QStringLiteral("d MMM yyyy"));
    std::optional<QString> table;
    if (order.table) {
        // Area and table names are joined without a space: area "A" and table "12" give "A12", or
        // "Take away A12" on a takeaway order.
        table = (order.table->tableArea ? order.table->tableArea->name : QString())
            + order.table->name;
    }
    row.type = utils::joinNonEmpty({ typeLabel(order.orderType), table }, QStringLiteral(" "));
    if (order.currentStatus) {
        // The server's own status name is preferred, with the status code as fallback; without a
        // current status the text stays empty.
        row.status = order.currentStatus->statusName.value_or(
            EnumCodec<OrderStatus>::toCode(order.currentStatus->status));
    }
    row.total = PosOrderMapper::money(currencySymbol, order.total);
    return row;
}

QString posCustomerAddressLine(const Address &address)
{
    return utils::joinNonEmpty({ nonBlank(address.line1), nonBlank(address.line2),
                                   nonBlank(address.city), nonBlank(address.postCode) },
        kListSeparator);
}

QString posCustomerZoneText(const ZipDeliveryCharge &zone, const QString &currencySymbol)
{
    const QString name = zone.name.value_or(QString()).trimmed();
    QString text;
    // Avoids doubling the word: "B" gives "Delivery zone B", "Zone B" gives "Delivery Zone B".
    if (name.isEmpty()) {
        text = QStringLiteral("Delivery available");
    } else if (name.toLower().startsWith(QLatin1String("zone"))) {
        text = QStringLiteral("Delivery ") + name;
    } else {
        text = QStringLiteral("Delivery zone ") + name;
    }
    // Tests presence, not amount, so a charge of 0 is still written out.
    if (zone.charge) {
        text += QStringLiteral(" \u00b7 ") + PosOrderMapper::money(currencySymbol, *zone.charge)
            + QStringLiteral(" delivery charge");
    }
    return text;
}
