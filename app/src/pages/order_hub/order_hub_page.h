#pragma once

#include "pages/order_hub/model/order_hub_services.h"
#include "pages/order_hub/model/order_hub_ui.h"
#include "shared/components/header_panel.h"
#include "shared/services/shift_screen_services.h"

#include <QPointer>
#include <QWidget>

class AuthService;
class HubRefundPieces;
class OrderHubPageState;
class OrderList;
class PosDriversView;
class PosOrderPanelView;
class QStackedWidget;
class ViewedOrder;

// What the hub's page is given by the composition root: its state's services, and what the page
// shows or asks through for the state (the hub's dialogs, the refund pieces, the guards).
struct OrderHubPageParts
{
    OrderHubServices services;
    // None: no fail, complete-all or driver dialogs; their controls are not offered.
    std::shared_ptr<OrderHubDialogs> dialogs;
    // None: no refund starts here.
    std::shared_ptr<HubRefundPieces> refunds;
    // The manager's PIN is checked by it.
    std::shared_ptr<AuthService> auth;
    // The open-shift check of sending, paying and collecting a driver's cash.
    ShiftScreenServices shift;
};

// The order hub: header in track mode, the order list of one status tab beside the read-only
// panel of the selected order (or the error view of a failed first page), and the status bar.
// All state lives in OrderHubPageState; this widget renders it, forwards taps and is its state's
// port (order_hub_page_ui.cpp).
class OrderHubPage : public QWidget, private OrderHubUi
{
    Q_OBJECT

public:
    static inline const QString kXZReadsOnlyOnCreateOrder
        = QStringLiteral("XZ Reads is only available from the Create Order screen");

    explicit OrderHubPage(HeaderPanelServices headerServices, QWidget *parent = nullptr);
    ~OrderHubPage() override;

    // Gives the hub its services (they may point at the page) and starts loading.
    void start(OrderHubPageParts parts);

    HeaderPanel *header() const { return m_header; }
    OrderHubPageState &state() const { return *m_state; }
    OrderList *orderList() const { return m_list; }
    PosOrderPanelView *detailPanel() const { return m_panel; }
    PosDriversView *driversView() const { return m_driversView; }
    // The order search's text as staff typed it.
    const QString &orderQuery() const { return m_orderQuery; }

    // Opens the filter popover under the Filters tool; tapping outside closes it unapplied.
    void showFilterPopover();
    QWidget *filterPopover() const { return m_popover; }

signals:
    void orderQueryChanged(const QString &text);

private:
    // OrderHubUi: shown over this page.
    void toast(const ScreenNotice &notice) override;
    void toastForItsTone(const ScreenNotice &notice) override;
    QCoro::Task<bool> confirm(ScreenQuestion question) override;
    QCoro::Task<bool> requireManagerAuth(QString reason) override;
    QCoro::Task<bool> requireOpenShift(QString action) override;
    QCoro::Task<bool> confirmFail(std::optional<QString> orderNumber) override;
    QCoro::Task<bool> confirmCompleteAll(
        QList<Order> eligible, QList<Order> tabOrders, std::optional<QString> tabName) override;
    QCoro::Task<AssignDriverChoice> assignDriver(AssignDriverRequest request) override;
    QCoro::Task<std::optional<MinorUnits>> startDriverShift() override;
    QCoro::Task<std::optional<MinorUnits>> endDriverShift(MinorUnits expected) override;
    QCoro::Task<std::optional<CollectShiftDialogResult>> collectDriverCash(
        QString driverName, QString driverShiftId) override;
    QCoro::Task<std::optional<QString>> requireManagerPin() override;
    bool canRefund() const override;
    QCoro::Task<std::optional<HubRefundChoice>> pickRefund(Order order) override;
    QCoro::Task<VivaRefundStart> startVivaRefund(QString orderId, std::optional<QString> chargeId,
        qint64 paymentMethodId, QString managerPin, MinorUnits total) override;
    QCoro::Task<HubVivaRefundEnd> showVivaRefund(
        QString amountText, VivaRefundStart start) override;
    QCoro::Task<void> printRefundReceipt(Order order, HubRefundChoice choice) override;

    void render();
    void renderBody();
    void renderDetail();
    void renderDrivers();
    void retry();

    HeaderPanel *m_header;
    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<OrderHubDialogs> m_dialogs;
    std::shared_ptr<HubRefundPieces> m_refunds;
    std::shared_ptr<AuthService> m_auth;
    ShiftScreenServices m_shift;
    OrderHubPageState *m_state = nullptr;
    QStackedWidget *m_body;
    QWidget *m_errorView;
    QWidget *m_listArea;
    PosDriversView *m_driversView;
    OrderList *m_list;
    QStackedWidget *m_detail;
    PosOrderPanelView *m_panel;
    QWidget *m_detailWaiting;
    QWidget *m_detailFailure;
    std::shared_ptr<ViewedOrder> m_shownViewed;
    QString m_orderQuery;
    QPointer<QWidget> m_popover;
};
