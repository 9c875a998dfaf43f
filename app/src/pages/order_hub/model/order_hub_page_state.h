#pragma once

#include "cache/connectivity_status.h"
#include "pages/order_hub/model/order_hub_services.h"
#include "pages/order_hub/model/order_hub_ui.h"
#include "server/dto/delivery_group.h"
#include "server/dto/enums/order_status_filter_id.h"
#include "server/dto/order.h"
#include "server/dto/order_filter_criteria.h"
#include "server/dto/order_status_filter.h"
#include "server/dto/requests/update_order_request.h"
#include "server/dto/user.h"
#include "services/unknown_outcome_store.h"
#include "shared/components/order_panel/model/receipt_type.h"
#include "utils/broadcast_stream.h"
#include "utils/debouncer.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class AppConfig;
class CacheOrderService;
class OrderService;
class PrintManager;

// What a load hands to the hub's body: the orders shown, in server order, and the tabs.
struct OrderHubData
{
    QList<Order> orders;
    QList<OrderStatusFilter> statusFilters;
    static OrderHubData empty() { return {}; }
};

// The full record of the selected order, read once per selection: the detail panel waits on it.
class ViewedOrder : public QObject
{
    Q_OBJECT
public:
    explicit ViewedOrder(QString orderId)
        : orderId(std::move(orderId))
    { }
    const QString orderId;
    bool done() const { return m_done; }
    const std::optional<Order> &order() const { return m_order; }
    std::exception_ptr error() const { return m_error; }
    // The order once read; the read's failure is passed on.
    QCoro::Task<std::optional<Order>> wait();
    void settle(std::optional<Order> order, std::exception_ptr error);

Q_SIGNALS:
    void settled();

private:
    bool m_done = false;
    std::optional<Order> m_order;
    std::exception_ptr m_error;
};

// The order hub's state and flows, without widgets: the paged list of one status tab with its
// filters and search, the selection, and the actions on orders. Orders are read only through
// the order cache; the list follows the cache's order announcements and the orders channel's
// reconnects through one debounced refresh. What it asks of the screen goes through its
// OrderHubUi port, which outlives it. Lives while the hub is shown.
class OrderHubPageState : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRefreshDelay { 500 };
    static constexpr std::chrono::milliseconds kSearchDelay { 250 };
    static inline const QString kRefreshKey = QStringLiteral("hub_refresh");
    static inline const QString kSearchKey = QStringLiteral("hub_search");

    OrderHubPageState(OrderHubServices services, OrderHubUi &ui, QObject *parent = nullptr);
    ~OrderHubPageState() override;

    // Start: the settings gate's busy check, the two refresh triggers, a hard refresh and the
    // order sources' names. Separate from construction so the view can listen first.
    void start();
    void dispose();
    bool isMounted() const { return m_mounted; }

    // Loading.
    // A soft refresh reads again as many pages as are loaded, so the list keeps its length (and
    // where staff scrolled to); a hard one empties the list and reads the first page.
    QCoro::Task<void> refreshOrderHubData(bool reset);
    // Not appending: the first page and, following the pages' links, up to `pages` in all.
    QCoro::Task<void> fetchOrderPage(bool append, int pages = 1);
    QCoro::Task<void> loadMoreOrders();
    // The list asks with the cursor it was given; only the current one loads.
    void requestMore(const std::optional<QString> &cursor);
    QCoro::Task<void> onOrderTypeChange(OrderStatusFilterId tab);
    void setFilters(OrderFilterCriteria criteria);
    void onSearch(const QString &text);
    QCoro::Task<void> loadSourceMetadata();

    // Selection.
    void selectOrder(const QString &orderId, const Order &order);
    void addToSelection(const QString &orderId, const Order &order);
    void clearSelection();
    void reloadViewedOrder();
    void invalidateOrder(const QString &orderId);
    bool isBusyForSettings() const;
    void showDrivers(bool shown);

    // Status actions. Each acts on the order it was started for, and holds the hub's button (and
    // the settings gate) no longer than the hub's limit for a status change.
    // How a status change (or a cart's confirmation) ended: done, refused by the server (nothing
    // changed), or unknown (no answer within the hub's limit, or a failure after which the server
    // may have made it).
    enum class ChangeAnswer { done, refused, unknown };
    // What follows a change's answer, whenever it comes: it runs once, past the hub's limit too,
    // and past the hub itself. Given `unknown` at the limit as well, when the answer is late.
    using AfterAnswer = std::function<QCoro::Task<void>(ChangeAnswer)>;
    QCoro::Task<void> primaryAction(Order order);
    QCoro::Task<void> payAction(Order order);
    QCoro::Task<void> prioritiseAction(Order order);
    QCoro::Task<void> failAction(Order order);
    QCoro::Task<void> sendOrder(Order order);
    QCoro::Task<void> payOrder(Order order);
    QCoro::Task<void> orderFail(QString orderId);
    QCoro::Task<void> prioritiseOrder(Order order);
    QCoro::Task<void> completeAllOrders();
    QCoro::Task<void> bulkAdvance(QList<Order> orders);
    QCoro::Task<void> printOrderOnStatusUpdate(
        QString orderId, bool printCustomerReceipt, bool printKitchenAndDispatch);
    std::optional<QString> displayNumberFor(const QString &orderId) const;

    // Refunds. The detail panel's Refund runs refundAction: the refund, then a soft refresh.
    QCoro::Task<void> refundAction(Order order);
    QCoro::Task<void> refundOrder(Order order);
    // True only when the card refund completed on the Viva terminal.
    QCoro::Task<bool> refundOnViva(Order order, HubRefundChoice choice, QString managerPin);
    // The money calls of this terminal whose answer was lost (refunds, drivers' cash), kept in
    // the preferences.
    std::shared_ptr<UnknownOutcomeStore> refundOutcomes();
    // A lost refund of the order, settled only by a refund leg like it that the order did not
    // hold before: found, its receipt prints and staff are told. False when nothing more may be
    // refunded yet (it was made, or staff are first warned that it may have been).
    QCoro::Task<bool> settleLostRefund(Order fresh);
    // The lost refunds the listed orders show made, settled as settleLostRefund does: a whole
    // refund leaves its order refunded, with no Refund to tap again.
    void settleRefundsFoundInList();
    // A lost refund found made on the order (settled already): its receipt, then staff are told.
    QCoro::Task<void> printFoundRefund(Order order, UnknownOutcome standing);

    // Reprints: each document always prints (the printed-receipt records are not asked), as one
    // operation of the settings gate.
    QCoro::Task<void> printOrder(ReceiptType type, QString orderId);
    QCoro::Task<void> printCustomer(QString orderId);
    QCoro::Task<void> printDispatch(QString orderId);
    QCoro::Task<void> printKitchenReceipt(QString orderId);
    QCoro::Task<void> printLabelReceipt(QString orderId);
    // The attributes of a reprint's log records.
    QVariantMap manualPrintAttributes(
        const QString &orderId, const QString &receiptType, const Order &order) const;
    // Drivers and delivery groups (order_hub_drivers.cpp).
    struct DriversLoad
    {
        bool loading = false;
        QList<User> drivers;
        std::optional<QString> error;
    };
    const DriversLoad &driversLoad() const { return m_driversLoad; }
    QCoro::Task<void> loadDrivers();
    QCoro::Task<void> openGroupOrAssign();
    QCoro::Task<void> handleAssignDriverToGroup(qint64 driverId, std::optional<QString> groupId);
    QCoro::Task<void> applyDeliveryGroupChange(DeliveryGroupDialogResult result);
    QCoro::Task<void> deliveryGroupChange(
        QString orderId, std::optional<DeliveryGroupDialogResult> result);
    QCoro::Task<void> openAssignForStatus(Order order);
    QCoro::Task<void> assignDriverForStatus(
        Order order, User driver, std::optional<QString> groupId);
    QCoro::Task<void> startDriverShift(User driver);
    QCoro::Task<void> endDriverShift(User driver);
    QCoro::Task<void> collectDriverCash(User driver);
    // The order list's hard refresh, and the drivers reloaded when they are shown.
    QCoro::Task<void> hardRefresh();
    bool isDriverBusy(const QString &driverId) const { return m_busyDrivers.contains(driverId); }

    // What the views read.
    const std::variant<OrderHubData, std::exception_ptr> &published() const { return m_published; }
    // The last published data; empty while the body shows an error or before the first load.
    OrderHubData shownData() const;
    const QList<Order> &orders() const { return m_orders; }
    const QList<OrderStatusFilter> &statusFilters() const { return m_statusFilters; }
    OrderStatusFilterId currentTab() const { return m_currentTab; }
    const std::optional<QString> &selectedOrderId() const { return m_selectedOrderId; }
    const std::optional<Order> &selectedOrder() const { return m_selectedOrder; }
    const std::optional<DeliveryGroup> &selectedGroup() const { return m_selectedGroup; }
    const QList<QString> &selectedOrderIds() const { return m_selectedOrderIds; }
    const QList<Order> &selectedOrders() const { return m_selectedOrders; }
    const QList<DeliveryGroup> &selectedGroups() const { return m_selectedGroups; }
    const std::shared_ptr<ViewedOrder> &viewedOrder() const { return m_viewedOrder; }
    const OrderFilterCriteria &filterCriteria() const { return m_filterCriteria; }
    const QString &searchText() const { return m_searchText; }
    const QHash<QString, QString> &orderSourceNames() const { return m_orderSourceNames; }
    const std::optional<QString> &nextPageQuery() const { return m_nextPageQuery; }
    int loadGeneration() const { return m_loadGeneration; }
    bool isLoading() const { return m_isLoading; }
    bool loadFailed() const { return m_loadFailed; }
    bool isSwitchingTab() const { return m_isSwitchingTab; }
    bool isSending() const { return m_isSending; }
    bool isPaying() const { return m_isPaying; }
    // "Complete all paid" is running (its dialog open or its status changes under way).
    bool isCompletingAll() const { return m_isCompletingAll; }
    bool isRefunding() const { return m_isRefunding; }
    bool driversShown() const { return m_showDrivers; }
    QString currencySymbol() const;
    const OrderHubServices &services() const { return m_services; }

Q_SIGNALS:
    // Any state the views show changed.
    void changed();
    // A load published data or a failure.
    void publishedChanged();

private:
    std::shared_ptr<CacheOrderService> cache() const;
    void publish(std::variant<OrderHubData, std::exception_ptr> value);
    void scheduleRefresh();
    // The soft refresh that follows announced changes, one at a time.
    QCoro::Task<void> followChanges();
    // How one change of an order ended, for whoever tells staff about it.
    struct ChangeEnd
    {
        ChangeAnswer answer = ChangeAnswer::done;
        // False: no answer within the hub's limit (the back office may have stopped answering).
        bool answered = true;
        // The server's own words when it refused the change.
        QString refusal;
    };
    // Sends the change and waits at most the hub's limit for its answer; a failure is logged. An
    // outcome that is unknown (no answer in time, a lost answer, a conflict or a server failure:
    // the server may have made it) reads the order again and, with `tellStaff`, is told to staff
    // as unknown, never as a failure to try again.
    QCoro::Task<ChangeEnd> updateStatus(Order order, OrderStatus status, QString location,
        bool tellStaff = true, AfterAnswer afterAnswer = {});
    QCoro::Task<ChangeEnd> changeOrder(Order order, UpdateOrderRequest request, QString location,
        bool tellStaff, AfterAnswer afterAnswer = {});
    // The request on its way, waited for at most the hub's limit; `failure` holds what it threw
    // when it answered in time.
    QCoro::Task<ChangeAnswer> awaitChange(
        QCoro::Task<Order> request, AfterAnswer afterAnswer, std::exception_ptr *failure);
    // When the order the server holds must be in a state for its tickets to print: a status
    // change whose answer was a refusal (or never came) prints only what the server did move.
    enum class PrintWhen {
        always,
        // A cart whose confirmation failed was confirmed elsewhere meanwhile.
        noLongerCart,
        // The kitchen has the order on the server: in the kitchen or past it.
        kitchenHasIt,
    };
    // What the prints after a status change use, taken when the change starts: they go on when
    // the hub has closed. The decision's order read waits at most `readLimit`.
    struct StatusPrints
    {
        std::shared_ptr<AppConfig> config;
        std::shared_ptr<PrintManager> printer;
        std::shared_ptr<OrderService> orders;
        std::chrono::milliseconds readLimit { 0 };
    };
    std::optional<StatusPrints> statusPrints() const;
    // As printOrderOnStatusUpdate, once the server's order meets `when`; the kitchen documents
    // printed are settled when they were owed.
    static QCoro::Task<void> printAfterStatusChange(StatusPrints run, QString orderId,
        bool printCustomerReceipt, bool printKitchenAndDispatch, PrintWhen when);
    // The kitchen and dispatch copies of a send, printed once its answer says the server made it
    // (or, when the answer is not a plain done, once the order read meets `otherwise`). `owed`:
    // recorded as owed before the change is sent, forgiven when the server refuses it.
    static AfterAnswer printsAfterSend(
        std::optional<StatusPrints> run, QString orderId, PrintWhen otherwise, bool owed);
    QCoro::Task<void> advanceToKitchen(Order order);
    // A change whose outcome is unknown: staff are told, naming the order, and it is read anew.
    // `answered`: the server answered, but not so that the change is known (a lost answer, a
    // conflict, a server failure); otherwise it did not answer within the hub's limit.
    void tellUnknown(const Order &order, bool answered);
    QCoro::Task<bool> guardShift(QString action);
    QCoro::Task<bool> guardManager(QString reason);
    void runDetached(QCoro::Task<void> task);
    // A snack bar over the hub while it is shown; no time: the shell's own for the tone.
    void notify(const QString &text, ScreenNotice::Tone tone,
        std::optional<std::chrono::milliseconds> shownFor = std::nullopt) const;
    // One reprint as a gate operation; the page may go while it runs, the print and its records
    // go on.
    QCoro::Task<void> gatedReprint(
        QString orderId, QCoro::Task<void> (OrderHubPageState::*print)(QString));
    QCoro::Task<void> printCustomerWithSettings(QString orderId);
    QCoro::Task<void> printDispatchWithSettings(QString orderId);
    QCoro::Task<void> printKitchenReceiptWithSettings(QString orderId);
    QCoro::Task<void> printLabelReceiptWithSettings(QString orderId);
    // What one reprint uses, taken when it starts.
    struct ReprintRun
    {
        QString orderId;
        QString type; // "customer", "dispatch", "kitchen" or "label"
        std::shared_ptr<AppConfig> config;
        std::shared_ptr<OrderService> orders;
        std::shared_ptr<PrinterService> printer;
        // Fetches the receipt record and writes the start record.
        QCoro::Task<Order> start(QString document) const;
        void succeeded(const QString &message) const;
    };
    ReprintRun reprintRun(const QString &orderId, const QString &type) const;
    // A driver's money write: a shift's float, the cash handed in at its end, or a collection of
    // cash for some of the shift's orders. The attempt (`kind`, what it is on, the amount and
    // what else the body names) is kept before it goes and sent under its request id; a retry of
    // the same sends the same body under the same id. An outcome that is unknown stands until a
    // read of the server shows that attempt made.
    struct DriverMoney
    {
        UnknownOutcome attempt;
        QString driverName;
        // The numbers of the orders a collection is for ("#1234"), as far as they are known.
        QStringList orderNumbers;
        // The write, with the attempt's request id and its time for the body.
        std::function<QCoro::Task<bool>(UnknownOutcome attempt)> send;
    };
    QCoro::Task<void> sendDriverMoney(DriverMoney money);
    // A standing attempt of the kind on the subject that the server now shows made is settled
    // and told; true then (nothing more to do). Otherwise it stands and false.
    QCoro::Task<bool> settleLostDriverMoney(QString kind, QString subjectId, QString driverName);
    // Whether the server shows the attempt made; false when it does not or its read fails or takes
    // longer than the hub's limit.
    QCoro::Task<bool> driverMoneyShown(UnknownOutcome attempt);

    OrderHubServices m_services;
    OrderHubUi *m_ui;
    Debouncer m_debouncer;
    bool m_mounted = false;
    bool m_started = false;

    std::optional<QString> m_selectedOrderId;
    std::shared_ptr<ViewedOrder> m_viewedOrder;
    QList<QString> m_selectedOrderIds;
    std::optional<DeliveryGroup> m_selectedGroup;
    std::optional<Order> m_selectedOrder;
    QList<DeliveryGroup> m_selectedGroups;
    QList<Order> m_selectedOrders;
    OrderStatusFilterId m_currentTab = OrderStatusFilterId::pending;
    bool m_showDrivers = false;
    OrderFilterCriteria m_filterCriteria;
    QString m_searchText;
    QHash<QString, QString> m_orderSourceNames;
    bool m_isSending = false;
    bool m_isPaying = false;
    bool m_isCompletingAll = false;
    bool m_isRefunding = false;
    std::shared_ptr<UnknownOutcomeStore> m_refundOutcomes;
    // The request id of the lost refund staff were warned about: the next refund goes ahead.
    QString m_warnedRefund;
    DriversLoad m_driversLoad;
    int m_driversGeneration = 0;
    // Drivers with a shift start, end or collection under way: one at a time per driver.
    QSet<QString> m_busyDrivers;
    std::optional<QString> m_nextPageQuery;
    // Pages that make up `m_orders`: the first and each one appended.
    int m_loadedPages = 0;
    int m_loadGeneration = 0;
    bool m_isLoading = false;
    bool m_loadFailed = false;
    QList<Order> m_orders;
    QList<OrderStatusFilter> m_statusFilters;
    bool m_isSwitchingTab = false;
    bool m_followingChanges = false;
    bool m_changedAgain = false;
    std::variant<OrderHubData, std::exception_ptr> m_published;

    BroadcastStream<const Order &>::Subscription m_orderHubDataSubscription;
    BroadcastStream<ConnectivityStatus>::Subscription m_connectivitySubscription;
};
