#include "server/dto/enums/payment_status.h"

#include "server/dto/enums/enum_entries.h"

namespace {

constexpr EnumEntry<PaymentStatus> kEntries[] = {
    { PaymentStatus::unpaid, "unpaid", "unpaid" },
    { PaymentStatus::paid, "paid", "paid" },
    { PaymentStatus::refunded, "refunded", "refunded" },
    { PaymentStatus::partiallyRefunded, "partiallyRefunded", "partially_refunded" },
};
static_assert(std::size(kEntries) == allPaymentStatuses.size());

} // namespace

QString paymentStatusCode(PaymentStatus status)
{
    return QLatin1StringView(enum_entries::entryOf<PaymentStatus>(kEntries, status).code);
}

std::optional<PaymentStatus> paymentStatusFromCode(const std::optional<QString> &code)
{
    if (!code) {
        return std::nullopt;
    }
    return enum_entries::byCode<PaymentStatus>(kEntries, *code);
}

QString paymentStatusName(PaymentStatus status)
{
    return QLatin1StringView(enum_entries::entryOf<PaymentStatus>(kEntries, status).name);
}

std::optional<PaymentStatus> paymentStatusFromName(QStringView name)
{
    return enum_entries::byName<PaymentStatus>(kEntries, name);
}

QString paymentStatusText(PaymentStatus status)
{
    return enum_entries::textOf<PaymentStatus>("PaymentStatus", kEntries, status);
}
