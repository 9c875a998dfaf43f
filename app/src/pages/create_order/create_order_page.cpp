#include "pages/create_order/create_order_page.h"

#include "cache/cache_order_service.h"
#include "cache/menu_sync_service.h"
#include "config/app_config.h"
#include "pages/create_order/controllers/page_menu_controller.h"
#include "pages/create_order/menu/models/deal_panel.h"
#include "pages/create_order/menu/models/menu_counts.h"
#include "pages/create_order/menu/models/options_model.h"
#include "pages/create_order/menu/models/pos_menu.h"
#include "pages/create_order/menu/pos_deal_builder_view.h"
#include "pages/create_order/menu/pos_menu_view.h"
#include "pages/create_order/menu/pos_options_view.h"
#include "pages/create_order/menu/pos_snooze_sheets.h"
#include "pages/create_order/order_details/model/table_choice.h"
#include "pages/create_order/order_details/order_details.h"
#include "pages/create_order/order_details/touch_date_time_picker.h"
#include "pages/create_order/order_panel/model/pos_order_mapper.h"
#include "pages/create_order/order_panel/order_details_footer.h"
#include "pages/create_order/order_panel/pos_order_panel_view.h"
#include "pages/create_order/state/model/cart_chain.h"
#include "pages/create_order/state/model/cart_line_changes.h"
#include "pages/create_order/state/model/deal_builder.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "pages/create_order/state/model/send_pay_flow.h"
#include "pages/payment/payment_success_dialog.h"
#include "pages/payment/unavailable_payment_dialog.h"
#include "pages/shifts/shift_reads_host.h"
#include "server/customer_service.h"
#include "server/dto/terminal_details.h"
#include "server/dto/user.h"
#include "server/order_service.h"
#include "services/menu_snooze_service.h"
#include "services/terminal_settings_safety.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/pos_touch_picker.h"
#include "shared/components/status_bar_panel.h"
#include "shared/guards/shift_guard.h"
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

PosToastKind toastKind(MenuNotice::Tone tone)
{
    switch (tone) {
    case MenuNotice::Tone::success:
        return PosToastKind::success;
    case MenuNotice::Tone::warning:
    case MenuNotice::Tone::error:
        return PosToastKind::error;
    case MenuNotice::Tone::information:
        break;
    }
    return PosToastKind::info;
}

// An add that reached a screen already gone.
QCoro::Task<AddOutcome> addToAPageGone()
{
    co_return AddOutcome::dropped;
}

QString brandLabel(const VirtualBrand &brand)
{
    return brand.posStoreName.isEmpty() ? brand.name : brand.posStoreName;
}

} // namespace

CreateOrderPage::CreateOrderPage(HeaderPanelServices services, CreateOrderMenuServices menu,
    CreateOrderPageStateDeps cart, std::optional<Order> initialCart, CartChanged onCartChanged,
    QWidget *parent)
    : QWidget(parent)
    , m_config(services.config)
    , m_bus(services.bus)
    , m_auth(services.auth)
    , m_menuServices(std::move(menu))
    , m_onCartChanged(std::move(onCartChanged))
    , m_state(nullptr)
    , m_navigator(nullptr)
    , m_menuStack(new QStackedWidget(this))
    , m_menuView(new PosMenuView(m_menuStack))
    , m_optionsView(new PosOptionsView(m_menuStack))
    , m_loadingView(new QWidget(m_menuStack))
    , m_panel(new PosOrderPanelView(this))
    , m_statusBar(new StatusBarPanel(services.config, std::nullopt, this))
    , m_header(new HeaderPanel(std::move(services), PosHeaderMode::create, this))
{
    setObjectName(QStringLiteral("createOrderPage"));
    m_menuStack->setObjectName(QStringLiteral("createOrderMenu"));
    m_loadingView->setObjectName(QStringLiteral("createOrderMenuLoading"));
    auto *loadingLayout = new QVBoxLayout(m_loadingView);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new PosSpinner(kMenuSpinnerSize, m_loadingView), 0, Qt::AlignCenter);
    auto *loadingText = posStyledLabel(tr("Loading..."), PosText::body(), m_loadingView);
    loadingText->setObjectName(QStringLiteral("createOrderMenuLoadingText"));
    loadingLayout->addWidget(loadingText, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_menuStack->addWidget(m_menuView);
    m_menuStack->addWidget(m_optionsView);
    m_menuStack->addWidget(m_loadingView);
    m_menuStack->addWidget(buildErrorView());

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

    m_carts = cart.carts;
    if (!cart.snooze) {
        cart.snooze = m_menuServices.snooze.get();
    }
    m_state = new CreateOrderPageState(std::move(cart), this);
    connect(m_state, &CreateOrderPageState::notice, this, &CreateOrderPage::showNotice);
    connect(&m_state->chain(), &CartChain::cartChanged, this, &CreateOrderPage::showCart);
    // The header's order mode follows the context as the panel does: a switch to phone waits for
    // the customer before the cart is patched, yet the screen shows the phone order at once.
    connect(&m_state->chain(), &CartChain::contextChanged, this, [this] {
        refreshPanel();
        m_header->setSettings(headerSettings());
        scheduleMenuRebuild(); // the repeat action follows the customer and the order type
    });
    connect(m_state, &CreateOrderPageState::cartSettled, this,
        [this](const std::optional<Order> &settled) {
            if (m_onCartChanged) {
                m_onCartChanged(settled);
            }
        });

    MenuNavigatorDeps deps;
    deps.menuService = m_menuServices.menuService;
    deps.dealService = m_menuServices.dealService;
    deps.navigation = m_menuServices.navigation;
    deps.snooze = m_menuServices.snooze.get();
    const QPointer<CreateOrderPageState> state(m_state);
    deps.addProduct = [state](MenuItem item) -> QCoro::Task<AddOutcome> {
        if (!state) {
            return addToAPageGone();
        }
        return state->handleAddProduct(std::move(item));
    };
    // Deal choices and edits of cart lines come with the deal builder and the line edits.
    const std::shared_ptr<AppConfig> config = m_config;
    deps.storeBrandChoice
        = [config](QString brandId) { return config->setSelectedVirtualBrand(std::move(brandId)); };
    const std::weak_ptr<BroadcastService> bus = m_bus;
    deps.announceBrandChanged = [bus] {
        if (const auto shared = bus.lock()) {
            shared->broadcast(BroadcastMessage::brandChanged);
        }
    };
    prepareMenuActions(deps);
    m_navigator = new MenuNavigator(std::move(deps), this);
    const QPointer<MenuNavigator> nav(m_navigator);
    CartMenuHooks hooks;
    hooks.chosenOptions = [nav](const MenuItem &item) {
        return nav ? nav->chosenOptions(item) : QList<AddProductOptionRequest> {};
    };
    hooks.afterAdd = [nav] {
        if (nav) {
            nav->afterAdd();
        }
    };
    hooks.resetMenu = [nav] {
        if (nav) {
            nav->onHomeTap();
        }
    };
    m_state->setMenuHooks(std::move(hooks));
    buildLineActions();
    m_dealView = new PosDealBuilderView(m_menuStack);
    m_menuStack->addWidget(m_dealView);
    m_counts = new MenuCountsLoader(m_menuServices.menuService, nullptr, this);
    connect(
        m_counts, &MenuCountsLoader::countsChanged, this, &CreateOrderPage::scheduleMenuRebuild);
    if (m_menuServices.snooze) {
        connect(m_menuServices.snooze.get(), &MenuSnoozeService::changesChanged, this,
            &CreateOrderPage::scheduleMenuRebuild);
    }
    connect(m_navigator, &MenuNavigator::changed, this, &CreateOrderPage::scheduleMenuRebuild);
    connect(m_navigator, &MenuNavigator::menuChanged, this, &CreateOrderPage::scheduleMenuRebuild);
    connect(m_navigator, &MenuNavigator::notice, this, &CreateOrderPage::showNotice);
    if (!m_menuServices.menuBusy) {
        m_menuServices.menuBusy = std::make_shared<PageMenuController>(false);
    }
    // The menu's busy flag: an Add waiting for its answer, or counted cart changes (adds,
    // edited-line saves) still on the chain. The options view keeps Add disabled meanwhile.
    const auto updateMenuBusy = [this] {
        m_menuServices.menuBusy->setFlag(m_navigator->isAdding() || m_state->chain().isBusy());
        scheduleMenuRebuild();
    };
    updateMenuBusy();
    connect(m_navigator, &MenuNavigator::addingChanged, this, updateMenuBusy);
    connect(&m_state->chain(), &CartChain::busyChanged, this, updateMenuBusy);
    if (m_bus) {
        const QPointer<CreateOrderPage> self(this);
        m_busSubscription = m_bus->subscribe([self](BroadcastMessage message) {
            if (self) {
                self->onBusMessage(message);
            }
        });
    }

    m_config->settingsSafety().registerCheck(this, [this] { return isBusyForSettings(); });
    if (m_menuServices.menuSync) {
        m_menuServices.menuSync->hold(this, [this] { return isDealInProgress(); });
    }

    m_state->start(std::move(initialCart));
    loadBrands();
    rebuildMenu();
    m_navigator->refreshMenu();
    // The owner hears of the cart it gave once the screen is up, so that both hold the same one.
    QTimer::singleShot(0, this, [this] {
        if (m_state->cart() && m_onCartChanged) {
            m_onCartChanged(m_state->cart());
        }
    });
}

CreateOrderPage::~CreateOrderPage()
{
    // Loads still on their way must find nothing to change while the views go, and nobody may
    // ask the page's checks any more.
    if (m_menuServices.menuSync) {
        m_menuServices.menuSync->release(this);
    }
    m_config->settingsSafety().unregister(this);
    // The state goes with the page's children, after the page's own members: it must find no
    // way back into them.
    disconnect(m_state, nullptr, this, nullptr);
    disconnect(&m_state->chain(), nullptr, this, nullptr);
    if (m_lines) {
        disconnect(m_lines, nullptr, this, nullptr);
    }
    m_state->dispose();
    m_navigator->dispose();
    m_busSubscription = {};
}

bool CreateOrderPage::isBusy() const
{
    return m_navigator->hasPendingAction();
}

bool CreateOrderPage::isBusyForSettings() const
{
    // The cart is the owner's, whose own check covers it; the page answers for the menu.
    const MenuLevelState &menu = m_navigator->state();
    return menu.menuLoading || menu.openSide() != nullptr || !menu.selectedSides.isEmpty()
        || m_state->chain().isBusy();
}

bool CreateOrderPage::isDealInProgress() const
{
    const DealProgress &deal = m_navigator->state().deal;
    return deal.activeDealLine.has_value() || !deal.completedDealLines.isEmpty();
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

CartChain &CreateOrderPage::chain()
{
    return m_state->chain();
}

void CreateOrderPage::setPanelServices(CreateOrderPanelServices services)
{
    m_panelServices = std::move(services);
    m_callerId = m_panelServices.callerId;
    const std::shared_ptr<AppConfig> config = m_config;
    const QPointer<CreateOrderPage> self(this);
    SendPayDeps deps;
    deps.orderCache = m_panelServices.orderCache;
    deps.orders = m_panelServices.orders;
    deps.printers = m_panelServices.printers;
    deps.customerReceiptOn = [config] {
        const auto &terminal = config->terminalDetails();
        return terminal && terminal->customerReceipt.value_or(false);
    };
    // A trading action with no open shift offers the float dialog.
    if (!m_panelServices.shiftScreen.status) {
        m_panelServices.shiftScreen.status = m_panelServices.shifts;
    }
    const shift_guard::Guard guard = m_panelServices.shiftScreen.guard();
    delete m_shiftReads;
    m_shiftReads = new ShiftReadsHost(m_menuStack, m_panelServices.shiftScreen, this);
    deps.requireOpenShift = [self, guard](QString action) {
        return shift_guard::requireOpenShift(guard, self.data(), std::move(action));
    };
    deps.resetCart = [self] {
        if (self) {
            self->resetCart();
        }
    };
    deps.setCart = [self](Order order) {
        if (self) {
            self->m_state->settleCart(std::move(order));
        }
    };
    deps.openCustomerList = [self] {
        if (self) {
            self->showCustomerList();
        }
    };
    deps.toast = [self](const QString &text) {
        if (self) {
            PosToast::show(self.data(), text);
        }
    };
    deps.paymentDialog = m_panelServices.paymentDialog
        ? m_panelServices.paymentDialog
        : std::make_shared<UnavailablePaymentDialog>(this);
    deps.showPaymentSuccess
        = [self, config](PaymentSuccessData data, std::function<void()> onClose) {
              if (!self) {
                  return;
              }
              QCoro::connect(
                  payment_success::show(self.data(), std::move(data),
                      config->currencySymbol().value_or(QStringLiteral("£")), std::move(onClose)),
                  self.data(), [] {});
          };
    deps.flushPendingChanges = pendingChangesFlush();
    delete m_sendPay;
    m_sendPay = new SendPayFlow(chain(), std::move(deps), this);
    buildPanelActions();
    connect(m_sendPay, &SendPayFlow::busyChanged, this, &CreateOrderPage::refreshPanel);
    loadTableAreas();
    refreshPanel();
}

void CreateOrderPage::loadTableAreas()
{
    if (!m_panelServices.tables) {
        return;
    }
    QCoro::connect(
        TableContext::areasOrNone(m_panelServices.tables), this, [this](QList<TableArea> areas) {
            m_tableAreas = std::move(areas);
            refreshPanel();
        });
}

void CreateOrderPage::resetCart()
{
    m_state->resetCart();
}

void CreateOrderPage::refreshPanel()
{
    CartChain &cart = chain();
    const OrderContext &context = cart.context();

    OrderDetails details;
    details.order = m_cart;
    details.orderType = send_pay::orderTypeOf(cart);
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
    details.primaryBusy = m_sendPay && m_sendPay->isBusy();
    if (m_lines) {
        details.pendingQuantities = m_lines->pendingQuantities();
    }

    const QPointer<CreateOrderPage> self(this);
    const QPointer<CartChain> chainGuard(&cart);
    const auto run = [self](QCoro::Task<void> (SendPayFlow::*action)()) {
        return [self, action] {
            if (self && self->m_sendPay) {
                QCoro::connect((self->m_sendPay->*action)(), self.data(), [] {});
            }
        };
    };
    if (m_sendPay) {
        details.onPrimary = run(&SendPayFlow::send);
        details.onPay = run(&SendPayFlow::pay);
    }
    details.onClear = [self] {
        if (self) {
            self->resetCart();
        }
    };
    // The context chips change the context the next cart change is made with; patching a cart
    // that already exists with them belongs to the order context edits.
    details.onAreaChanged = [chainGuard](QString areaId) {
        if (chainGuard) {
            chainGuard->updateContext([&areaId](OrderContext &c) { c.tableAreaId = areaId; });
        }
    };
    details.onTableChanged = [chainGuard](std::optional<QString> tableId) {
        if (chainGuard) {
            chainGuard->updateContext([&tableId](OrderContext &c) { c.tableId = tableId; });
        }
    };
    details.onOrderSourceChanged = [chainGuard](OrderSourceDialogResult result) {
        if (!chainGuard) {
            return;
        }
        chainGuard->updateContext([&result](OrderContext &c) {
            c.orderDate = result.orderDate;
            c.orderSourceCode = result.orderSourceCode;
            if (result.orderSourceCode && result.orderSourceName) {
                c.orderSourceChoice
                    = std::make_pair(*result.orderSourceCode, *result.orderSourceName);
            }
            c.phoneIsCollection = result.isCollection;
            if (c.orderType == OrderType::delivery || c.orderType == OrderType::collection) {
                c.orderType = result.isCollection ? OrderType::collection : OrderType::delivery;
            }
        });
    };
    details.onCustomerTap = [self] {
        if (self) {
            self->showCustomerList();
        }
    };

    bindLineActions(details);

    // Kept alive while the panel is built: the environment points into it.
    const std::shared_ptr<TerminalDetails> terminal = m_config->terminalDetails();
    OrderDetailsEnvironment env;
    env.layout = PosLayout::of(this);
    env.currencySymbol = m_config->currencySymbol().value_or(QStringLiteral("£"));
    env.context = this;
    if (m_panelServices.customers) {
        env.customers = m_panelServices.customers();
    }
    if (m_panelServices.orders) {
        env.orders = m_panelServices.orders();
    }
    if (!m_picker) {
        m_picker = std::make_shared<TouchDateTimePicker>();
    }
    env.picker = m_picker;
    env.bus = m_bus;
    env.loggingEnabled = [config = m_config] {
        const auto &t = config->terminalDetails();
        return t && t->enableLogging.value_or(false);
    };
    env.actions = OrderActionContext::current(*m_config);
    env.store = terminal && terminal->store ? &*terminal->store : nullptr;
    env.tableAreas = m_tableAreas;
    env.openTables = TableContext::tablesWithOpenOrders(
        CacheOrderService::storedOrdersByFilter(), cart.cartId());

    PosOrderPanelModel model = order_details::build(details, env);
    m_panel->setFixedWidth(qRound(model.layout.orderPanelWidth()));
    m_panel->setContent(std::move(model));
}

HeaderPanelSettings CreateOrderPage::headerSettings()
{
    HeaderPanelSettings settings;
    settings.orderType = EnumValue<OrderType>(send_pay::orderTypeOf(chain()));
    // The X and Z reads: over the menu area, or the float dialog when no shift is open.
    const QPointer<CreateOrderPage> self(this);
    settings.onShowXZReads = [self](std::optional<Shift> shift) {
        if (self && self->m_shiftReads) {
            self->m_shiftReads->showXZReads(std::move(shift));
        }
    };
    settings.onOrderModeChanged = [self](PosOrderMode mode) {
        if (self) {
            self->onOrderModeChanged(mode);
        }
    };
    settings.onProductPicked = [self](QString categoryId, QString productId) {
        if (!self) {
            return;
        }
        QCoro::connect(
            self->m_navigator->navigateToProduct(std::move(categoryId), std::move(productId)),
            self.data(), [] {});
    };
    return settings;
}

// --- Menu ---------------------------------------------------------------------------------------

void CreateOrderPage::loadBrands()
{
    m_navigator->setBrands(m_config->virtualBrands().value_or(QList<VirtualBrand> {}),
        m_config->selectedVirtualBrand());
    m_navigator->setSelectedBrandId(m_config->selectedVirtualBrandId());
}

void CreateOrderPage::onBusMessage(BroadcastMessage message)
{
    switch (message) {
    case BroadcastMessage::brandChanged:
        loadBrands();
        m_navigator->refreshMenu();
        break;
    case BroadcastMessage::menuUpdated:
        m_navigator->onMenuUpdated();
        break;
    case BroadcastMessage::openCustomerDetails:
        onOpenCustomerDetails();
        break;
    default:
        break;
    }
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

MenuInputs CreateOrderPage::menuInputs()
{
    const MenuLevelState &state = m_navigator->state();
    const QPointer<MenuNavigator> nav(m_navigator);
    const auto call = [nav](void (MenuNavigator::*action)()) {
        return [nav, action] {
            if (nav) {
                (nav.data()->*action)();
            }
        };
    };

    MenuInputs in;
    in.items = state.menuItems;
    in.railItems = state.rootItems;
    in.selectedRailId = m_navigator->selectedRailId();
    if (m_menuServices.navigation) {
        in.breadcrumbSegments = m_menuServices.navigation->getBreadcrumbSegments();
    }
    in.showBack = state.currentItem.has_value();
    in.isEditing = state.editMode;
    in.isFeatured = state.currentItem && state.currentItem->itemId == PosMenu::kFeaturedId;
    if (state.currentItem && state.currentItem->type == MenuItemType::category) {
        in.parentColor = state.currentItem->color;
    }

    if (state.selectedBrand) {
        in.brandName = brandLabel(*state.selectedBrand);
    } else {
        in.storeLabel = m_config->storeName();
    }
    if (m_navigator->hasMultipleBrands()) {
        const QPointer<CreateOrderPage> self(this);
        in.onBrandLongPress = [self] {
            if (self) {
                self->showBrandSheet();
            }
        };
    }

    // The product being put together, with its option groups.
    if (state.hasSelectedSides) {
        in.showOptions = true;
        bool complete = true;
        QHash<qint64, int> chosen;
        for (const SelectedSide &side : state.selectedSides) {
            complete = complete && side.canAdd();
            for (const auto &[valueId, quantity] : side.getSelectedItems()) {
                chosen.insert(valueId, chosen.value(valueId) + quantity);
            }
        }
        in.sidesComplete = complete;
        in.chosenQuantities = std::move(chosen);
        if (const SelectedSide *open = state.openSide()) {
            in.selectedSide = *open;
            in.focusedValueId = open->lastTouched();
            in.showStepper = open->lastTouched().has_value();
        }
    }
    if (state.currentItem) {
        in.currentItemType = state.currentItem->type;
        if (const auto *product = state.currentItem->record<Product>()) {
            in.basePrice = product->price;
            in.productDescription = product->description;
        }
    }

    in.onItemTap = [nav](const MenuItem &item) {
        if (nav) {
            nav->onTileTap(item);
        }
    };
    in.onRailTap = [nav](const MenuItem &item) {
        if (nav) {
            nav->onRailTap(item);
        }
    };
    in.onBreadcrumbTap = [nav](int index) {
        if (nav) {
            nav->onBreadcrumbTap(index);
        }
    };
    in.onAdd = call(&MenuNavigator::onAdd);
    in.onIncrease = call(&MenuNavigator::onIncrease);
    in.onDecrease = call(&MenuNavigator::onDecrease);
    in.onBack = call(&MenuNavigator::onBack);
    in.onHome = call(&MenuNavigator::onHomeTap);
    fillRepeatLastOrder(in);
    m_dealBuilder->fillInputs(in);
    return in;
}

void CreateOrderPage::rebuildMenu()
{
    const MenuLevelState &state = m_navigator->state();
    if (state.menuError) {
        m_errorText->setText(state.menuError->message);
        m_menuStack->setCurrentWidget(m_errorView);
        return;
    }
    if (state.menuLoading || repeatInProgress()) {
        m_menuStack->setCurrentWidget(m_loadingView);
        return;
    }
    if (showCustomerPanel()) {
        return;
    }
    const MenuInputs inputs = menuInputs();
    MenuPanelContext context;
    context.currencySymbol = m_config->currencySymbol();
    context.snooze = m_menuServices.snooze.get();
    context.counts = &MenuCounts::process();
    context.menuController = m_menuServices.menuBusy.get();
    const std::shared_ptr<AppConfig> config = m_config;
    context.sheets = PosSnoozeSheets::sheetsFor(
        this, m_menuServices.snooze, [config]() -> std::optional<QString> {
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
        m_counts->show(PosMenu::countKeys(inputs.railItems));
        m_menuView->setContent(layout, PosMenu::gridModel(inputs, context));
        m_menuStack->setCurrentWidget(m_menuView);
        break;
    }
}

void CreateOrderPage::showNotice(const MenuNotice &notice)
{
    PosToast::show(this, notice.text, toastKind(notice.tone));
}

void CreateOrderPage::showBrandSheet()
{
    const MenuLevelState &state = m_navigator->state();
    QList<PosTouchPickerItem<QString>> items;
    for (const VirtualBrand &brand : state.brands) {
        PosTouchPickerItem<QString> item;
        item.value = brand.id;
        item.label = brandLabel(brand);
        items.append(std::move(item));
    }
    const std::optional<QString> selected
        = state.selectedBrand ? std::optional<QString>(state.selectedBrand->id) : std::nullopt;
    PosTouchPickerOptions<QString> options;
    options.subtitle = tr("The menu and receipts switch to the brand you pick.");
    const QPointer<MenuNavigator> nav(m_navigator);
    QCoro::connect(PosTouchPicker::show<QString>(this, tr("Select brand"), std::move(items),
                       selected, kBrandColumns, kBrandTileHeight, std::move(options)),
        this, [nav](const std::optional<QString> &picked) {
            // Dismissing the sheet changes nothing; pickBrand ignores the current brand.
            if (nav && picked) {
                QCoro::connect(nav->pickBrand(*picked), nav.data(), [] {});
            }
        });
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
    connect(retry, &PosButton::clicked, this, [this] { m_navigator->retry(); });
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return m_errorView;
}
