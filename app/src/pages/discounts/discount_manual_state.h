#pragma once

#include "pages/discounts/discount_services.h"
#include "server/dto/enums/discount_type.h"
#include "server/dto/order.h"
#include "server/dto/requests/manual_discount_request.h"
#include "utils/money.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// A manager's own discount as it is typed: an amount off or a percentage off the order total, in
// hundredths (1050 is 10.50 in the currency, or 10.50 %), with an optional reason.
class DiscountManualState : public QObject
{
    Q_OBJECT
public:
    static constexpr MinorUnits kAmountLimit = 999999; // 9999.99 in the currency
    static constexpr MinorUnits kPercentLimit = 10000; // 100.00 %

    DiscountManualState(DiscountServices services, Order order, QObject *parent = nullptr);

    MinorUnits value() const { return m_value; }
    DiscountType kind() const { return m_kind; }
    bool isPercent() const { return m_kind == DiscountType::percent; }
    bool busy() const { return m_busy; }
    const QString &reason() const { return m_reason; }
    bool canApply() const { return m_value > 0; }
    static MinorUnits limitOf(DiscountType kind);
    // The most this discount may be: the kind's limit, and for an amount no more than the
    // order's total (a key that would go above it gives the total).
    MinorUnits limit() const;
    // "£12.50" for an amount, "12.50%" for a percentage.
    QString amountText() const;

    void onDigit(const QString &key);
    void onBackspace();
    // A value above the new kind's limit (for an amount, the order's total) starts again from 0.
    void setKind(DiscountType kind);
    void setReason(const QString &reason);

    // {"discount": {"description" (when the reason is not empty, as typed), "pricing_type",
    // "pricing_value" with two decimals}}.
    ManualDiscountRequest request() const;

    // Sends the discount (through cart for a placed order). The order the server answered, or
    // none when the attempt failed: the value and the reason stay, the failure is told through
    // failed(). A change whose answer never came gives the order read again.
    QCoro::Task<std::optional<Order>> apply();

signals:
    void changed();
    // The text of an error toast.
    void failed(const QString &text);
    // The server's copy of the order after an attempt that failed (its status put back).
    void serverCopy(const Order &order);

private:
    void setBusy(bool busy);

    DiscountServices m_services;
    Order m_order;
    MinorUnits m_value = 0;
    DiscountType m_kind = DiscountType::amount;
    bool m_busy = false;
    QString m_reason;
};
