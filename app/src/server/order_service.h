#pragma once

#include "server/api_path.h"
#include "server/dto/enums/order_status_filter_id.h"
#include "server/dto/enums/order_type.h"
#include "server/dto/enums/payment_status.h"
#include "server/dto/note_value.h"
#include "server/dto/order.h"
#include "server/dto/order_status_filter.h"
#include "server/dto/payment.h"
#include "server/dto/requests/create_bulk_payment_request.h"
#include "server/dto/requests/manual_discount_request.h"
#include "server/dto/requests/update_order_request.h"
#include "server/order_feed.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class HttpService;
class WebSocketService;

// The list filters of an order-list page; a list that is none or empty adds nothing.
struct OrderListFilters
{
    std::optional<QList<OrderType>> orderTypes;
    std::optional<QStringList> orderSourceCodes;
    std::optional<QStringList> webOrderSourceCodes;
    std::optional<QList<PaymentStatus>> paymentStatuses;
};

// What a payment may carry beside its amount; each is sent only when given.
struct OrderPaymentExtras
{
    std::optional<double> tendered;
    std::optional<double> change;
    std::optional<QString> remoteChargeId;
    std::optional<QString> chargeId;
    std::optional<QString> userPin; // the manager's PIN just entered; sent in this body only
    // The call's idempotency key (a header, not in the body); none sends no key.
    std::optional<QString> requestId;
};

// Orders that exist on the back office: list pages, one order or its receipt, confirmation,
// changes, payments and refunds, manual discounts, the store's tenders and preset note values,
// and the live feed of pushed orders. Made per lookup; apart from its push-channel client an
// instance keeps nothing. The tender and note-value lists are kept for the whole process, per
// terminal and API root, until forgetStoreLists().
class OrderService
{
public:
    // The registered terminal's id, "" when there is none.
    using TerminalKey = std::function<QString()>;

    OrderService(std::shared_ptr<HttpService> http, std::shared_ptr<WebSocketService> socket,
        TerminalKey terminal = {});
    virtual ~OrderService() = default;

    // One page. A query text (the next-page link's query) is sent as it is and the filter and
    // lists are not used.
    virtual QCoro::Task<QList<Order>> getOrders(
        std::optional<QString> query, OrderStatusFilterId filter, OrderListFilters lists = {});
    virtual QCoro::Task<Order> getOrder(QString orderId);
    // The order as its receipt shows it.
    virtual QCoro::Task<Order> getReceipt(QString orderId);
    virtual QCoro::Task<Order> confirm(QString orderId);
    virtual QCoro::Task<Order> updateOrder(QString orderId, UpdateOrderRequest request);
    virtual QCoro::Task<Order> pay(
        qint64 orderId, qint64 paymentMethodId, double amount, OrderPaymentExtras extras = {});
    // A payment of minus the amount's absolute value on the same route.
    virtual QCoro::Task<Order> refund(qint64 orderId, qint64 paymentMethodId, double amount,
        std::optional<QString> chargeId, QString userPin,
        std::optional<QString> requestId = std::nullopt);
    // `requestId`, when not empty, goes as the call's "Idempotency-Key" (as a payment's).
    virtual QCoro::Task<QList<Order>> createBulkPayment(
        CreateBulkPaymentRequest request, QString requestId = {});
    virtual QCoro::Task<Order> manualDiscount(QString orderId, ManualDiscountRequest request);
    virtual QCoro::Task<Order> removeDiscount(QString orderId);
    // Asked once per terminal and API root; a failed read keeps nothing, so the next call asks.
    virtual QCoro::Task<QList<PaymentMethodDto>> getPaymentMethods();
    virtual QCoro::Task<QList<NoteValue>> getNoteValues();
    // Asked on every call.
    virtual QCoro::Task<QList<OrderStatusFilter>> getStatusFilters();

    // Subscribes the orders channel on this service's socket. Throws WebSocketException at once
    // without an API key or socket address; later socket failures are error events of the feed.
    virtual std::shared_ptr<OrderFeed> subscribeToOrder(std::function<void()> onFirstFrame);

    // Drops the kept tender and note-value lists (the terminal was paired again or forgotten);
    // answers still in flight are not kept either.
    static void forgetStoreLists();

    // The relative path (with query) of an order-list page.
    static ApiPath ordersPath(const std::optional<QString> &query, OrderStatusFilterId filter,
        const OrderListFilters &lists);

private:
    QString storeListKey() const;

    std::shared_ptr<HttpService> m_http;
    std::shared_ptr<WebSocketService> m_socket;
    TerminalKey m_terminal;
};
