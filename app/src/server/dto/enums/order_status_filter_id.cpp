#include "server/dto/enums/order_status_filter_id.h"

#include "server/dto/enums/enum_entries.h"

namespace {

constexpr EnumEntry<OrderStatusFilterId> kOrderStatusFilterIdEntries[] = {
    { OrderStatusFilterId::scheduled, "scheduled", "scheduled" },
    { OrderStatusFilterId::pending, "pending", "pending" },
    { OrderStatusFilterId::ready, "ready", "ready" },
    { OrderStatusFilterId::completed, "completed", "completed" },
};
static_assert(std::size(kOrderStatusFilterIdEntries) == allOrderStatusFilterIds.size());

} // namespace

namespace order_filter {

const QHash<QString, OrderStatusFilterId> &orderStatusFilterIdsByCode()
{
    static const QHash<QString, OrderStatusFilterId> table = [] {
        QHash<QString, OrderStatusFilterId> out;
        for (const auto &entry : kOrderStatusFilterIdEntries) {
            out.insert(QLatin1StringView(entry.code), entry.value);
        }
        return out;
    }();
    return table;
}

const QMap<OrderStatusFilterId, QString> &orderStatusFilterIdsByValue()
{
    static const QMap<OrderStatusFilterId, QString> table = [] {
        QMap<OrderStatusFilterId, QString> out;
        for (const auto &entry : kOrderStatusFilterIdEntries) {
            out.insert(entry.value, QLatin1StringView(entry.code));
        }
        return out;
    }();
    return table;
}

const QMap<OrderStatus, OrderStatusFilterId> &orderStatusFilterIdsByStatus()
{
    using S = OrderStatus;
    using F = OrderStatusFilterId;
    static const QMap<OrderStatus, OrderStatusFilterId> table = {
        { S::pending, F::scheduled },
        { S::unconfirmed, F::scheduled },
        { S::unconfirmedUnpaid, F::scheduled },
        { S::sent, F::scheduled },
        { S::inKitchen, F::pending },
        { S::readyToCollect, F::ready },
        { S::readyToServe, F::ready },
        { S::onTheWay, F::ready },
        { S::assigned, F::ready },
        { S::arrived, F::ready },
        { S::delivered, F::completed },
        { S::collected, F::completed },
        { S::toPrepare, F::scheduled },
        { S::accepted, F::scheduled },
        { S::cart, F::scheduled },
        { S::readyToDispatch, F::ready },
        { S::failed, F::completed },
        { S::served, F::completed },
        { S::voided, F::completed },
    };
    return table;
}

std::optional<OrderStatusFilterId> orderStatusFilterIdFromJson(const std::optional<QString> &code)
{
    if (!code) {
        return std::nullopt;
    }
    const auto &table = orderStatusFilterIdsByCode();
    const auto found = table.constFind(code->toLower());
    if (found == table.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QString orderStatusFilterIdToJson(OrderStatusFilterId id)
{
    return QLatin1StringView(enum_entries::entryOf<OrderStatusFilterId>(kOrderStatusFilterIdEntries, id).code);
}

OrderStatusFilterId orderStatusFilterIdByStatus(std::optional<OrderStatus> status)
{
    if (!status) {
        return OrderStatusFilterId::scheduled;
    }
    return orderStatusFilterIdsByStatus().value(*status, OrderStatusFilterId::scheduled);
}

} // namespace order_filter

QString orderStatusFilterIdName(OrderStatusFilterId id)
{
    return QLatin1StringView(enum_entries::entryOf<OrderStatusFilterId>(kOrderStatusFilterIdEntries, id).name);
}

std::optional<OrderStatusFilterId> orderStatusFilterIdFromName(QStringView name)
{
    return enum_entries::byName<OrderStatusFilterId>(kOrderStatusFilterIdEntries, name);
}

QString orderStatusFilterIdText(OrderStatusFilterId id)
{
    return enum_entries::textOf<OrderStatusFilterId>("OrderStatusFilterId", kOrderStatusFilterIdEntries, id);
}
