#pragma once

#include "pages/discounts/discount_services.h"
#include "pages/discounts/with_cart_status.h"
#include "server/dto/discount_template.h"
#include "server/dto/order.h"
#include "shared/components/order_panel/model/pos_order_view_models.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// The texts the discounts sheet shows, from the order and the store's templates.
namespace discount_texts {

inline const QString kPercentageOff = QStringLiteral("percentage_off");
inline const QString kPriceOff = QStringLiteral("price_off");

// "" for none, "10" for 10.0, "2.5", "12.125": the shortest decimal that reads back the same.
QString valueText(const std::optional<double> &value);
// "10% off", "£2.50 off", or "Discount" for any other pricing type.
QString pricingLabel(
    const QString &pricingType, const std::optional<double> &value, const QString &symbol);
// "Order #1234 · £23.50"; none for an order without a number.
std::optional<QString> subtitle(const Order &order, const QString &symbol);
// The templates the sheet offers (percentage and price off), in their stored order.
QList<PosDiscountTile> tiles(const QList<DiscountTemplate> &templates, const QString &symbol);
// The coupon message for a code the server took without applying it.
QString couponNotApplied(const QString &code);
// The first discount carrying a coupon.
const Discount *couponDiscount(const Order &order);

} // namespace discount_texts

// The discounts of one order or cart: quick discounts from the store's templates, a coupon and a
// manual discount. Every change is made on the server; the order the server answers becomes the
// current order, and the sheet returns it when staff are done. One change runs at a time.
class DiscountsSheetState : public QObject
{
    Q_OBJECT
public:
    // Shows the manual discount dialog for the order: the order it applied, or none.
    using ManualEntry = std::function<QCoro::Task<std::optional<Order>>(Order)>;

    DiscountsSheetState(DiscountServices services, Order order, QObject *parent = nullptr);

    const Order &currentOrder() const { return m_order; }
    // Whether the server's answer (or copy) has replaced the order the sheet opened with.
    bool orderReplaced() const { return m_replaced; }
    const DiscountServices &services() const { return m_services; }
    bool busy() const { return m_busy; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const QString &couponText() const { return m_coupon; }
    QString symbol() const;

    std::optional<QString> subtitle() const;
    QList<PosAppliedDiscount> appliedLines();
    QList<PosDiscountTile> tiles() const;

    // Reads the store's templates when none are known (the view shows a spinner meanwhile).
    QCoro::Task<void> loadTemplates();
    void setCouponText(const QString &text);
    QCoro::Task<void> applyTemplate(QString templateId);
    QCoro::Task<void> applyCoupon();
    QCoro::Task<void> removeCoupon();
    QCoro::Task<void> removeManualDiscount();
    // After a manager's approval, the manual discount dialog over the sheet.
    QCoro::Task<void> openManualEntry(ManualEntry entry);
    // Takes a copy of the order the server holds (a failed manual discount's put-back answer).
    void adoptServerCopy(const Order &order);

signals:
    void changed();
    // The text of an error toast.
    void errorToast(const QString &text);

private:
    // What a failed change does beyond taking the server's copy: a toast, or the coupon's text.
    enum class FailureShown { toast, couponError };

    struct Outcome
    {
        std::optional<Order> answer; // none after a failure
        bool readAfterSilence = false; // no answer came, and the order was read again
    };
    // Runs one change inside the cart-status wrapper; the answer (or the server's copy after a
    // failure) becomes the current order.
    QCoro::Task<Outcome> runChange(discount_changes::Change change, FailureShown shown);
    void setBusy(bool busy);
    void replaceOrder(Order order);

    DiscountServices m_services;
    Order m_order;
    QString m_coupon;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_loading = false;
    bool m_replaced = false;
};
