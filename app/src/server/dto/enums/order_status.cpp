/*
 * Translates order statuses between the enum, the server's codes, the bare names and the
 * "OrderStatus.<name>" text, all from one constant table. Decoding looks the code up in a hash
 * built from that table on first use, while encoding and naming index the table directly. A code
 * that cannot be decoded gives none, and is logged and sent to crash reporting once per distinct
 * code, tracked in a set that lasts as long as the process.
 */
#include "server/dto/enums/order_status.h"

#include "platform/crash_report.h"
#include "server/dto/enums/enum_entries.h"
#include "utils/log_categories.h"

namespace {

// Rows must stand in the enum's declaration order, because entryOf uses the value as an index:
// inKitchen is 4, so row 4 must hold "inkitchen". The assertion below compares counts, so it does
// not notice two swapped rows.
constexpr EnumEntry<OrderStatus> kOrderStatusEntries[] = {
    { OrderStatus::pending, "pending", "pending" },
    { OrderStatus::unconfirmed, "unconfirmed", "unconfirmed" },
    { OrderStatus::unconfirmedUnpaid, "unconfirmedUnpaid", "unconfirmed_unpaid" },
    { OrderStatus::sent, "sent", "sent" },
    { OrderStatus::inKitchen, "inKitchen", "inkitchen" },
    { OrderStatus::readyToCollect, "readyToCollect", "readytocollect" },
    { OrderStatus::readyToServe, "readyToServe", "readytoserve" },
    { OrderStatus::onTheWay, "onTheWay", "ontheway" },
    { OrderStatus::assigned, "assigned", "assigned" },
    { OrderStatus::arrived, "arrived", "arrived" },
    { OrderStatus::delivered, "delivered", "delivered" },
    { OrderStatus::collected, "collected", "collected" },
    { OrderStatus::toPrepare, "toPrepare", "toprepare" },
    { OrderStatus::accepted, "accepted", "accepted" },
    { OrderStatus::cart, "cart", "cart" },
    { OrderStatus::readyToDispatch, "readyToDispatch", "readytodispatch" },
    { OrderStatus::failed, "failed", "failed" },
    { OrderStatus::served, "served", "served" },
    { OrderStatus::voided, "voided", "voided" },
    { OrderStatus::refunded, "refunded", "refunded" },
    { OrderStatus::paid, "paid", "paid" },
};
static_assert(std::size(kOrderStatusEntries) == allOrderStatuses.size());

QSet<QString> &unknownCodes()
{
    static QSet<QString> codes;
    return codes;
}

// The exact text is the key, so spellings that differ in case are reported separately.
void reportUnknown(const QString &code)
{
    QSet<QString> &seen = unknownCodes();
    if (seen.contains(code)) {
        return;
    }
    // Recorded before the report goes out; later records with the same code stop at the check
    // above.
    seen.insert(code);
    const QString message = QStringLiteral("Unknown order_status from API: ") + code;
    qCDebug(lcRecords).noquote() << message;
    platform::CrashReportClient::instance().captureMessage(message, platform::ReportLevel::Warning);
}

} // namespace

namespace order_status {

const QHash<QString, OrderStatus> &orderStatusesByCode()
{
    static const QHash<QString, OrderStatus> table = [] {
        QHash<QString, OrderStatus> out;
        for (const auto &entry : kOrderStatusEntries) {
            out.insert(QLatin1StringView(entry.code), entry.value);
        }
        // An extra key for reading, with no row in the table: "partiallyrefunded" decodes to
        // refunded, which is then encoded as "refunded".
        out.insert(QStringLiteral("partiallyrefunded"), OrderStatus::refunded);
        return out;
    }();
    return table;
}

const QMap<OrderStatus, QString> &orderStatusesByValue()
{
    static const QMap<OrderStatus, QString> table = [] {
        QMap<OrderStatus, QString> out;
        for (const auto &entry : kOrderStatusEntries) {
            out.insert(entry.value, QLatin1StringView(entry.code));
        }
        return out;
    }();
    return table;
}

// Absent and unknown codes both give none, but an absent one returns before the lookup and is not
// reported.
std::optional<OrderStatus> orderStatusFromJson(const std::optional<QString> &code)
{
    if (!code) {
        return std::nullopt;
    }
    const auto &table = orderStatusesByCode();
    const auto found = table.constFind(*code);
    if (found != table.constEnd()) {
        return *found;
    }
    reportUnknown(*code);
    return std::nullopt;
}

std::optional<QString> orderStatusToJson(std::optional<OrderStatus> status)
{
    if (!status) {
        return std::nullopt;
    }
    return QLatin1StringView(enum_entries::entryOf<OrderStatus>(kOrderStatusEntries, *status).code);
}

// Hands out the live set, not a copy, so codes reported later appear through the same reference.
const QSet<QString> &reportedUnknownStatuses()
{
    return unknownCodes();
}

} // namespace order_status

QString orderStatusName(OrderStatus status)
{
    return QLatin1StringView(enum_entries::entryOf<OrderStatus>(kOrderStatusEntries, status).name);
}

std::optional<OrderStatus> orderStatusFromName(QStringView name)
{
    return enum_entries::byName<OrderStatus>(kOrderStatusEntries, name);
}

QString orderStatusText(OrderStatus status)
{
    return enum_entries::textOf<OrderStatus>("OrderStatus", kOrderStatusEntries, status);
}
