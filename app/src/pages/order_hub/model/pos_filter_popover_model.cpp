/*
 * Tests orders against filter criteria and builds what the filter popover shows. matches() treats
 * types, sources and payment statuses as separate groups that must all pass. The toggles leave the
 * criteria they are given alone and return a changed copy, so a caller has to keep the result.
 * model() writes enum names and source codes into the chips as keys, and the toggle...Key()
 * functions turn such a key back into the right toggle. Its match count comes from
 * countMatching(), so the number follows the same rules as matches().
 */
#include "pages/order_hub/model/pos_filter_popover_model.h"

namespace {

// Works on its own copy, so the caller's set stays as it was. A failed remove() means the value
// was absent: {a} toggled with b gives {a, b}, toggled with a gives {}.
template<class T> OrderedSet<T> toggled(OrderedSet<T> set, const T &value)
{
    if (!set.remove(value)) {
        set.insert(value);
    }
    return set;
}

} // namespace

QString PosFilterPopoverModel::applyLabel() const
{
    // No count is not the same as a count of zero: none gives "Show orders", 0 gives "Show 0
    // orders".
    if (!matchCount) {
        return QStringLiteral("Show orders");
    }
    return QStringLiteral("Show %1 order%2")
        .arg(*matchCount)
        .arg(*matchCount == 1 ? QString() : QStringLiteral("s"));
}

bool PosTrackDialogMapper::matches(const Order &order, const OrderFilterCriteria &c)
{
    // An empty set puts no limit on its group. Once a set has entries, an order without a known
    // type fails.
    if (!c.orderTypes.isEmpty()) {
        const std::optional<OrderType> type = knownValue(order.orderType);
        if (!type || !c.orderTypes.contains(*type)) {
            return false;
        }
    }
    // Sources and platforms form one group, and either is enough. With source "a" and the platform
    // filter both on, an order from source "b" still passes if it has a remoteSystemId; the
    // platform codes themselves are not compared.
    if (!c.orderSourceCodes.isEmpty() || !c.webOrderSourceCodes.isEmpty()) {
        const bool bySource
            = order.orderSource && c.orderSourceCodes.contains(order.orderSource->code);
        const bool byPlatform
            = !c.webOrderSourceCodes.isEmpty() && order.remoteSystemId.has_value();
        if (!bySource && !byPlatform) {
            return false;
        }
    }
    if (!c.paymentStatuses.isEmpty()) {
        const std::optional<PaymentStatus> status = knownValue(order.paymentStatus);
        if (!status || !c.paymentStatuses.contains(*status)) {
            return false;
        }
    }
    return true;
}

int PosTrackDialogMapper::countMatching(const QList<Order> &orders, const OrderFilterCriteria &c)
{
    return int(std::count_if(
        orders.begin(), orders.end(), [&c](const Order &o) { return matches(o, c); }));
}

namespace order_filter_panel {

// Looks for a fragment anywhere in the lower-cased name, so letter case and extra words make no
// difference.
bool isDeliveryPlatform(const OrderSource &source)
{
    const QString name = source.name.toLower();
    return name.contains(QStringLiteral("deliverect")) || name.contains(QStringLiteral("hubrise"));
}

OrderFilterCriteria toggleOrderType(const OrderFilterCriteria &c, OrderType type)
{
    return c.copyWith(OrderFilterCriteria::Changes().withOrderTypes(toggled(c.orderTypes, type)));
}

OrderFilterCriteria toggleOrderSource(const OrderFilterCriteria &c, const QString &code)
{
    return c.copyWith(
        OrderFilterCriteria::Changes().withOrderSourceCodes(toggled(c.orderSourceCodes, code)));
}

OrderFilterCriteria toggleDeliveryPlatforms(const OrderFilterCriteria &c)
{
    OrderedSet<QString> platforms;
    // An on/off switch: whatever codes are set, the next toggle clears them all.
    if (c.webOrderSourceCodes.isEmpty()) {
        platforms.insert(kPlatformCode);
    }
    return c.copyWith(OrderFilterCriteria::Changes().withWebOrderSourceCodes(platforms));
}

OrderFilterCriteria togglePaymentStatus(const OrderFilterCriteria &c, PaymentStatus status)
{
    return c.copyWith(
        OrderFilterCriteria::Changes().withPaymentStatuses(toggled(c.paymentStatuses, status)));
}

OrderFilterCriteria toggleTypeKey(const OrderFilterCriteria &c, const QString &key)
{
    const std::optional<OrderType> type = EnumCodec<OrderType>::fromName(key);
    return type ? toggleOrderType(c, *type) : c;
}

OrderFilterCriteria toggleSourceKey(const OrderFilterCriteria &c, const QString &key)
{
    // Any other key is taken as a source code as it stands.
    return key == kDeliveryPlatformsKey ? toggleDeliveryPlatforms(c) : toggleOrderSource(c, key);
}

OrderFilterCriteria togglePaymentKey(const OrderFilterCriteria &c, const QString &key)
{
    const std::optional<PaymentStatus> status = EnumCodec<PaymentStatus>::fromName(key);
    return status ? togglePaymentStatus(c, *status) : c;
}

PosFilterPopoverModel model(const OrderFilterCriteria &c,
    const std::optional<QList<OrderSource>> &sources, bool sourcesLoading,
    const std::optional<QList<Order>> &tabOrders)
{
    PosFilterPopoverModel m;
    m.sourcesLoading = sourcesLoading;
    // The array order is the order of the chips.
    const std::pair<OrderType, const char *> types[] = { { OrderType::delivery, "Delivery" },
        { OrderType::collection, "Collection" }, { OrderType::takeAway, "Take away" },
        { OrderType::tableOrder, "Table" }, { OrderType::eatIn, "Eat in" } };
    for (const auto &[type, label] : types) {
        m.typeChips.append({ EnumCodec<OrderType>::name(type), QString::fromLatin1(label),
            c.orderTypes.contains(type), std::nullopt });
    }
    bool anyPlatform = false;
    for (const OrderSource &s : sources.value_or(QList<OrderSource>())) {
        if (isDeliveryPlatform(s)) {
            anyPlatform = true;
            continue;
        }
        m.sourceChips.append({ s.code, s.name, c.orderSourceCodes.contains(s.code), s.color });
    }
    // Added after the loop, so one chip stands last for however many platforms were found.
    if (anyPlatform) {
        m.sourceChips.append({ kDeliveryPlatformsKey, QStringLiteral("Delivery platforms"),
            !c.webOrderSourceCodes.isEmpty(), std::nullopt });
    }
    const std::pair<PaymentStatus, const char *> payments[] = { { PaymentStatus::paid, "Paid" },
        { PaymentStatus::unpaid, "Unpaid" }, { PaymentStatus::refunded, "Refunded" },
        { PaymentStatus::partiallyRefunded, "Partially refunded" } };
    for (const auto &[status, label] : payments) {
        m.paymentChips.append({ EnumCodec<PaymentStatus>::name(status), QString::fromLatin1(label),
            c.paymentStatuses.contains(status), std::nullopt });
    }
    if (tabOrders) {
        m.matchCount = PosTrackDialogMapper::countMatching(*tabOrders, c);
    }
    m.hasActiveFilters = c.hasActiveFilters();
    return m;
}

} // namespace order_filter_panel
