/*
 * Builds the order-taking screen and keeps its views in step with a CreateOrderPageState, which
 * holds the order and decides what to show. Signals from the state and its cart chain come in, and
 * the page answers by asking the state for fresh panel, header or menu content and handing it to
 * the views. The panel and header are refreshed at once, while menu changes are queued for a later
 * event loop turn. Taps go the other way, through callbacks that hold a QPointer to the state. The
 * constructor relies on its order: views, then the state, then the connections, then the first
 * fill.
 */
#include "pages/create_order/create_order_page.h"

#include "config/app_config.h"
#include "pages/create_order/customer_panel_host.h"
#include "pages/create_order/state/model/order_context_edits.h"
#include "server/customer_service.h"
#include "server/dto/user.h"
#include "shared/components/menu/models/deal_panel.h"
#include "shared/components/menu/models/options_model.h"
#include "shared/components/menu/models/pos_menu.h"
#include "shared/components/menu/pos_deal_builder_view.h"
#include "shared/components/menu/pos_menu_view.h"
#include "shared/components/menu/pos_options_view.h"
#include "shared/components/menu/pos_snooze_sheets.h"
#include "shared/components/order_details/order_details.h"
#include "shared/components/order_details/touch_date_time_picker.h"
#include "shared/components/order_panel/pos_order_panel_view.h"
#include "shared/components/pos_touch_picker.h"
#include "shared/components/status_bar_panel.h"
#include "theme/pos_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBrandColumns = 2;
constexpr qreal kBrandTileHeight = 64;

} // namespace

CreateOrderPage::CreateOrderPage(HeaderPanelServices header, CreateOrderServices services,
    Screens screens, std::optional<Order> initialCart, CartChanged onCartChanged, QWidget *parent)
    : QWidget(parent)
    , m_config(services.config)
    , m_auth(header.auth)
    , m_screens(std::move(screens))
    , m_onCartChanged(std::move(onCartChanged))
    , m_menuStack(new QStackedWidget(this))
    , m_menuView(new PosMenuView(m_menuStack))
    , m_optionsView(new PosOptionsView(m_menuStack))
    , m_dealView(new PosDealBuilderView(m_menuStack))
    , m_panel(new PosOrderPanelView(this))
    , m_statusBar(new StatusBarPanel(header.config, std::nullopt, this))
    , m_header(new HeaderPanel(std::move(header), PosHeaderMode::create, this))
{
    setObjectName(QStringLiteral("createOrderPage"));
    m_menuStack->setObjectName(QStringLiteral("createOrderMenu"));
    m_menuStack->addWidget(m_menuView);
    m_menuStack->addWidget(m_optionsView);
    m_menuStack->addWidget(buildLoadingView());
    m_menuStack->addWidget(buildErrorView());
    m_menuStack->addWidget(m_dealView);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    // A gutter, the order panel, then the right-hand panel (menu, customers, loading or error).
    auto *body = new QHBoxLayout;
    const int gutter = qRound(PosLayout::of(this).gutter());
    body->setContentsMargins(gutter, 0, 12, 12);
    body->setSpacing(gutter);
    body->addWidget(m_panel);
    // The stretch of 1 gives the menu area all the width that the order panel's fixed width leaves
    // over.
    body->addWidget(m_menuStack, 1);
    layout->addLayout(body, 1);
    layout->addWidget(m_statusBar);

    // Copied out first, because the next line moves services into the state; from there on they
    // are reached through m_state->services().
    m_discountsSheet = services.panel.discountsSheet;
    m_state = new CreateOrderPageState(std::move(services), *this, std::move(initialCart), this);
    if (m_screens.xzReads) {
        m_showXZReads = m_screens.xzReads(m_menuStack, m_state->services().panel.shiftScreen);
    }
    if (const std::shared_ptr<CustomerService> &service = m_state->customerService()) {
        CustomerPanelHost::Options hostOptions;
        hostOptions.currencySymbol = m_state->currencySymbol();
        // The host's callbacks hold a guarded pointer, so a failure or a repeat that arrives after
        // the state is gone is dropped.
        const QPointer<CreateOrderPageState> state(m_state);
        hostOptions.report = [state](std::exception_ptr error, QVariantMap context) {
            if (state) {
                state->reportCustomerFailure(std::move(error), std::move(context));
            }
        };
        hostOptions.onRepeat = [state](const Order &lastOrder, const Customer &customer) {
            if (state) {
                state->repeatOrder(lastOrder, customer);
            }
        };
        hostOptions.notice = [this](const QString &text) { toast(MenuNotice { {}, text }); };
        m_customerHost = new CustomerPanelHost(*m_state->customerFlow(), m_state->chain(), service,
            Timers::eventLoop(), std::move(hostOptions), m_menuStack);
        m_menuStack->addWidget(m_customerHost);
    }

    connect(m_state, &CreateOrderPageState::cartSettled, this,
        [this](const std::optional<Order> &settled) {
            if (m_onCartChanged) {
                m_onCartChanged(settled);
            }
        });
    connect(&m_state->chain(), &CartChain::cartChanged, this, &CreateOrderPage::showCart);
    connect(m_state, &CreateOrderPageState::panelChanged, this, &CreateOrderPage::refreshPanel);
    // The header's order mode follows the context as the panel does.
    connect(&m_state->chain(), &CartChain::contextChanged, this,
        [this] { m_header->setSettings(headerSettings()); });
    connect(
        m_state, &CreateOrderPageState::menuChanged, this, &CreateOrderPage::scheduleMenuRebuild);
    // The connections above see only what is emitted from now on, so the first fill of the panel,
    // header and menu is done by hand.
    showCart(m_state->cart());
    rebuildMenu();
    // The owner hears of the cart it gave once the screen is up, so that both hold the same one.
    QTimer::singleShot(0, this, [this] {
        // The cart is read when the timer fires, not when it was set, so the owner gets whatever
        // the state holds by then. With no cart there is nothing to report and the owner is not
        // called.
        if (m_state->cart() && m_onCartChanged) {
            m_onCartChanged(m_state->cart());
        }
    });
}

// The order of the steps matters. The ended cart is released while the signals are still
// connected, so a change it causes can still reach the page and the owner; after that both senders
// are cut off and the state is disposed of.
CreateOrderPage::~CreateOrderPage()
{
    // A paid or sent order whose clearing had not landed stays with this screen.
    m_state->releaseEndedCart();
    // The state goes with the page's children, after the page's own members: it must find no
    // way back into them.
    disconnect(m_state, nullptr, this, nullptr);
    // The chain sends signals of its own, so disconnecting the state does not cover it.
    disconnect(&m_state->chain(), nullptr, this, nullptr);
    m_state->dispose();
}

// The page's own copy, m_cart, is not touched here: it follows through showCart once the chain
// reports the change.
void CreateOrderPage::setCart(std::optional<Order> cart)
{
    m_state->takeOwnerCart(std::move(cart));
}

// Runs on each cartChanged and once from the constructor. The copy is stored first, so cart()
// already gives the new order while the views are being refilled. The status bar's number comes
// from the state, not from the cart passed in.
void CreateOrderPage::showCart(const std::optional<Order> &cart)
{
    m_cart = cart;
    m_statusBar->setOrderId(m_state->shownOrderNumber());
    refreshPanel();
    m_header->setSettings(headerSettings());
}

void CreateOrderPage::resizeEvent(QResizeEvent *event)
{
    // The layout is compared with the one in the panel's current model, so a resize that leaves
    // the layout the same rebuilds nothing. When it differs, the panel is refilled at once and the
    // menu rebuild is queued, which lets several resize events share one rebuild.
    QWidget::resizeEvent(event);
    // The panel's width, the menu's and their dense look follow the window.
    if (PosLayout::of(this) != m_panel->model().layout) {
        refreshPanel();
        scheduleMenuRebuild();
    }
}

void CreateOrderPage::refreshPanel()
{
    OrderDetailsEnvironment env(m_state->panelSetup());
    env.layout = PosLayout::of(this);
    env.context = this;
    // Made on the first refresh and then reused, so later refreshes hand the panel the same picker
    // instead of a new one.
    if (!m_picker) {
        m_picker = std::make_shared<TouchDateTimePicker>();
    }
    env.picker = m_picker;
    PosOrderPanelModel model = order_details::build(m_state->panelDetails(), env);
    // The width has to be read before the next line moves the model into the panel.
    m_panel->setFixedWidth(qRound(model.layout.orderPanelWidth()));
    m_panel->setContent(std::move(model));
}

// Builds a complete set of settings each time, as setSettings is called again after each cart or
// context change. The callbacks hold the state weakly, because the header keeps them beyond this
// call.
HeaderPanelSettings CreateOrderPage::headerSettings()
{
    HeaderPanelSettings settings;
    settings.orderType = EnumValue<OrderType>(m_state->orderType());
    // The X and Z reads: over the menu area, or the float dialog when no shift is open.
    settings.onShowXZReads = m_showXZReads;
    const QPointer<CreateOrderPageState> state(m_state);
    settings.onOrderModeChanged = [state](PosOrderMode mode) {
        if (!state) {
            return;
        }
        switch (mode) {
        case PosOrderMode::phone:
            state->changeOrderMode(OrderModeSwitch::phone);
            break;
        case PosOrderMode::table:
            state->changeOrderMode(OrderModeSwitch::table);
            break;
        case PosOrderMode::takeaway:
            state->changeOrderMode(OrderModeSwitch::takeaway);
            break;
        }
    };
    settings.onProductPicked = [state](QString categoryId, QString productId) {
        if (state) {
            state->navigateToProduct(std::move(categoryId), std::move(productId));
        }
    };
    return settings;
}

void CreateOrderPage::scheduleMenuRebuild()
{
    // Several changes in one turn share one rebuild: if menuChanged fires three times, the first
    // call starts the timer and the other two return here.
    if (m_rebuildQueued) {
        return;
    }
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a change raised during it queues another one instead of
        // being lost.
        m_rebuildQueued = false;
        rebuildMenu();
    });
}

// The error, loading and customer screens return early, since they need no menu model. The other
// three share the inputs and context prepared below, and each fills its view before bringing it to
// the front.
void CreateOrderPage::rebuildMenu()
{
    MenuScreenContent shown = m_state->menuScreen();
    switch (shown.screen) {
    case MenuScreen::error:
        m_errorText->setText(shown.errorMessage);
        m_menuStack->setCurrentWidget(m_errorView);
        return;
    case MenuScreen::loading:
        m_menuStack->setCurrentWidget(m_loadingView);
        return;
    case MenuScreen::customers:
        m_menuStack->setCurrentWidget(m_customerHost);
        return;
    case MenuScreen::grid:
    case MenuScreen::options:
    case MenuScreen::dealBuilder:
        break;
    }
    // A reference into shown, so the long-press handler added below is part of what the model
    // builders receive.
    MenuInputs &inputs = shown.inputs;
    if (m_state->menu()->hasMultipleBrands()) {
        const QPointer<CreateOrderPage> self(this);
        inputs.onBrandLongPress = [self] {
            if (self) {
                self->showBrandSheet();
            }
        };
    }
    // The user id is looked up when the function is called, so a change of user after this rebuild
    // is picked up. The lambda holds its own share of the config and does not depend on the page.
    shown.context.sheets = PosSnoozeSheets::sheetsFor(
        this, m_state->services().menu.snooze, [config = m_config]() -> std::optional<QString> {
            return config->user() ? std::optional<QString>(config->user()->id) : std::nullopt;
        });
    const PosLayout layout = PosLayout::of(this);
    if (shown.screen == MenuScreen::options) {
        m_optionsView->setContent(layout, PosOptions::optionsModel(inputs, shown.context));
        m_menuStack->setCurrentWidget(m_optionsView);
    } else if (shown.screen == MenuScreen::dealBuilder) {
        m_dealView->setContent(layout, PosDealPanel::dealBuilderModel(inputs, shown.context));
        m_menuStack->setCurrentWidget(m_dealView);
    } else {
        m_menuView->setContent(layout, PosMenu::gridModel(inputs, shown.context));
        m_menuStack->setCurrentWidget(m_menuView);
    }
}

void CreateOrderPage::showBrandSheet()
{
    QList<PosTouchPickerItem<QString>> items;
    for (const BrandChoice &brand : m_state->brandChoices()) {
        PosTouchPickerItem<QString> item;
        item.value = brand.id;
        item.label = brand.label;
        items.append(std::move(item));
    }
    PosTouchPickerOptions<QString> options;
    options.subtitle = tr("The menu and receipts switch to the brand you pick.");
    const QPointer<CreateOrderPageState> state(m_state);
    // The page is the context object: if it is destroyed while the sheet is open, the callback is
    // not run. The state is checked separately, and a dismissed sheet arrives as an empty
    // optional.
    QCoro::connect(
        PosTouchPicker::show<QString>(this, tr("Select brand"), std::move(items),
            m_state->selectedBrandId(), kBrandColumns, kBrandTileHeight, std::move(options)),
        this, [state](const std::optional<QString> &picked) {
            // Dismissing the sheet changes nothing; a pick of the current brand changes nothing.
            if (state && picked) {
                state->pickBrand(*picked);
            }
        });
}
