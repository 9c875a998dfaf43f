/*
 * Translates payment statuses between the enum, the server's codes, the bare names and the
 * "PaymentStatus.<name>" text, by indexing one small constant table or scanning it.
 */
#include "server/dto/enums/payment_status.h"

#include "server/dto/enums/enum_entries.h"

namespace {

// Kept in declaration order because the enum value is the row index: partiallyRefunded is 3 and
// reads "partially_refunded" from row 3.
constexpr EnumEntry<PaymentStatus> kPaymentStatusEntries[] = {
    { PaymentStatus::unpaid, "unpaid", "unpaid" },
    { PaymentStatus::paid, "paid", "paid" },
    { PaymentStatus::refunded, "refunded", "refunded" },
    { PaymentStatus::partiallyRefunded, "partiallyRefunded", "partially_refunded" },
};
static_assert(std::size(kPaymentStatusEntries) == allPaymentStatuses.size());

} // namespace

QString paymentStatusCode(PaymentStatus status)
{
    return QLatin1StringView(enum_entries::entryOf<PaymentStatus>(kPaymentStatusEntries, status).code);
}

// Absent and unknown codes both come back as none, so a caller that must tell them apart has to
// look at the code itself.
std::optional<PaymentStatus> paymentStatusFromCode(const std::optional<QString> &code)
{
    if (!code) {
        return std::nullopt;
    }
    return enum_entries::byCode<PaymentStatus>(kPaymentStatusEntries, *code);
}

QString paymentStatusName(PaymentStatus status)
{
    return QLatin1StringView(enum_entries::entryOf<PaymentStatus>(kPaymentStatusEntries, status).name);
}

std::optional<PaymentStatus> paymentStatusFromName(QStringView name)
{
    return enum_entries::byName<PaymentStatus>(kPaymentStatusEntries, name);
}

QString paymentStatusText(PaymentStatus status)
{
    return enum_entries::textOf<PaymentStatus>("PaymentStatus", kPaymentStatusEntries, status);
}
