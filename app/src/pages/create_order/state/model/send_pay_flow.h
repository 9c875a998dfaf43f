#pragma once

#include "server/dto/order.h"
#include "shared/payment/payment_dialog.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CacheOrderService;
class CartChain;
class OrderService;

// The product adds of the screen that failed so far (the count only grows) and the name of the
// last one's product.
struct FailedAdds
{
    int count = 0;
    QString lastItem;
};

// What Send and Pay use beyond the cart chain: services looked up on every use, and hooks into
// the screen. Every hook may be left empty; a missing service ends the action as a failure.
struct SendPayDeps
{
    std::function<std::shared_ptr<CacheOrderService>()> orderCache;
    std::function<std::shared_ptr<OrderService>()> orders;
    // The open-shift guard for an action ("send_order", "pay_order"); none: always allowed.
    std::function<QCoro::Task<bool>(QString action)> requireOpenShift;
    // Sends the quantity changes still waiting for their quiet period; none: nothing waits.
    std::function<QCoro::Task<void>()> flushPendingChanges;
    // The product adds that failed so far; none: adds are not watched.
    std::function<FailedAdds()> failedAdds;
    // Clears the till for a new order.
    std::function<void()> resetCart;
    // Puts an order in place of the cart (a discount applied inside the payment dialog); none:
    // the chain's own setter.
    std::function<void(Order)> setCart;
    // Opens the customer panel on its list.
    std::function<void()> openCustomerList;
    std::function<void(const QString &)> toast;
    // The customer display: payment was approved for the order number.
    std::function<void(qint64)> paymentApproved;
    // The payment dialog Pay opens; it ends its own payments (the receipt, the drawer, the
    // payment-complete screen with "New order").
    std::shared_ptr<PaymentDialog> paymentDialog;
};

// The order panel's Send and Pay on the order-taking screen. Both first send what is still
// waiting to reach the cart (quantities, notes) and wait for the cart chain, so the order
// confirmed or paid is the one staff see; then the cart is checked (a delivery or collection
// cart must carry its customer, every add waited for must have landed, a table order must be at
// the table shown) and the open shift. Send confirms the cart through the order cache
// (which announces it, so the live order engine fires the kitchen) and clears the till. Pay
// opens the payment dialog and follows its outcome: sent unpaid, or paid (the customer display
// hears of it, and the till clears once the payment's end is over). Widget-free; lives with the
// screen.
class SendPayFlow : public QObject
{
    Q_OBJECT

public:
    SendPayFlow(CartChain &chain, SendPayDeps deps, QObject *parent = nullptr);
    ~SendPayFlow() override;

    // A cart, and a customer for a delivery or collection order; otherwise a toast (and the
    // customer list for a missing customer).
    bool orderCanBeSent();
    // orderCanBeSent and a total other than zero (nothing more is shown for a zero total).
    bool orderCanBePaid();
    // The cart of a table order is at `shownTable`, the table the screen showed when Send or Pay
    // was pressed (none: nothing to compare); otherwise a toast.
    bool tableAsShown(const std::optional<QString> &shownTable);
    // No product add failed since `before`, taken when Send or Pay was pressed: an add waited
    // for (tapped just before) that failed leaves its item off the cart; otherwise a toast.
    bool addsLanded(const FailedAdds &before);

    QCoro::Task<void> send();
    QCoro::Task<void> pay();

    // The order with the screen's cart lines when it came without line products (discount
    // answers carry lines without them).
    Order withCurrentLines(Order order) const;

    // The cart was paid in full or sent from here and this is still the till's copy of it.
    bool hasEnded(const Order &cart) const;

    // A send or payment is under way; a second tap is ignored meanwhile.
    bool isBusy() const { return m_busy; }
    // A send is under way (Send shows it); not Pay's checks and the dialogs they open.
    bool isSending() const { return m_busy && m_sending; }

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    // A cart to act on; otherwise a toast (none for a cart already paid or sent, which the till
    // is about to clear).
    bool hasCart();
    bool cartHasEnded() const;
    FailedAdds failedAdds() const;
    QCoro::Task<void> settlePending();
    // The cart was paid in the payment dialog (while the flow is there): it has ended here, and
    // the customer display hears of it.
    static QCoro::Task<void> paymentTaken(QPointer<SendPayFlow> flow, QString cartId, Order paid);
    void setBusy(bool busy);
    // Busy until the returned guard goes (also when the flow has gone by then).
    [[nodiscard]] QScopeGuard<std::function<void()>> holdBusy(bool sending);
    void toast(const QString &text) const;

    QPointer<CartChain> m_chain;
    SendPayDeps m_deps;
    bool m_busy = false;
    bool m_sending = false;
    // The cart last paid in full or sent from here. It stays on the till until the till's reset
    // lands (a moment later), and neither Pay nor Send takes it again meanwhile; forgotten once the
    // till shows no cart or another one.
    QString m_endedCartId;
};

namespace send_pay {
// The order type the screen works with: the order context's. It takes the type of every order
// the screen is given, and a mode switch changes it before the cart is patched (a phone order
// waits for its customer).
OrderType orderTypeOf(const CartChain &chain);
// "Order #12 was sent unpaid. Take payment from Track." (no number below 1).
QString sentUnpaidMessage(qint64 orderNumber);
} // namespace send_pay
