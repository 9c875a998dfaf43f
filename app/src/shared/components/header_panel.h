#pragma once

#include "server/dto/enums/enum_value.h"
#include "server/dto/enums/order_type.h"
#include "server/dto/shift.h"
#include "shared/components/design/pos_header_view.h"
#include "shared/components/header/model/header_controller.h"
#include "shared/components/header/model/header_ui_port.h"
#include "shared/components/header_panel_search.h"
#include "shared/header/store_times.h"

#include <QCoroTask>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class AuthService;
class BroadcastService;
class NewOrderController;
class SearchService;
class ShiftStatusService;
class StoreService;

// What the header of the main screens works with; root passes it to the pages.
struct HeaderPanelServices
{
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<BroadcastService> bus;
    std::shared_ptr<StoreService> store;
    std::shared_ptr<ShiftStatusService> shifts;
    // The members below have defaults so that the four above can be given alone.
    std::shared_ptr<AuthService> auth = {}; // checks the manager's PIN before the X and Z reads
    std::shared_ptr<SearchService> menuSearch = {}; // none: the menu search cannot be used
    std::shared_ptr<NewOrderController> newOrders = {}; // the new-web-order mark
    // Ends the program (the header's exit); none: the application's own quit.
    std::function<void(int)> exitProcess = {};
    // Opens a quick link; false when it could not. None: the desktop's handler.
    std::function<bool(const QUrl &)> openUrl = {};
    HeaderMenuSearch::Options searchOptions = {};
};

// What the screen placing the header decides; it passes them again whenever they change.
struct HeaderPanelSettings
{
    // After the shift check: the open shift (a manager approved) or none (no shift is open).
    std::function<void(std::optional<Shift>)> onShowXZReads;
    std::function<void(QString categoryId, QString productId)> onProductPicked;
    // The order hub's search: every change of the text. Absent: no order search.
    std::function<void(QString)> onOrderSearch;
    std::optional<EnumValue<OrderType>> orderType; // the cart's
    std::function<void(PosOrderMode)> onOrderModeChanged;
};

// The order-mode segment of an order type: delivery and collection are phone orders, table
// orders are table, every other type takeaway; none stays none.
std::optional<PosOrderMode> orderModeOf(const std::optional<EnumValue<OrderType>> &type);

// The header of the order-taking screen, the order hub and the settings screen: renders what its
// controller gathers (the store's times, the shift state, the new-order mark) in the header view,
// forwards the view's taps to it, and shows what it asks for: the time picker, the exit question,
// the quick links, toasts and the manager's PIN.
class HeaderPanel : public QWidget, public HeaderUi
{
    Q_OBJECT
public:
    HeaderPanel(HeaderPanelServices services, PosHeaderMode mode, QWidget *parent = nullptr);
    ~HeaderPanel() override;

    void setSettings(HeaderPanelSettings settings);
    const HeaderPanelSettings &settings() const { return m_settings; }
    PosHeaderView *view() const { return m_view; }
    // The menu search of the order-taking screen (none in other modes).
    HeaderMenuSearch *menuSearch() const { return m_menuSearch; }
    HeaderController &controller() const { return *m_controller; }
    // Reads the values again and redraws.
    void refresh();

    // Opens the time picker and applies the choice; the toast tells how it went.
    QCoro::Task<void> pickTime(StoreTimeKind kind) { return m_controller->pickTime(kind); }
    // Asks whether to leave; "Yes" marks a clean shutdown and ends the program.
    QCoro::Task<void> confirmExit() { return m_controller->confirmExit(); }
    // The sheet of web screens; a tapped link closes it and opens in the desktop's browser.
    QCoro::Task<void> showQuickLinks() { return m_controller->showQuickLinks(); }

    // The controller's port, shown over the header.
    void toast(const ScreenNotice &notice) override;
    QCoro::Task<bool> confirm(ScreenQuestion question) override;
    QCoro::Task<bool> requireManagerAuth(QString reason) override;
    QCoro::Task<bool> requireOpenShift(QString action) override;
    QCoro::Task<std::optional<QString>> pickStoreTime(StoreTimePicker offer) override;
    QCoro::Task<bool> askToExit() override;
    QCoro::Task<std::optional<int>> chooseQuickLink(QList<QuickLink> links) override;
    void showXzReads(std::optional<Shift> shift) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    PosHeaderModel model();

    HeaderPanelServices m_services;
    PosHeaderMode m_mode;
    HeaderPanelSettings m_settings;
    PosHeaderView *m_view;
    HeaderController *m_controller;
    HeaderMenuSearch *m_menuSearch = nullptr;
    QWidget *m_orderSearch = nullptr;
};
