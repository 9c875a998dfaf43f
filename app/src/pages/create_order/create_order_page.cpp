#include "pages/create_order/create_order_page.h"

#include "cache/cache_order_service.h"
#include "config/app_config.h"
#include "pages/create_order/customer_panel_host.h"
#include "pages/create_order/order_details/model/table_choice.h"
#include "pages/create_order/order_details/order_details.h"
#include "pages/create_order/order_details/touch_date_time_picker.h"
#include "pages/create_order/state/model/cart_line_changes.h"
#include "pages/create_order/state/model/customer_panel_flow.h"
#include "pages/create_order/state/model/order_context_edits.h"
#include "pages/create_order/state/model/send_pay_flow.h"
#include "pages/shifts/shift_reads_host.h"
#include "server/customer_service.h"
#include "server/dto/terminal_details.h"
#include "server/dto/user.h"
#include "server/order_service.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/menu/models/deal_panel.h"
#include "shared/components/menu/models/menu_counts.h"
#include "shared/components/menu/models/menu_inputs.h"
#include "shared/components/menu/models/options_model.h"
#include "shared/components/menu/models/pos_menu.h"
#include "shared/components/menu/pos_deal_builder_view.h"
#include "shared/components/menu/pos_menu_view.h"
#include "shared/components/menu/pos_options_view.h"
#include "shared/components/menu/pos_snooze_sheets.h"
#include "shared/components/order_panel/pos_order_panel_view.h"
#include "shared/components/pos_touch_picker.h"
#include "shared/components/status_bar_panel.h"
#include "theme/pos_colors.h"
#include "theme/pos_icons.h"
#include "theme/pos_layout.h"
#include "theme/pos_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr qreal kMenuSpinnerSize = 36;
constexpr int kBrandColumns = 2;
constexpr qreal kBrandTileHeight = 64;

} // namespace

CreateOrderPage::CreateOrderPage(HeaderPanelServices header, CreateOrderServices services,
    PaymentDialogSource paymentDialog, std::optional<Order> initialCart, CartChanged onCartChanged,
    QWidget *parent)
    : QWidget(parent)
    , m_config(services.config)
    , m_auth(header.auth)
    , m_paymentDialog(std::move(paymentDialog))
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
    body->addWidget(m_menuStack, 1);
    layout->addLayout(body, 1);
    layout->addWidget(m_statusBar);

    const std::function<std::shared_ptr<CustomerService>()> customers = services.panel.customers;
    m_discountsSheet = services.panel.discountsSheet;
    m_state = new CreateOrderPageState(std::move(services), *this, std::move(initialCart), this);
    m_shiftReads = new ShiftReadsHost(m_menuStack, m_state->services().panel.shiftScreen, this);
    if (const std::shared_ptr<CustomerService> service = customers ? customers() : nullptr) {
        CustomerPanelHost::Options hostOptions;
        hostOptions.currencySymbol = m_config->currencySymbol().value_or(QStringLiteral("£"));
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
    showCart(m_state->cart());
    rebuildMenu();
    // The owner hears of the cart it gave once the screen is up, so that both hold the same one.
    QTimer::singleShot(0, this, [this] {
        if (m_state->cart() && m_onCartChanged) {
            m_onCartChanged(m_state->cart());
        }
    });
}

CreateOrderPage::~CreateOrderPage()
{
    // The state goes with the page's children, after the page's own members: it must find no
    // way back into them.
    disconnect(m_state, nullptr, this, nullptr);
    disconnect(&m_state->chain(), nullptr, this, nullptr);
    m_state->dispose();
}

void CreateOrderPage::setCart(std::optional<Order> cart)
{
    m_state->takeOwnerCart(std::move(cart));
}

void CreateOrderPage::showCart(const std::optional<Order> &cart)
{
    m_cart = cart;
    // The order number staff read on the panel and the ticket, never the cart's record id.
    m_statusBar->setOrderId(m_cart && m_cart->orderId >= 1
            ? std::optional<QString>(QString::number(m_cart->orderId))
            : std::nullopt);
    refreshPanel();
    m_header->setSettings(headerSettings());
}

void CreateOrderPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The panel's width, the menu's and their dense look follow the window.
    if (PosLayout::of(this) != m_panel->model().layout) {
        refreshPanel();
        scheduleMenuRebuild();
    }
}

void CreateOrderPage::refreshPanel()
{
    CreateOrderPageState *state = m_state;
    const OrderContext &context = state->context();
    OrderDetails details;
    details.order = m_cart;
    details.orderType = state->orderType();
    // A delivery or collection cart shows the customer it carries (Send goes by it), not one
    // picked on screen whose patch failed.
    const bool cartCarriesCustomer = m_cart
        && (details.orderType == OrderType::delivery || details.orderType == OrderType::collection);
    details.customer = cartCarriesCustomer ? m_cart->customer.toOptional() : context.customer;
    details.orderSourceCode = context.orderSourceCode;
    if (context.orderSourceChoice && context.orderSourceChoice->first == context.orderSourceCode) {
        details.orderSourceName = context.orderSourceChoice->second;
    }
    details.scheduledTime = context.orderDate;
    details.tableAreaId = context.tableAreaId;
    details.tableId = context.tableId;
    details.primaryBusy = state->sendPay()->isBusy();
    details.pendingQuantities = state->lines()->pendingQuantities();

    // Every tap goes to the state; the state outlives the panel's widgets.
    details.onPrimary = [state] { state->send(); };
    details.onPay = [state] { state->pay(); };
    details.onClear = [state] { state->resetCart(); };
    details.onIncrement = [state](CartItem item) { state->changeQuantity(item, +1); };
    details.onDecrement = [state](CartItem item) { state->changeQuantity(item, -1); };
    details.onDelete = [state](CartItem item) { state->deleteLine(std::move(item)); };
    details.onEditCartItem = [state](CartItem item) { state->editLine(std::move(item)); };
    details.onAreaChanged = [state](QString areaId) { state->setTableArea(std::move(areaId)); };
    details.onTableChanged
        = [state](std::optional<QString> tableId) { state->setTable(std::move(tableId)); };
    details.onOrderSourceChanged
        = [state](OrderSourceDialogResult result) { state->setOrderSource(std::move(result)); };
    details.onItemNoteChanged
        = [state](CartItem line, QString note) { state->setLineNote(line, note); };
    details.onOrderNoteChanged = [state](QString note) { state->setOrderNote(std::move(note)); };
    details.onCustomerTap = [state] { state->openCustomerRecord(); };
    if (state->offersDiscounts()) {
        details.onDiscount = [state] { state->openDiscounts(); };
    }

    // Kept alive while the panel is built: the environment points into it.
    const std::shared_ptr<TerminalDetails> terminal = m_config->terminalDetails();
    const CreateOrderPanelServices &services = state->services().panel;
    OrderDetailsEnvironment env;
    env.layout = PosLayout::of(this);
    env.currencySymbol = m_config->currencySymbol().value_or(QStringLiteral("£"));
    env.context = this;
    if (services.customers) {
        env.customers = services.customers();
    }
    if (services.orders) {
        env.orders = services.orders();
    }
    if (!m_picker) {
        m_picker = std::make_shared<TouchDateTimePicker>();
    }
    env.picker = m_picker;
    env.bus = state->services().cart.bus;
    env.loggingEnabled = [config = m_config] { return config->loggingEnabled(); };
    env.actions = OrderActionContext { terminal, services.trackReceipts };
    env.store = terminal && terminal->store ? &*terminal->store : nullptr;
    env.tableAreas = state->tableAreas();
    env.openTables = TableContext::tablesWithOpenOrders(
        CacheOrderService::storedOrdersByFilter(), state->chain().cartId());

    PosOrderPanelModel model = order_details::build(details, env);
    m_panel->setFixedWidth(qRound(model.layout.orderPanelWidth()));
    m_panel->setContent(std::move(model));
}

HeaderPanelSettings CreateOrderPage::headerSettings()
{
    HeaderPanelSettings settings;
    settings.orderType = EnumValue<OrderType>(m_state->orderType());
    // The X and Z reads: over the menu area, or the float dialog when no shift is open.
    const QPointer<ShiftReadsHost> reads(m_shiftReads);
    settings.onShowXZReads = [reads](std::optional<Shift> shift) {
        if (reads) {
            reads->showXZReads(std::move(shift));
        }
    };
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
    if (m_rebuildQueued) {
        return;
    }
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildQueued = false;
        rebuildMenu();
    });
}

void CreateOrderPage::rebuildMenu()
{
    const MenuLevelState &levels = m_state->menu()->state();
    if (levels.menuError) {
        m_errorText->setText(levels.menuError->message);
        m_menuStack->setCurrentWidget(m_errorView);
        return;
    }
    if (levels.menuLoading || m_state->repeatInProgress()) {
        m_menuStack->setCurrentWidget(m_loadingView);
        return;
    }
    if (m_customerHost && m_state->customerFlow()->state().showPanel) {
        m_menuStack->setCurrentWidget(m_customerHost);
        return;
    }
    MenuInputs inputs = m_state->menuInputs();
    if (m_state->menu()->hasMultipleBrands()) {
        const QPointer<CreateOrderPage> self(this);
        inputs.onBrandLongPress = [self] {
            if (self) {
                self->showBrandSheet();
            }
        };
    }
    const CreateOrderMenuServices &services = m_state->services().menu;
    MenuPanelContext context;
    context.currencySymbol = m_config->currencySymbol();
    context.snooze = services.snooze.get();
    context.counts = &MenuCounts::process();
    context.menuController = services.menuBusy.get();
    context.sheets = PosSnoozeSheets::sheetsFor(
        this, services.snooze, [config = m_config]() -> std::optional<QString> {
            return config->user() ? std::optional<QString>(config->user()->id) : std::nullopt;
        });
    const PosLayout layout = PosLayout::of(this);
    switch (PosMenu::viewFor(inputs)) {
    case MenuPanelView::options:
        m_optionsView->setContent(layout, PosOptions::optionsModel(inputs, context));
        m_menuStack->setCurrentWidget(m_optionsView);
        break;
    case MenuPanelView::dealBuilder:
        m_dealView->setContent(layout, PosDealPanel::dealBuilderModel(inputs, context));
        m_menuStack->setCurrentWidget(m_dealView);
        break;
    case MenuPanelView::grid:
        m_state->counts()->show(PosMenu::countKeys(inputs.railItems));
        m_menuView->setContent(layout, PosMenu::gridModel(inputs, context));
        m_menuStack->setCurrentWidget(m_menuView);
        break;
    }
}

void CreateOrderPage::showBrandSheet()
{
    const MenuLevelState &levels = m_state->menu()->state();
    QList<PosTouchPickerItem<QString>> items;
    for (const VirtualBrand &brand : levels.brands) {
        PosTouchPickerItem<QString> item;
        item.value = brand.id;
        item.label = brand.posStoreName.isEmpty() ? brand.name : brand.posStoreName;
        items.append(std::move(item));
    }
    const std::optional<QString> selected
        = levels.selectedBrand ? std::optional<QString>(levels.selectedBrand->id) : std::nullopt;
    PosTouchPickerOptions<QString> options;
    options.subtitle = tr("The menu and receipts switch to the brand you pick.");
    const QPointer<CreateOrderPageState> state(m_state);
    QCoro::connect(PosTouchPicker::show<QString>(this, tr("Select brand"), std::move(items),
                       selected, kBrandColumns, kBrandTileHeight, std::move(options)),
        this, [state](const std::optional<QString> &picked) {
            // Dismissing the sheet changes nothing; a pick of the current brand changes nothing.
            if (state && picked) {
                state->pickBrand(*picked);
            }
        });
}

QWidget *CreateOrderPage::buildLoadingView()
{
    m_loadingView = new QWidget(m_menuStack);
    m_loadingView->setObjectName(QStringLiteral("createOrderMenuLoading"));
    auto *layout = new QVBoxLayout(m_loadingView);
    layout->addStretch(1);
    layout->addWidget(new PosSpinner(kMenuSpinnerSize, m_loadingView), 0, Qt::AlignCenter);
    auto *text = posStyledLabel(tr("Loading..."), PosText::body(), m_loadingView);
    text->setObjectName(QStringLiteral("createOrderMenuLoadingText"));
    layout->addWidget(text, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return m_loadingView;
}

QWidget *CreateOrderPage::buildErrorView()
{
    m_errorView = new QWidget(m_menuStack);
    m_errorView->setObjectName(QStringLiteral("createOrderMenuError"));
    auto *layout = new QVBoxLayout(m_errorView);
    layout->addStretch(1);
    auto *icon = posStyledLabel(QString(PosIcons::glyph(PosIcon::errorCircle)),
        PosText::display().withColor(PosColors::danger), m_errorView);
    icon->setFont(PosIcons::font(kMenuSpinnerSize));
    icon->setObjectName(QStringLiteral("createOrderMenuErrorIcon"));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    auto *title = posStyledLabel(tr("Unable to load menu"), PosText::title(), m_errorView);
    title->setObjectName(QStringLiteral("createOrderMenuErrorTitle"));
    layout->addWidget(title, 0, Qt::AlignCenter);
    m_errorText = new QLabel(m_errorView);
    m_errorText->setObjectName(QStringLiteral("createOrderMenuErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    layout->addWidget(m_errorText);
    auto *retry
        = new PosButton(tr("Retry"), PosButtonKind::primary, PosButtonSize::md, m_errorView);
    retry->setObjectName(QStringLiteral("createOrderMenuRetry"));
    connect(retry, &PosButton::clicked, this, [this] { m_state->retryMenu(); });
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return m_errorView;
}
