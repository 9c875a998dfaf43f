#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// Whether an order is paid ("payment_status"; the same codes are the "payment_status[]" values of
// the order-list query). Declaration order is part of the contract.
enum class PaymentStatus {
    unpaid,
    paid,
    refunded,
    partiallyRefunded,
};

inline constexpr std::array<PaymentStatus, 4> allPaymentStatuses = { PaymentStatus::unpaid,
    PaymentStatus::paid, PaymentStatus::refunded, PaymentStatus::partiallyRefunded };

// "unpaid", "paid", "refunded", "partially_refunded".
QString paymentStatusCode(PaymentStatus status);
// The code compared exactly ("PAID" is no status); anything else, and none, gives none quietly.
std::optional<PaymentStatus> paymentStatusFromCode(const std::optional<QString> &code);

QString paymentStatusName(PaymentStatus status);
std::optional<PaymentStatus> paymentStatusFromName(QStringView name);
// "PaymentStatus.partiallyRefunded".
QString paymentStatusText(PaymentStatus status);
