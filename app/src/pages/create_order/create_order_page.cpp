#include "pages/create_order/create_order_page.h"

#include "config/app_config.h"
#include "pages/create_order/menu/models/options_model.h"
#include "pages/create_order/menu/models/pos_menu.h"
#include "pages/create_order/menu/pos_menu_view.h"
#include "pages/create_order/menu/pos_options_view.h"
#include "pages/create_order/order_panel/model/pos_order_mapper.h"
#include "pages/create_order/order_panel/pos_order_panel_view.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "cache/menu_sync_service.h"
#include "services/menu_snooze_service.h"
#include "services/terminal_settings_safety.h"
#include "shared/components/design/pos_action_sheet.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/status_bar_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr qreal kMenuSpinnerSize = 36;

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
    loadingLayout->addWidget(new PosSpinner(kMenuSpinnerSize, m_loadingView), 0, Qt::AlignCenter);
    m_menuStack->addWidget(m_menuView);
    m_menuStack->addWidget(m_optionsView);
    m_menuStack->addWidget(m_loadingView);
    m_menuStack->addWidget(buildErrorView());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 12, 12);
    body->addWidget(m_menuStack, 1);
    body->addWidget(m_panel);
    layout->addLayout(body, 1);
    layout->addWidget(m_statusBar);

    if (!cart.snooze) {
        cart.snooze = m_menuServices.snooze.get();
    }
    m_state = new CreateOrderPageState(std::move(cart), this);
    connect(m_state, &CreateOrderPageState::notice, this, &CreateOrderPage::showNotice);
    connect(&m_state->chain(), &CartChain::cartChanged, this, &CreateOrderPage::showCart);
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
    deps.storeBrandChoice = [config](QString brandId) {
        return config->setSelectedVirtualBrand(std::move(brandId));
    };
    const std::weak_ptr<BroadcastService> bus = m_bus;
    deps.announceBrandChanged = [bus] {
        if (const auto shared = bus.lock()) {
            shared->broadcast(BroadcastMessage::brandChanged);
        }
    };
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
    connect(m_navigator, &MenuNavigator::changed, this, &CreateOrderPage::scheduleMenuRebuild);
    connect(m_navigator, &MenuNavigator::menuChanged, this, &CreateOrderPage::scheduleMenuRebuild);
    connect(m_navigator, &MenuNavigator::notice, this, &CreateOrderPage::showNotice);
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
    m_statusBar->setOrderId(m_cart ? std::optional<QString>(m_cart->id) : std::nullopt);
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
    const QString symbol = m_config->currencySymbol().value_or(QStringLiteral("£"));
    const Order *order = m_cart ? &*m_cart : nullptr;
    PosOrderPanelModel model;
    model.layout = PosLayout::of(this);
    model.mode = PosOrderPanelMode::create;
    PosLineKeyMap keys;
    model.groups = PosOrderMapper::groups(order, symbol, true, keys);
    const bool hasLines = PosOrderPanelViewState::hasLines(model.groups);
    model.totals = PosOrderMapper::totals(order, symbol);
    std::tie(model.payLabel, model.payState) = PosOrderMapper::pay(order, symbol, hasLines);
    model.header.title
        = PosOrderMapper::orderTypeLabel(order ? knownValue(order->orderType) : std::nullopt);
    model.header.subtitle = order && order->orderId >= 0
        ? QLatin1Char('#') + QString::number(order->orderId)
        : tr("New order");
    model.orderNote = order ? order->notes : std::nullopt;
    model.primaryLabel = tr("Send");
    model.sendDisabledHint = PosOrderMapper::sendDisabledHint(order, hasLines, nullptr);
    model.hintAlert = true;
    model.emptyTitle = tr("Your cart is empty");
    model.emptySubtitle = tr("Start by selecting items from the menu");
    m_panel->setFixedWidth(qRound(model.layout.orderPanelWidth()));
    m_panel->setContent(std::move(model));
}

HeaderPanelSettings CreateOrderPage::headerSettings()
{
    HeaderPanelSettings settings;
    settings.orderType = m_cart ? m_cart->orderType : std::nullopt;
    // The shift reports panel comes with the shift reports; until then staff are told where
    // the check led.
    const QPointer<CreateOrderPage> self(this);
    settings.onShowXZReads = [self](std::optional<Shift> shift) {
        if (!self) {
            return;
        }
        PosToast::show(self.data(),
            shift ? tr("Shift reports for the open shift are not available on this terminal yet")
                  : tr("No shift is open · starting a shift is not available on this terminal "
                       "yet"));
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
    m_navigator->setBrands(
        m_config->virtualBrands().value_or(QList<VirtualBrand> {}), m_config->selectedVirtualBrand());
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
    if (state.menuLoading) {
        m_menuStack->setCurrentWidget(m_loadingView);
        return;
    }
    const MenuInputs inputs = menuInputs();
    MenuPanelContext context;
    context.currencySymbol = m_config->currencySymbol();
    context.snooze = m_menuServices.snooze.get();
    const PosLayout layout = PosLayout::of(this);
    if (PosMenu::viewFor(inputs) == MenuPanelView::options) {
        m_optionsView->setContent(layout, PosOptions::optionsModel(inputs, context));
        m_menuStack->setCurrentWidget(m_optionsView);
    } else {
        m_menuView->setContent(layout, PosMenu::gridModel(inputs, context));
        m_menuStack->setCurrentWidget(m_menuView);
    }
}

void CreateOrderPage::showNotice(const MenuNotice &notice)
{
    PosToast::show(this, notice.text, toastKind(notice.tone));
}

void CreateOrderPage::showBrandSheet()
{
    const MenuLevelState &state = m_navigator->state();
    QList<PosActionSheetItem> items;
    const QPointer<MenuNavigator> nav(m_navigator);
    for (const VirtualBrand &brand : state.brands) {
        PosActionSheetItem item;
        item.label = brandLabel(brand);
        const QString id = brand.id;
        item.onTap = [nav, id] {
            if (nav) {
                QCoro::connect(nav->pickBrand(id), nav.data(), [] {});
            }
        };
        items.append(std::move(item));
    }
    PosActionSheetOptions options;
    options.grid = true;
    QCoro::connect(
        PosActionSheet::show(this, std::move(items), tr("Select brand"), options), this, [] {});
}

QWidget *CreateOrderPage::buildErrorView()
{
    m_errorView = new QWidget(m_menuStack);
    m_errorView->setObjectName(QStringLiteral("createOrderMenuError"));
    auto *layout = new QVBoxLayout(m_errorView);
    layout->addStretch(1);
    m_errorText = new QLabel(m_errorView);
    m_errorText->setObjectName(QStringLiteral("createOrderMenuErrorText"));
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    layout->addWidget(m_errorText);
    auto *retry = new PosButton(tr("Retry"), PosButtonKind::primary, PosButtonSize::md, m_errorView);
    retry->setObjectName(QStringLiteral("createOrderMenuRetry"));
    connect(retry, &PosButton::clicked, this, [this] { m_navigator->retry(); });
    layout->addWidget(retry, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return m_errorView;
}
