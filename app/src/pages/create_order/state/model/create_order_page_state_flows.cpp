// The whole order-taking screen's state: the menu, deals, line changes and edits, the order
// context edits, repeat order, the customer panel, Send and Pay, wired to one cart chain and to
// each other here. The screen reaches staff only through the UI port.
#include "pages/create_order/state/model/create_order_page_state.h"

#include "cache/cache_order_service.h"
#include "cache/menu_sync_service.h"
#include "config/app_config.h"
#include "pages/create_order/state/model/cart_item_edit.h"
#include "pages/create_order/state/model/cart_line_changes.h"
#include "pages/create_order/state/model/create_order_ui_port.h"
#include "pages/create_order/state/model/customer_panel_flow.h"
#include "pages/create_order/state/model/deal_builder.h"
#include "pages/create_order/state/model/order_context_edits.h"
#include "pages/create_order/state/model/repeat_order_flow.h"
#include "pages/create_order/state/model/send_pay_flow.h"
#include "server/customer_service.h"
#include "server/dto/terminal_details.h"
#include "services/menu_snooze_service.h"
#include "services/terminal_settings_safety.h"
#include "shared/components/menu/models/menu_counts.h"
#include "shared/components/menu/models/menu_inputs.h"
#include "shared/components/menu/models/pos_menu.h"
#include "shared/components/order_details/model/order_timing_state.h"
#include "shared/components/order_details/model/table_choice.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/controllers/flag_controller.h"
#include "utils/logging.h"

#include <QPointer>

namespace {

// The screen and flow callbacks that return this are ordinary lambdas, not coroutines: they check
// their guard when called, then hand back either the flow's own task or this finished one, so a
// caller can await the result either way.
QCoro::Task<void> nothingLeftToDo()
{
    co_return;
}

// A question asked of a screen already gone: the answer is no.
QCoro::Task<bool> refusedWithoutScreen()
{
    co_return false;
}

// An add that reached a state already gone.
QCoro::Task<AddOutcome> addToAStateGone()
{
    co_return AddOutcome::dropped;
}

// Runs an operation of the state to its end; what it came to is the operation's to show.
void runDetached(QObject *owner, QCoro::Task<void> task)
{
    // QCoro tasks start running when they are created, so the operation has already reached its
    // first wait here. Connecting to `owner` ties the empty continuation to that object's
    // lifetime, and nothing reads a result.
    QCoro::connect(std::move(task), owner, [] {});
}

// An unset text becomes an invalid QVariant, which keeps "not known" apart from a text that is set
// but empty.
QVariant reportTextOrNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// The three keys are present in each report, with a null value where the terminal has no details.
// The store name is read from the configuration itself, so it can be there while both ids are
// null. `config` must not be null.
QVariantMap terminalReportContext(const std::shared_ptr<AppConfig> &config)
{
    QVariantMap context;
    const auto &terminal = config->terminalDetails();
    context.insert(
        QStringLiteral("terminalId"), terminal ? reportTextOrNull(terminal->id) : QVariant());
    context.insert(
        QStringLiteral("storeId"), terminal ? reportTextOrNull(terminal->storeId) : QVariant());
    context.insert(QStringLiteral("storeName"), reportTextOrNull(config->storeName()));
    return context;
}

} // namespace

// The cart-only constructor receives a copy of `services.cart`, which is why the whole set can
// still be moved into m_services afterwards and `m_services.cart.bus` read below. The body then
// fills defaults, builds the flows, connects the outside services, and loads last.
CreateOrderPageState::CreateOrderPageState(CreateOrderServices services, CreateOrderUiPort &ui,
    std::optional<Order> initialCart, QObject *parent)
    : CreateOrderPageState(services.cart, parent)
{
    m_services = std::move(services);
    m_ui = &ui;
    // A borrowed pointer: m_services keeps the snooze service alive. It is declared before m_deps,
    // so it is also destroyed after it.
    if (!m_deps.snooze) {
        m_deps.snooze = m_services.menu.snooze.get();
    }
    // updateMenuBusy writes to this flag without a null check, the first time from inside
    // buildFlows, so it has to exist before that call. A flag handed in by the screen is kept, and
    // whoever shares it sees the same value.
    if (!m_services.menu.menuBusy) {
        m_services.menu.menuBusy = std::make_shared<FlagController>(false);
    }
    if (!m_services.panel.shiftScreen.status) {
        m_services.panel.shiftScreen.status = m_services.panel.shifts;
    }
    // Notices from the navigator, the deal builder and the line edit are forwarded to this one
    // signal, so a single connection brings them to staff. It is made before the flows are built.
    connect(this, &CreateOrderPageState::notice, this,
        [this](const MenuNotice &shown) { m_ui->toast(shown); });
    // The context decides what the panel and the header show, and whether the menu offers a
    // repeat: a switch to phone waits for the customer before the cart is patched, yet the
    // screen shows the phone order at once.
    connect(m_chain, &CartChain::contextChanged, this, [this] {
        Q_EMIT panelChanged();
        Q_EMIT menuChanged();
    });
    // Must come before the subscription, the two checks and the first cart: the handlers
    // registered below use m_navigator and m_customerFlow without null checks.
    buildFlows();
    if (m_services.cart.bus) {
        const QPointer<CreateOrderPageState> self(this);
        m_busSubscription = m_services.cart.bus->subscribe([self](BroadcastMessage message) {
            if (self) {
                self->onBusMessage(message);
            }
        });
    }
    // The settings check here and the menu sync hold below take a function, not a value, so the
    // answer is worked out from the menu's state at the moment they ask.
    if (m_services.config) {
        m_services.config->settingsSafety().registerCheck(
            this, [this] { return isBusyForSettings(); });
    }
    if (m_services.menu.menuSync) {
        m_services.menu.menuSync->hold(this, [this] { return isDealInProgress(); });
    }
    // By now the flows are connected, so a context change made by the first cart reaches the panel
    // and the menu. The brands go to the navigator before its first refresh, while the table areas
    // arrive later and announce themselves through panelChanged.
    start(std::move(initialCart));
    loadBrands();
    loadTableAreas();
    m_navigator->refreshMenu();
}

// The build order follows what the flows need of each other. The deal builder comes first because
// it adds its hooks to the navigator's dependencies; the navigator comes next; the line edit,
// which takes a reference to the navigator, comes after both. Callbacks that point forward to a
// flow not yet built look it up through `self` when they run.
void CreateOrderPageState::buildFlows()
{
    const std::shared_ptr<AppConfig> config = m_services.config;
    const std::shared_ptr<CartService> carts = m_deps.carts;
    const QPointer<CreateOrderPageState> self(this);
    const CreateOrderMenuServices &menu = m_services.menu;

    MenuNavigatorDeps nav;
    nav.menuService = menu.menuService;
    nav.dealService = menu.dealService;
    nav.navigation = menu.navigation;
    nav.snooze = menu.snooze.get();
    nav.timers = m_deps.timers;
    nav.addProduct = [self](MenuItem item) -> QCoro::Task<AddOutcome> {
        if (!self) {
            return addToAStateGone();
        }
        return self->handleAddProduct(std::move(item));
    };
    nav.storeBrandChoice
        = [config](QString brandId) { return config->setSelectedVirtualBrand(std::move(brandId)); };
    // Held weakly, so the navigator's callback does not keep the bus alive; once the bus is gone
    // the announcement is dropped. While it lives, the broadcast also comes back to this state,
    // where onBusMessage reads the brand from the configuration again and refreshes the menu.
    const std::weak_ptr<BroadcastService> bus = m_deps.bus;
    nav.announceBrandChanged = [bus] {
        if (const auto shared = bus.lock()) {
            shared->broadcast(BroadcastMessage::brandChanged);
        }
    };

    DealBuilderDeps deal;
    deal.chain = m_chain;
    // The callback holds its own shared reference to the cart service, so it stays valid for as
    // long as the flow keeps the callback.
    deal.cartService = [carts] { return carts; };
    deal.dealService = menu.dealService;
    deal.currencySymbol = [config] { return config->currencySymbol(); };
    deal.loggingEnabled = [config] { return config->loggingEnabled(); };
    deal.reportContext = [config] { return terminalReportContext(config); };
    deal.adoptCart = [self](Order order) {
        if (self) {
            self->settleCart(std::move(order));
        }
    };
    m_dealBuilder = new DealBuilder(std::move(deal), this);
    connect(m_dealBuilder, &DealBuilder::notice, this, &CreateOrderPageState::notice);
    // Has to run before `nav` is moved into the navigator, since hooks added later would not reach
    // it. setNavigator below closes the circle in the other direction.
    DealBuilder::attach(nav, m_dealBuilder);
    // m_edit is still null at this point and is set in buildLineFlows, hence the check at call
    // time: saving without an edit flow finishes at once and changes nothing.
    nav.handleSaveEditedCartItem = [self]() -> QCoro::Task<void> {
        if (!self || !self->m_edit) {
            return nothingLeftToDo();
        }
        return self->m_edit->handleSaveEditedCartItem();
    };
    nav.endEdit = [self] {
        if (self && self->m_edit) {
            self->m_edit->endEdit();
        }
    };
    m_navigator = new MenuNavigator(std::move(nav), this);
    m_dealBuilder->setNavigator(m_navigator);

    // The cart side reaches the menu through these hooks alone. They guard the navigator, not the
    // state, and with the navigator gone an item simply has no chosen options.
    const QPointer<MenuNavigator> navGuard(m_navigator);
    CartMenuHooks hooks;
    hooks.chosenOptions = [navGuard](const MenuItem &item) {
        return navGuard ? navGuard->chosenOptions(item) : QList<AddProductOptionRequest> {};
    };
    hooks.afterAdd = [navGuard] {
        if (navGuard) {
            navGuard->afterAdd();
        }
    };
    hooks.resetMenu = [navGuard] {
        if (navGuard) {
            navGuard->onHomeTap();
        }
    };
    setMenuHooks(std::move(hooks));

    // Counts, snoozed products and the navigator's own changes all end in menuChanged. The signal
    // carries no data, so a listener asks for the menu's content again.
    m_counts = new MenuCountsLoader(menu.menuService, nullptr, this);
    connect(m_counts, &MenuCountsLoader::countsChanged, this, &CreateOrderPageState::menuChanged);
    if (menu.snooze) {
        connect(menu.snooze.get(), &MenuSnoozeService::changesChanged, this,
            &CreateOrderPageState::menuChanged);
    }
    connect(m_navigator, &MenuNavigator::changed, this, &CreateOrderPageState::menuChanged);
    connect(m_navigator, &MenuNavigator::menuChanged, this, &CreateOrderPageState::menuChanged);
    connect(m_navigator, &MenuNavigator::notice, this, &CreateOrderPageState::notice);
    // The menu's busy flag: an Add waiting for its answer, or counted cart changes (adds,
    // edited-line saves) still on the chain. The options view keeps Add disabled meanwhile.
    connect(
        m_navigator, &MenuNavigator::addingChanged, this, &CreateOrderPageState::updateMenuBusy);
    connect(m_chain, &CartChain::busyChanged, this, &CreateOrderPageState::updateMenuBusy);
    // Sets the flag from the real state once, so that a flag handed in with an old value does not
    // keep Add disabled. It needs both the navigator and the chain.
    updateMenuBusy();

    buildLineFlows();
    buildPanelFlows();
}

void CreateOrderPageState::buildLineFlows()
{
    const QPointer<CreateOrderPageState> self(this);
    const std::shared_ptr<CartService> carts = m_deps.carts;
    // A missing screen counts as a refusal, so an operation that needs a manager does not go ahead
    // when nobody can be asked.
    const auto managerAuth = [self](QString reason) -> QCoro::Task<bool> {
        return self ? self->m_ui->requireManagerAuth(std::move(reason)) : refusedWithoutScreen();
    };
    // `generation` is passed on untouched: recovery needs the one the failed change captured, not
    // the chain's current one. The caller gets a task and can wait until recovery has ended.
    const auto recover = [self](CartReplacedException error, int generation) {
        return self ? self->recoverFor(std::move(error), generation) : nothingLeftToDo();
    };
    // Both line flows hand their answers to settleCart rather than to the chain, so the owner's
    // current cart follows the screen's.
    const auto settle = [self](Order order) {
        if (self) {
            self->settleCart(std::move(order));
        }
    };

    CartLineDeps lines;
    lines.cartService = [carts] { return carts; };
    lines.timers = m_deps.timers;
    lines.requireManagerAuth = managerAuth;
    lines.recoverReplacedCart = recover;
    lines.applyCart = settle;
    m_lines = new CartLineChanges(*m_chain, std::move(lines), this);
    connect(m_lines, &CartLineChanges::pendingChanged, this, &CreateOrderPageState::panelChanged);

    CartItemEditDeps edit;
    edit.menuService = m_services.menu.menuService;
    edit.cartService = [carts] { return carts; };
    edit.navigation = m_services.menu.navigation;
    edit.snooze = m_services.menu.snooze.get();
    edit.requireManagerAuth = managerAuth;
    edit.recoverReplacedCart = recover;
    edit.applyCart = settle;
    edit.notify = [self](const MenuNotice &shown) {
        if (self) {
            Q_EMIT self->notice(shown);
        }
    };
    m_edit = new CartItemEdit(*m_chain, *m_navigator, std::move(edit), this);
}

void CreateOrderPageState::buildPanelFlows()
{
    const QPointer<CreateOrderPageState> self(this);
    const std::shared_ptr<CartService> carts = m_deps.carts;
    const std::shared_ptr<AppConfig> config = m_services.config;
    const CreateOrderPanelServices &panel = m_services.panel;
    // Makes a toast function for a fixed tone: toastIn(MenuNotice::Tone::error) gives a function
    // that takes a text and shows it as an error, and that does nothing once the state is gone.
    const auto toastIn = [self](MenuNotice::Tone tone) {
        return [self, tone](const QString &text) {
            if (self) {
                self->toast(tone, text);
            }
        };
    };
    const auto settle = [self](Order order) {
        if (self) {
            self->settleCart(std::move(order));
        }
    };
    // The factory is called once, so the context edits, the repeat flow and customerService()
    // share one instance. Without a factory, or when it gives null, there is no customer panel.
    const std::shared_ptr<CustomerService> customers
        = panel.customers ? panel.customers() : std::shared_ptr<CustomerService>();
    m_customerService = customers;

    OrderContextEditServices edits;
    edits.carts = carts;
    // The service is fetched here and kept, whereas Send and Pay below receives the factory
    // itself.
    edits.orders = panel.orders ? panel.orders() : nullptr;
    edits.customers = customers;
    edits.timers = m_deps.timers;
    edits.showInfoToast = toastIn(MenuNotice::Tone::information);
    edits.showErrorToast = toastIn(MenuNotice::Tone::error);
    // The customer flow is created further down in this method, after the context edits, so it is
    // looked up when the callback runs.
    edits.closeCustomerView = [self] {
        if (self && self->m_customerFlow) {
            self->m_customerFlow->closeCustomerView();
        }
    };
    edits.openCustomerView = [self](const std::optional<Customer> &) {
        if (self && self->m_customerFlow) {
            self->m_customerFlow->openCallerRecord(std::nullopt);
        }
    };
    edits.loggingEnabled = [config] { return config->loggingEnabled(); };
    // Unlike the line flows, the context edits get no task to wait for: recovery is started here
    // and runs on by itself. The error is copied into it, because the reference may not outlive
    // this call.
    edits.recoverReplacedCart = [self](const CartReplacedException &error, int generation) {
        if (self) {
            runDetached(self.data(), self->recoverFor(error, generation));
        }
    };
    edits.settleCart = settle;
    // A null sheet means that the screen offers no discounts. The flag is taken now because
    // `edits` is moved away on the next line; offersDiscounts reads it later.
    edits.discounts = m_ui->discountsSheet();
    m_hasDiscounts = edits.discounts != nullptr;
    m_contextEdits = new OrderContextEdits(*m_chain, std::move(edits), {}, this);

    RepeatOrderScreen repeat;
    repeat.carts = carts;
    repeat.menu = m_services.menu.menuService ? m_services.menu.menuService() : nullptr;
    repeat.customers = customers;
    repeat.confirmDiscardCurrentBasket = [self]() -> QCoro::Task<bool> {
        return self ? self->m_ui->confirmDiscardBasket() : refusedWithoutScreen();
    };
    repeat.showReportDialog = [self](RepeatOrderReport report) -> QCoro::Task<void> {
        return self ? self->m_ui->showRepeatReport(std::move(report)) : nothingLeftToDo();
    };
    repeat.showInfoToast = toastIn(MenuNotice::Tone::information);
    repeat.showSuccessToast = toastIn(MenuNotice::Tone::success);
    // Names a customer only while the panel is open on a record. With the panel closed, or open on
    // its list, the answer is none, even if detailCustomerId still holds an id.
    repeat.shownCustomerId = [self]() -> std::optional<QString> {
        if (!self || !self->m_customerFlow) {
            return std::nullopt;
        }
        const CustomerPanelState &shown = self->m_customerFlow->state();
        return shown.showPanel && shown.showDetails ? shown.detailCustomerId : std::nullopt;
    };
    repeat.cartAdopted = [self](const Order &order) {
        if (self) {
            self->settleCart(order);
        }
    };
    // Uses both flows without null checks, so no repeat may run before this method has created
    // m_customerFlow, which happens after the repeat flow is made.
    repeat.resetPanelsAndMenu = [self] {
        if (!self) {
            return;
        }
        self->m_customerFlow->closeCustomerView();
        self->m_navigator->onHomeTap();
    };
    repeat.loggingEnabled = [config] { return config->loggingEnabled(); };
    m_repeat = new RepeatOrderFlow(*m_chain, std::move(repeat), this);
    connect(m_repeat, &RepeatOrderFlow::repeatInProgressChanged, this,
        &CreateOrderPageState::menuChanged);

    // Customer failures are reported with ids and flags only (the flow and the form build the
    // context), and only while the terminal asks for reports.
    CustomerPanelFlow::Options flowOptions;
    flowOptions.report = [self](std::exception_ptr error, QVariantMap context) {
        if (self) {
            self->reportCustomerFailure(std::move(error), std::move(context));
        }
    };
    flowOptions.terminalContext = [config] { return terminalReportContext(config); };
    m_customerFlow = new CustomerPanelFlow(*m_chain, carts, std::move(flowOptions), this);
    connect(m_customerFlow, &CustomerPanelFlow::changed, this, &CreateOrderPageState::menuChanged);

    SendPayDeps pay;
    pay.orderCache = panel.orderCache;
    pay.orders = panel.orders;
    pay.requireOpenShift = [self](QString action) -> QCoro::Task<bool> {
        return self ? self->m_ui->requireOpenShift(std::move(action)) : refusedWithoutScreen();
    };
    // Goes through the delayed reset, so the till is cleared after `resetDelay` and not within
    // this call.
    pay.resetCart = [self] {
        if (self) {
            self->resetCart();
        }
    };
    pay.setCart = settle;
    pay.openCustomerList = [self] {
        if (self) {
            self->openCustomerList();
        }
    };
    pay.toast = toastIn(MenuNotice::Tone::information);
    pay.paymentApproved = m_deps.paymentApproved;
    pay.paymentDialog = m_ui->paymentDialog();
    // Lets Send and Pay wait for edits still held back by their quiet time, so that the order does
    // not leave without them.
    pay.flushPendingChanges = [self]() -> QCoro::Task<void> {
        return self ? self->flushPendingEdits() : nothingLeftToDo();
    };
    // Returns a copy of the failed adds as they stand when asked, so adds that fail later show up
    // only in a later call.
    pay.failedAdds = [self] { return self ? self->m_failedAdds : FailedAdds {}; };
    m_sendPay = new SendPayFlow(*m_chain, std::move(pay), this);
    connect(m_sendPay, &SendPayFlow::busyChanged, this, &CreateOrderPageState::panelChanged);
    // Comes last, when the flows exist and `changed` is connected, so a panel opened for a waiting
    // caller reaches the screen. Later requests arrive over the bus as openCustomerDetails, with
    // the same caller id service.
    m_customerFlow->openPendingCaller(panel.callerId);
}

void CreateOrderPageState::reportCustomerFailure(
    std::exception_ptr error, QVariantMap context) const
{
    if (!m_services.config || !m_services.config->loggingEnabled()) {
        return;
    }
    // The details sit under their own "customer" key, apart from whatever else the report carries.
    platform::ReportScope scope;
    scope.contexts.insert(QStringLiteral("customer"), std::move(context));
    utils::reportException(error, platform::ReportLevel::Error, std::move(scope));
}

// Goes straight to the screen without emitting `notice`, so other listeners to that signal do not
// hear these texts.
void CreateOrderPageState::toast(MenuNotice::Tone tone, const QString &text)
{
    m_ui->toast(MenuNotice { tone, text });
}

void CreateOrderPageState::updateMenuBusy()
{
    // Either source is enough: with no Add waiting but an edited line still being saved on the
    // chain, the flag is true. It falls back to false only when both are done. menuChanged follows
    // even if the value stayed the same.
    m_services.menu.menuBusy->setFlag(m_navigator->isAdding() || m_chain->isBusy());
    Q_EMIT menuChanged();
}

// The error is taken by value because a coroutine's reference parameters can dangle once it
// suspends. No stack trace is at hand here, so an empty one is passed.
QCoro::Task<void> CreateOrderPageState::recoverFor(CartReplacedException error, int generation)
{
    // The line changes wait for the recovery; what it came to is the state's to show.
    co_await recoverReplacedCart(std::move(error), QString(), generation);
}

QCoro::Task<void> CreateOrderPageState::flushPendingEdits()
{
    // Every edit still waiting for its quiet time goes now: a product tapped joins the chain at
    // once (the order is not sent without it), so do notes; the quantities are sent and waited
    // for.
    const QPointer<CartLineChanges> lines(m_lines);
    // The order counts: product taps join the chain before the notes, and the quantities come last
    // because they are the part waited for.
    if (m_navigator) {
        m_navigator->settleUserActions();
    }
    if (m_contextEdits) {
        m_contextEdits->flushNotes();
    }
    if (lines) {
        // Nothing follows this wait, so no member is read after it, when the state may already be
        // gone.
        co_await lines->flushAll();
    }
}

void CreateOrderPageState::loadBrands()
{
    // A configuration without a brand list gives the navigator an empty one. The menu is not
    // reloaded here; both callers do that afterwards, once the navigator knows the brand.
    const std::shared_ptr<AppConfig> &config = m_services.config;
    m_navigator->setBrands(
        config->virtualBrands().value_or(QList<VirtualBrand> {}), config->selectedVirtualBrand());
    m_navigator->setSelectedBrandId(config->selectedVirtualBrandId());
}

void CreateOrderPageState::loadTableAreas()
{
    if (!m_services.panel.tables) {
        return;
    }
    // With `this` as the context, an answer that arrives after the state is destroyed is dropped,
    // which is what allows the plain `this` capture. Without a table service the list stays empty
    // and no signal is sent.
    QCoro::connect(
        TableContext::areasOrNone(m_services.panel.tables), this, [this](QList<TableArea> areas) {
            m_tableAreas = std::move(areas);
            Q_EMIT panelChanged();
        });
}

void CreateOrderPageState::onBusMessage(BroadcastMessage message)
{
    // The bus is shared, so messages not listed here are ignored. A brand change reads the brands
    // before the refresh, so the navigator does not reload under the previous brand; a menu update
    // leaves the brand as it is.
    switch (message) {
    case BroadcastMessage::brandChanged:
        loadBrands();
        m_navigator->refreshMenu();
        break;
    case BroadcastMessage::menuUpdated:
        m_navigator->onMenuUpdated();
        break;
    case BroadcastMessage::openCustomerDetails:
        m_customerFlow->onOpenCustomerDetails(m_services.panel.callerId);
        break;
    default:
        break;
    }
}

// --- What staff do -------------------------------------------------------------------------------

OrderType CreateOrderPageState::orderType() const
{
    // The repeat button asks through this method too, so the menu and Send judge the order type by
    // one rule.
    return send_pay::orderTypeOf(*m_chain);
}

void CreateOrderPageState::changeQuantity(const CartItem &line, int delta)
{
    m_lines->onQuantityChange(line, delta);
}

void CreateOrderPageState::deleteLine(CartItem line)
{
    // The line is taken by value and moved into the task, which can outlive this call and the
    // panel row that was tapped. Whether the line was deleted is not used here.
    QCoro::connect(m_lines->deleteCartItem(std::move(line)), this, [](bool) {});
}

void CreateOrderPageState::editLine(CartItem line)
{
    runDetached(this, m_edit->handleEditCartItem(std::move(line)));
}

void CreateOrderPageState::setTableArea(QString areaId)
{
    m_contextEdits->onAreaChanged(areaId);
}

void CreateOrderPageState::setTable(std::optional<QString> tableId)
{
    m_contextEdits->onTableChanged(tableId);
}

void CreateOrderPageState::setOrderSource(OrderSourceDialogResult result)
{
    runDetached(this, m_contextEdits->onOrderSourceChanged(std::move(result)));
}

void CreateOrderPageState::setLineNote(const CartItem &line, const QString &note)
{
    m_contextEdits->onItemNoteChanged(line, note);
}

void CreateOrderPageState::setOrderNote(QString note)
{
    runDetached(this, m_contextEdits->onOrderNoteChanged(std::move(note)));
}

void CreateOrderPageState::changeOrderMode(OrderModeSwitch to)
{
    runDetached(this, m_contextEdits->onOrderModeChanged(to));
}

void CreateOrderPageState::send()
{
    runDetached(this, m_sendPay->send());
}

void CreateOrderPageState::pay()
{
    runDetached(this, m_sendPay->pay());
}

void CreateOrderPageState::openDiscounts()
{
    runDetached(this, m_contextEdits->onDiscount());
}

bool CreateOrderPageState::offersDiscounts() const
{
    const std::optional<Order> &cart = m_chain->cart();
    // An absent item list and an empty one both mean no lines, so neither offers discounts.
    return m_hasDiscounts && cart && cart->cartItems && !cart->cartItems->isEmpty();
}

void CreateOrderPageState::openCustomerList()
{
    m_customerFlow->openList();
}

void CreateOrderPageState::openCustomerRecord()
{
    m_customerFlow->openCallerRecord(std::nullopt);
}

void CreateOrderPageState::repeatOrder(Order lastOrder, Customer customer)
{
    runDetached(this, m_repeat->handleRepeatOrder(std::move(lastOrder), std::move(customer)));
}

void CreateOrderPageState::navigateToProduct(QString categoryId, QString productId)
{
    runDetached(this, m_navigator->navigateToProduct(std::move(categoryId), std::move(productId)));
}

void CreateOrderPageState::pickBrand(QString brandId)
{
    runDetached(this, m_navigator->pickBrand(std::move(brandId)));
}

void CreateOrderPageState::retryMenu()
{
    m_navigator->retry();
}

bool CreateOrderPageState::repeatInProgress() const
{
    // The cart-only form has no repeat flow, which counts as no repeat under way.
    return m_repeat && m_repeat->repeatInProgress();
}

bool CreateOrderPageState::isBusy() const
{
    return m_navigator->hasPendingAction();
}

bool CreateOrderPageState::isBusyForSettings() const
{
    // The cart is the owner's, whose own check covers it; the screen answers for the menu.
    const MenuLevelState &menu = m_navigator->state();
    // The list of option groups is tested as well as the open one: a product whose groups are
    // filled in but none is open is still being put together, and a settings change would lose it.
    // Counted cart changes on the chain block too.
    return menu.menuLoading || menu.openSide() != nullptr || !menu.selectedSides.isEmpty()
        || m_chain->isBusy();
}

bool CreateOrderPageState::isDealInProgress() const
{
    const DealProgress &deal = m_navigator->state().deal;
    // Both tests are needed. Between two lines of a deal nothing is active, yet with one line
    // completed and the next not begun the second test still answers yes.
    return deal.activeDealLine.has_value() || !deal.completedDealLines.isEmpty();
}

// --- What the menu shows -------------------------------------------------------------------------

MenuInputs CreateOrderPageState::menuInputs() const
{
    // The inputs are a snapshot of the navigator's state, so they must be built again after a
    // change. The taps hold a guarded pointer, so a view that keeps old inputs after the navigator
    // is gone does nothing when tapped.
    const MenuLevelState &state = m_navigator->state();
    const QPointer<MenuNavigator> nav(m_navigator);
    // Wraps a navigator operation without arguments as a tap. QPointer has no `->*` operator,
    // hence the call through data().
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
    if (m_services.menu.navigation) {
        in.breadcrumbSegments = m_services.menu.navigation->getBreadcrumbSegments();
    }
    // At the top of the menu there is no current item, so no way back is shown.
    in.showBack = state.currentItem.has_value();
    in.isEditing = state.editMode;
    in.isFeatured = state.currentItem && state.currentItem->itemId == PosMenu::kFeaturedId;
    if (state.currentItem && state.currentItem->type == MenuItemType::category) {
        in.parentColor = state.currentItem->color;
    }
    // The brand's posStoreName is preferred, with its plain name as the fallback. The store label
    // is set only when no brand is selected, so the two are not filled together.
    if (state.selectedBrand) {
        in.brandName = state.selectedBrand->posStoreName.isEmpty()
            ? state.selectedBrand->name
            : state.selectedBrand->posStoreName;
    } else {
        in.storeLabel = m_services.config->storeName();
    }

    // The product being put together, with its option groups.
    if (state.hasSelectedSides) {
        in.showOptions = true;
        // Starts true, so a product without option groups counts as complete; one group that
        // cannot be added yet turns it false. The loop still runs to the end, because the
        // quantities of the remaining groups are needed.
        bool complete = true;
        QHash<qint64, int> chosen;
        for (const SelectedSide &side : state.selectedSides) {
            complete = complete && side.canAdd();
            for (const auto &[valueId, quantity] : side.getSelectedItems()) {
                // The same value can be chosen in more than one group, so quantities add up: 1 of
                // value 7 in one group and 2 in another start from the default 0 and give 1, then
                // 3.
                chosen.insert(valueId, chosen.value(valueId) + quantity);
            }
        }
        in.sidesComplete = complete;
        in.chosenQuantities = std::move(chosen);
        // The stepper needs a value to act on, so it appears once one has been touched in the open
        // group. With no open group these fields keep their defaults.
        if (const SelectedSide *open = state.openSide()) {
            in.selectedSide = *open;
            in.focusedValueId = open->lastTouched();
            in.showStepper = open->lastTouched().has_value();
        }
    }
    if (state.currentItem) {
        in.currentItemType = state.currentItem->type;
        // The record is null when the item holds something other than a product, and then price
        // and description stay at their defaults.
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
    // Comes last, so the deal builder works on inputs that are already filled and what it writes
    // stands.
    m_dealBuilder->fillInputs(in);
    return in;
}

// Ends in one of three ways: neither field set (a type without repeats, or a repeat already
// running), a reason why the button is disabled, or a tap handler. A delivery order without a
// customer gets the first reason; one whose customer has no last order gets the second.
void CreateOrderPageState::fillRepeatLastOrder(MenuInputs &in) const
{
    const OrderType type = orderType();
    if (type != OrderType::delivery && type != OrderType::collection) {
        return; // a takeaway or table order offers no repeat
    }
    const std::optional<Customer> &customer = m_chain->context().customer;
    if (!customer) {
        in.repeatDisabledReason = QStringLiteral("Needs a customer on the order");
        return;
    }
    if (!customer->lastOrder) {
        in.repeatDisabledReason = QStringLiteral("No previous order for this customer");
        return;
    }
    if (!m_repeat || m_repeat->repeatInProgress()) {
        return;
    }
    // The cast is needed because repeatOrder changes the state while this method is const; nothing
    // is changed until the tap.
    const QPointer<CreateOrderPageState> self(const_cast<CreateOrderPageState *>(this));
    // Copied because `customer` refers into the chain's context, which may change before the tap.
    // The tap then repeats the order that was on offer when the menu was built.
    const Order lastOrder = *customer->lastOrder;
    const Customer who = *customer;
    in.onRepeatLastOrder = [self, lastOrder, who] {
        if (self) {
            self->repeatOrder(lastOrder, who);
        }
    };
}
