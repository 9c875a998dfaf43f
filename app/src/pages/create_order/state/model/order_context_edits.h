#pragma once

#include "pages/create_order/state/model/action_debouncer.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/cart_replaced_exception.h"
#include "shared/components/order_details/model/order_timing_state.h"
#include "shared/discounts/discounts_sheet_opener.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class CartService;
class CustomerService;
class OrderService;

// The header's mode switch, in segment order.
enum class OrderModeSwitch { phone, takeaway, table };

struct OrderContextEditOptions
{
    // A note typed on a line waits this long for the next keystroke on that line.
    std::chrono::milliseconds lineNoteDelay { 250 };
};

// What the edits use of the screen and the composition root.
struct OrderContextEditServices
{
    std::shared_ptr<CartService> carts;
    std::shared_ptr<OrderService> orders;
    std::shared_ptr<CustomerService> customers;
    std::shared_ptr<Timers> timers;
    std::shared_ptr<DiscountsSheetOpener> discounts;
    std::function<void(const QString &)> showInfoToast;
    std::function<void(const QString &)> showErrorToast;
    // The customer panel: closed for takeaway and table; opened for phone on the attached
    // customer's details, or on the new-customer form when there is none.
    std::function<void()> closeCustomerView;
    std::function<void(const std::optional<Customer> &)> openCustomerView;
    // The terminal's "enable_logging" (defaults to the process-wide switch).
    std::function<bool()> loggingEnabled;
    // A context change answered with another order: the screen's replaced-cart recovery, with
    // the generation the change was made for.
    std::function<void(const CartReplacedException &, int generation)> recoverReplacedCart;
    // An answer the screen takes as its cart (the owner keeps it too); without it the chain's
    // setter is used.
    std::function<void(Order)> settleCart;
};

// The order's context edits on the order-taking screen: the header's mode switch, the order
// source dialog's answer, the table area and table, line and order notes, and discounts.
//
// Every change of a cart runs on the cart chain, named by the cart id and generation it was made
// for: an answer that comes after the till was reset or another cart was opened, or that names
// another order, is dropped. Line notes wait per line, so notes typed on two lines within the
// delay both reach the server.
class OrderContextEdits : public QObject
{
    Q_OBJECT

public:
    OrderContextEdits(CartChain &chain, OrderContextEditServices services,
        OrderContextEditOptions options = {}, QObject *parent = nullptr);

    // Header: the mode switch. The panel changes at once; the type when the patch is answered.
    QCoro::Task<void> onOrderModeChanged(OrderModeSwitch mode);
    // The order type, patched onto the cart when there is one.
    QCoro::Task<void> orderChanged(OrderType type);
    // Order panel callbacks.
    QCoro::Task<void> onOrderSourceChanged(OrderSourceDialogResult result);
    void onAreaChanged(const QString &areaId);
    // A table picked for a table order that already has a cart is patched onto it at once.
    void onTableChanged(const std::optional<QString> &tableId);
    void onItemNoteChanged(const CartItem &line, const QString &note);
    QCoro::Task<void> onOrderNoteChanged(QString note);
    QCoro::Task<void> onDiscount();

    // Whether a line's note still waits for its delay.
    bool noteWaiting(const QString &lineId) const;
    // Sends every note still waiting for its delay now (they join the chain, so a wait for the
    // chain afterwards covers them).
    void flushNotes();

private:
    using Patch = std::function<QCoro::Task<Order>(QString cartId)>;
    using Apply = std::function<void(std::optional<Order> answer)>;
    using Failure = std::function<void(std::exception_ptr error)>;

    // Runs the patch on the chain for the cart of this moment; `apply` gets the answer (or none
    // after a failure that `onFailure` handled) only while that cart is still the screen's.
    QCoro::Task<void> patchOnChain(QString location, Patch patch, Apply apply, Failure onFailure,
        bool applyAfterFailure = false);
    QCoro::Task<void> sendLineNote(CartItem line, QString note);
    QCoro::Task<void> patchTable(std::optional<QString> tableId);
    bool loggingOn() const;
    void settle(Order cart);
    void report(std::exception_ptr error, const QString &context, QVariantMap values) const;

    QPointer<CartChain> m_chain;
    OrderContextEditServices m_services;
    OrderContextEditOptions m_options;
    ActionDebouncer m_debouncer;
};
