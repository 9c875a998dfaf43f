#pragma once

#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/repeat_order_plan.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CartService;
class CustomerService;
class MenuService;

namespace repeat_order_texts {
inline const QString confirmTitle = QStringLiteral("Start a new order?");
inline const QString confirmMessage = QStringLiteral("Repeating this order starts a new basket. "
                                                     "The items currently in the basket will be "
                                                     "discarded.");
inline const QString confirmCancel = QStringLiteral("Cancel");
inline const QString confirmAccept = QStringLiteral("Repeat Order");
inline const QString reportTitle = QStringLiteral("Repeat Order");
inline const QString reportOk = QStringLiteral("Ok");
} // namespace repeat_order_texts

// What the report dialog shows: the humanised failure first (in the error colour), then the
// paragraphs.
struct RepeatOrderReport
{
    std::optional<QString> errorText;
    QStringList paragraphs;
};

// The screen's side of a repeat: what it gives the flow and what the flow asks of it.
struct RepeatOrderScreen
{
    std::shared_ptr<CartService> carts;
    std::shared_ptr<MenuService> menu;
    std::shared_ptr<CustomerService> customers;
    // "Start a new order?": yes or no; dismissing answers no.
    std::function<QCoro::Task<bool>()> confirmDiscardCurrentBasket;
    // The "Repeat Order" dialog; completes when it is closed.
    std::function<QCoro::Task<void>(RepeatOrderReport)> showReportDialog;
    std::function<void(const QString &)> showInfoToast;
    std::function<void(const QString &)> showSuccessToast;
    // The id of the customer shown in the customer details panel, when one is.
    std::function<std::optional<QString>()> shownCustomerId;
    // The repeat's new cart became the screen's cart: hand it to the screen's owner.
    std::function<void(const Order &)> cartAdopted;
    // Close the customer panel, drop the side selections and the menu path, refresh the menu.
    std::function<void()> resetPanelsAndMenu;
    // The terminal's "enable_logging": failures are then reported with the run's figures.
    std::function<bool()> loggingEnabled;
};

// The values a repeat runs with, taken when it starts.
struct RepeatOrderSnapshot
{
    CartTicket ticket;
    QString sourceOrderId;
    std::optional<QList<CartItem>> lines;
    std::optional<Customer> customer;
    std::optional<QString> customerId;
    OrderType orderType = OrderType::takeAway;
    std::optional<QDateTime> orderDate;
    std::optional<QString> orderSourceCode;
    std::optional<QString> tableId;
};

// Repeating a customer's previous order on the order-taking screen: the delivery address check,
// the confirmation that drops the basket, the run on the cart chain and the adoption of its new
// cart, and the report. Any cart change meanwhile (till reset, another cart) abandons it.
class RepeatOrderFlow : public QObject
{
    Q_OBJECT

public:
    RepeatOrderFlow(CartChain &chain, RepeatOrderScreen screen, QObject *parent = nullptr);

    bool repeatInProgress() const { return m_inProgress; }

    // The entry point (menu action, customer panel): `customer` is the one the order belongs to
    // when the caller knows it.
    QCoro::Task<void> handleRepeatOrder(Order oldOrder, std::optional<Customer> customer = {});
    // True when a delivery repeat cannot run for lack of an address; shows its own toast.
    bool blocksDeliveryRepeat(
        const std::optional<Customer> &customer, std::optional<OrderType> orderType = {});

Q_SIGNALS:
    void repeatInProgressChanged(bool inProgress);

private:
    bool isCurrent(const RepeatOrderSnapshot &snapshot) const;
    void setInProgress(bool inProgress);
    QCoro::Task<void> performRepeatOrder(RepeatOrderSnapshot snapshot);
    void adopt(const RepeatOrderSnapshot &snapshot, const RepeatOrderResult &result,
        const std::optional<Customer> &customer);
    void reportFailure(const RepeatOrderSnapshot &snapshot, const RepeatOrderResult &result,
        const std::optional<Customer> &customer) const;
    QCoro::Task<void> showRepeatOrderReport(RepeatOrderResult result);

    QPointer<CartChain> m_chain;
    RepeatOrderScreen m_screen;
    bool m_inProgress = false;
};
