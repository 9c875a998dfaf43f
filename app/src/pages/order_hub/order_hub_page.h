#pragma once

#include "pages/order_hub/state/order_hub_services.h"
#include "shared/components/header_panel.h"

#include <QPointer>
#include <QWidget>

class OrderHubPageState;
class OrderList;
class PosDriversView;
class PosOrderPanelView;
class QStackedWidget;
class ViewedOrder;

// The order hub: header in track mode, the order list of one status tab beside the read-only
// panel of the selected order (or the error view of a failed first page), and the status bar.
// All state lives in OrderHubPageState; this widget renders it and forwards taps.
class OrderHubPage : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kXZReadsOnlyOnCreateOrder
        = QStringLiteral("XZ Reads is only available from the Create Order screen");

    explicit OrderHubPage(HeaderPanelServices headerServices, QWidget *parent = nullptr);
    ~OrderHubPage() override;

    // Gives the hub its services (they may point at the page) and starts loading.
    void start(OrderHubServices services);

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
    void render();
    void renderBody();
    void renderDetail();
    void renderDrivers();
    void retry();

    HeaderPanel *m_header;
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
