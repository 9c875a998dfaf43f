#pragma once

#include "pages/create_order/state/model/create_order_page_state.h"
#include "pages/create_order/state/model/create_order_ui_port.h"
#include "server/dto/order.h"
#include "shared/components/header_panel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class AuthService;
class CustomerPanelHost;
class DateTimePicker;
class PosDealBuilderView;
class PosMenuView;
class PosOptionsView;
class PosOrderPanelView;
class QLabel;
class QStackedWidget;
class StatusBarPanel;

// The order-taking screen: the header, the order panel beside the menu, and the status bar. The
// order, the menu levels, every flow that changes them and what the panel and the menu area
// show live in a CreateOrderPageState; the page lays out the views, shows what the state
// describes and forwards taps to it, and is the state's UI port (toasts, dialogs, the payment
// screens). Every cart the state settles on is handed to the owner, which keeps it for the next
// screen.
class CreateOrderPage : public QWidget, private CreateOrderUiPort
{
    Q_OBJECT

public:
    using CartChanged = std::function<void(std::optional<Order>)>;
    // The other screens this one leads to, made by the root for the widget they show over.
    struct Screens
    {
        // The payment dialog Pay opens over the page.
        std::function<std::shared_ptr<PaymentDialog>(QWidget *page)> paymentDialog;
        // The X and Z reads over the menu area, following its place and size: made once, then
        // called with the open shift (or none: the float dialog opens).
        std::function<std::function<void(std::optional<Shift>)>(
            QWidget *menuArea, ShiftScreenServices)>
            xzReads;
    };

    CreateOrderPage(HeaderPanelServices header, CreateOrderServices services, Screens screens,
        std::optional<Order> initialCart, CartChanged onCartChanged, QWidget *parent = nullptr);
    ~CreateOrderPage() override;

    // The owner's current cart, when it took another one (from the order stream): it replaces
    // the screen's (a new id moves the cart to a new generation).
    void setCart(std::optional<Order> cart);
    CartChain &chain() { return m_state->chain(); }
    SendPayFlow *sendPay() const { return m_state->sendPay(); }
    const std::optional<Order> &cart() const { return m_cart; }
    CreateOrderPageState *state() const { return m_state; }
    HeaderPanel *header() const { return m_header; }
    MenuNavigator *menu() const { return m_state->menu(); }
    bool isBusy() const { return m_state->isBusy(); }
    bool isBusyForSettings() const { return m_state->isBusyForSettings(); }
    bool isDealInProgress() const { return m_state->isDealInProgress(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The UI port (create_order_page_ui.cpp).
    void toast(const MenuNotice &notice) override;
    QCoro::Task<bool> confirm(ScreenQuestion question) override;
    QCoro::Task<bool> confirmDiscardBasket() override;
    QCoro::Task<void> showRepeatReport(RepeatOrderReport report) override;
    QCoro::Task<bool> requireManagerAuth(QString reason) override;
    QCoro::Task<bool> requireOpenShift(QString action) override;
    std::shared_ptr<PaymentDialog> paymentDialog() override;
    std::shared_ptr<DiscountsSheetOpener> discountsSheet() override;

    // Shows the state's cart in the panel, the status bar and the header.
    void showCart(const std::optional<Order> &cart);
    // The panel as the state describes it, laid out for this window.
    void refreshPanel();
    HeaderPanelSettings headerSettings();
    // Rebuilds come after the tap or load that caused them has returned: the views replace the
    // widgets that reported the tap.
    void scheduleMenuRebuild();
    // Shows the menu area's screen the state chose.
    void rebuildMenu();
    void showBrandSheet();
    // The menu area's loading and error views (create_order_page_menu_views.cpp).
    QWidget *buildLoadingView();
    QWidget *buildErrorView();

    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<AuthService> m_auth; // the manager's PIN check
    Screens m_screens;
    std::function<std::shared_ptr<DiscountsSheetOpener>(QWidget *)> m_discountsSheet;
    std::optional<Order> m_cart; // what the views show: the state's cart
    CartChanged m_onCartChanged;
    CreateOrderPageState *m_state = nullptr;
    QStackedWidget *m_menuStack;
    PosMenuView *m_menuView;
    PosOptionsView *m_optionsView;
    PosDealBuilderView *m_dealView;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorView = nullptr;
    QLabel *m_errorText = nullptr;
    bool m_rebuildQueued = false;
    PosOrderPanelView *m_panel;
    std::shared_ptr<DateTimePicker> m_picker;
    StatusBarPanel *m_statusBar;
    HeaderPanel *m_header;
    CustomerPanelHost *m_customerHost = nullptr;
    // The X and Z reads over the menu area.
    std::function<void(std::optional<Shift>)> m_showXZReads;
};
