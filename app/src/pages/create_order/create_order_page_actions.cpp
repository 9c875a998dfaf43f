// The order-taking screen's cart actions beyond the add: deals, line quantities and removal,
// editing lines, the order-context edits, repeat order and the customer panel. Each lives in its
// own widget-free class; this file hands them the screen's cart state and services and binds them
// to the menu, the header and the order panel.
#include "pages/create_order/create_order_page.h"

#include "config/app_config.h"
#include "pages/create_order/customers/customer_panel_host.h"
#include "pages/create_order/customers/model/customer_panel_flow.h"
#include "pages/create_order/menu/models/menu_counts.h"
#include "pages/create_order/menu/models/menu_inputs.h"
#include "pages/create_order/order_details/order_details.h"
#include "pages/create_order/repeat_order_dialogs.h"
#include "pages/create_order/state/model/cart_item_edit.h"
#include "pages/create_order/state/model/cart_line_changes.h"
#include "pages/create_order/state/model/create_order_page_state.h"
#include "pages/create_order/state/model/deal_builder.h"
#include "pages/create_order/state/model/menu_navigator.h"
#include "pages/create_order/state/model/order_context_edits.h"
#include "pages/create_order/state/model/repeat_order_flow.h"
#include "pages/create_order/state/model/send_pay_flow.h"
#include "platform/crash_report.h"
#include "server/customer_service.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/manager_guard.h"
#include "shared/controllers/caller_id_controller.h"

#include <QPointer>
#include <QStackedWidget>

namespace {

// A task that is already finished, for callbacks that must return something to await even when
// there is no work.
QCoro::Task<void> nothingToDo()
{
    co_return;
}

// The line changes wait for the recovery; what it came to is the state's to show.
QCoro::Task<void> recoverFor(
    QPointer<CreateOrderPageState> state, CartReplacedException error, int generation)
{
    // The arguments are taken by value so that the coroutine owns them while it is suspended. The
    // state is checked before the only await and not touched after it, so it may go away during
    // the recovery.
    if (state) {
        co_await state->recoverReplacedCart(std::move(error), QString(), generation);
    }
}

// Every edit still waiting for its quiet time goes now: notes join the chain at once, the
// quantities are sent and waited for.
QCoro::Task<void> flushEdits(QPointer<CartLineChanges> lines, QPointer<OrderContextEdits> edits)
{
    // Either object may be missing, and its step is then skipped; with both missing the task
    // finishes at once. The notes go first, so they are already on their way when the wait for the
    // quantities begins.
    if (edits) {
        edits->flushNotes();
    }
    if (lines) {
        co_await lines->flushAll();
    }
}

// Without terminal details, or with the flag unset, logging counts as off.
bool loggingSwitch(const std::shared_ptr<AppConfig> &config)
{
    const auto &terminal = config->terminalDetails();
    return terminal && terminal->enableLogging.value_or(false);
}

QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// The three keys are present in each report: a value that is not known is stored as a null
// QVariant instead of being left out. The store name comes from the config itself, so it can be
// there even when the terminal details are not.
QVariantMap terminalContext(const std::shared_ptr<AppConfig> &config)
{
    QVariantMap context;
    const auto &terminal = config->terminalDetails();
    context.insert(QStringLiteral("terminalId"), terminal ? orNull(terminal->id) : QVariant());
    context.insert(QStringLiteral("storeId"), terminal ? orNull(terminal->storeId) : QVariant());
    context.insert(QStringLiteral("storeName"), orNull(config->storeName()));
    return context;
}

} // namespace

// Runs before buildLineActions, which uses the deal builder made here and gives it the navigator.
// The callbacks put into deps look up m_edit when they are called, because that object is only
// made in the later step.
void CreateOrderPage::prepareMenuActions(MenuNavigatorDeps &deps)
{
    DealBuilderDeps deal;
    deal.chain = &m_state->chain();
    // The callbacks capture shared pointers by value, so they keep the service and the config
    // alive and need no access to the page.
    const std::shared_ptr<CartService> carts = m_carts;
    deal.cartService = [carts] { return carts; };
    deal.dealService = m_menuServices.dealService;
    const std::shared_ptr<AppConfig> config = m_config;
    deal.currencySymbol = [config] { return config->currencySymbol(); };
    deal.loggingEnabled = [config] { return loggingSwitch(config); };
    deal.reportContext = [config] { return terminalContext(config); };
    const QPointer<CreateOrderPageState> state(m_state);
    deal.adoptCart = [state](Order order) {
        if (state) {
            state->settleCart(std::move(order));
        }
    };
    m_dealBuilder = new DealBuilder(std::move(deal), this);
    connect(m_dealBuilder, &DealBuilder::notice, this, &CreateOrderPage::showNotice);
    DealBuilder::attach(deps, m_dealBuilder);

    const QPointer<CreateOrderPage> self(this);
    // A plain function that returns a task, not a coroutine itself, so its captures are used only
    // during the call. Before m_edit exists, or after the page is gone, the caller gets a finished
    // task and saving does nothing.
    deps.handleSaveEditedCartItem = [self]() -> QCoro::Task<void> {
        if (!self || !self->m_edit) {
            return nothingToDo();
        }
        return self->m_edit->handleSaveEditedCartItem();
    };
    deps.endEdit = [self] {
        if (self && self->m_edit) {
            self->m_edit->endEdit();
        }
    };
}

// Builds the quantity and removal changes and the line editing on the same three callbacks:
// manager check, recovery of a replaced cart, and settling. Both therefore report a new cart to
// the state in the same way. m_dealBuilder and m_navigator are used without a check and must exist
// by now.
void CreateOrderPage::buildLineActions()
{
    const QPointer<CreateOrderPage> self(this);
    const QPointer<CreateOrderPageState> state(m_state);
    const std::shared_ptr<CartService> carts = m_carts;
    const std::shared_ptr<AppConfig> config = m_config;
    const std::shared_ptr<AuthService> auth = m_auth;
    CartChain &chain = m_state->chain();
    m_dealBuilder->setNavigator(m_navigator);

    // The signed-in user is read when the authorisation is asked for, not when the callback is
    // made, so a change of user in between is respected.
    const auto managerAuth = [self, config, auth](QString reason) {
        return manager_guard::requireManagerAuth(
            QPointer<QWidget>(self.data()), config->user(), auth, std::move(reason));
    };
    // The generation is passed through unchanged, so the state can tell which cart the failed
    // change belonged to.
    const auto recover = [state](CartReplacedException error, int generation) {
        return recoverFor(state, std::move(error), generation);
    };
    const auto settle = [state](Order order) {
        if (state) {
            state->settleCart(std::move(order));
        }
    };

    CartLineDeps lines;
    lines.cartService = [carts] { return carts; };
    lines.requireManagerAuth = managerAuth;
    lines.recoverReplacedCart = recover;
    lines.applyCart = settle;
    m_lines = new CartLineChanges(chain, std::move(lines), this);
    connect(m_lines, &CartLineChanges::pendingChanged, this, &CreateOrderPage::refreshPanel);

    CartItemEditDeps edit;
    edit.menuService = m_menuServices.menuService;
    edit.cartService = [carts] { return carts; };
    edit.navigation = m_menuServices.navigation;
    // A bare pointer: ownership stays with m_menuServices.
    edit.snooze = m_menuServices.snooze.get();
    edit.requireManagerAuth = managerAuth;
    edit.recoverReplacedCart = recover;
    edit.applyCart = settle;
    edit.notify = [self](const MenuNotice &notice) {
        if (self) {
            self->showNotice(notice);
        }
    };
    m_edit = new CartItemEdit(chain, *m_navigator, std::move(edit), this);
}

// Builds the order-context edits, the repeat flow, and the customer flow with its panel, in that
// order. The earlier ones need the customer flow, which is made last, so their callbacks read
// m_customerFlow through self when they run and do nothing while it is null.
void CreateOrderPage::buildPanelActions()
{
    // Makes a second call harmless: without this check the objects would be built and connected
    // twice and another customer panel would join the stack.
    if (m_contextEdits) {
        return;
    }
    const QPointer<CreateOrderPage> self(this);
    const QPointer<CreateOrderPageState> state(m_state);
    const std::shared_ptr<CartService> carts = m_carts;
    const std::shared_ptr<AppConfig> config = m_config;
    CartChain &chain = m_state->chain();
    const auto recover = [state](CartReplacedException error, int generation) {
        return recoverFor(state, std::move(error), generation);
    };
    const auto settle = [state](Order order) {
        if (state) {
            state->settleCart(std::move(order));
        }
    };

    // Returns a function with the kind already bound, so toast(PosToastKind::error) gives a
    // callback that takes only the text. The page is checked when the toast is shown, since edits
    // can finish after it has closed.
    const auto toast = [self](PosToastKind kind) {
        return [self, kind](const QString &text) {
            if (self) {
                PosToast::show(self.data(), text, kind);
            }
        };
    };
    // The getter may be unset, which gives a null service. The edits and the repeat flow are then
    // built with null, and no customer panel is made further down.
    const auto customers = m_panelServices.customers ? m_panelServices.customers()
                                                     : std::shared_ptr<CustomerService>();

    OrderContextEditServices edits;
    edits.carts = carts;
    edits.orders = m_panelServices.orders ? m_panelServices.orders() : nullptr;
    edits.customers = customers;
    edits.timers = Timers::eventLoop();
    edits.showInfoToast = toast(PosToastKind::info);
    edits.showErrorToast = toast(PosToastKind::error);
    edits.closeCustomerView = [self] {
        if (self && self->m_customerFlow) {
            self->m_customerFlow->closeCustomerView();
        }
    };
    // The customer passed in is not used: the flow is asked to open the caller record without
    // being given one, just as a tap on the panel's customer does.
    edits.openCustomerView = [self](const std::optional<Customer> &) {
        if (self && self->m_customerFlow) {
            self->m_customerFlow->openCallerRecord(std::nullopt);
        }
    };
    edits.loggingEnabled = [config] { return loggingSwitch(config); };
    // This callback returns nothing, so the recovery is started and left to run. The line changes
    // differ: they get the task itself and can wait for it.
    edits.recoverReplacedCart
        = [self, recover](const CartReplacedException &error, int generation) {
              if (self) {
                  QCoro::connect(recover(error, generation), self.data(), [] {});
              }
          };
    edits.settleCart = settle;
    m_contextEdits = new OrderContextEdits(chain, std::move(edits), {}, this);

    RepeatOrderScreen repeat;
    repeat.carts = carts;
    // The menu service is fetched once here and kept, whereas CartItemEdit is given the getter and
    // can ask again.
    repeat.menu = m_menuServices.menuService ? m_menuServices.menuService() : nullptr;
    repeat.customers = customers;
    repeat.confirmDiscardCurrentBasket = [self]() -> QCoro::Task<bool> {
        return repeat_order_dialogs::confirmDiscardCurrentBasket(self.data());
    };
    repeat.showReportDialog = [self](RepeatOrderReport report) -> QCoro::Task<void> {
        return repeat_order_dialogs::showReport(self.data(), std::move(report));
    };
    repeat.showInfoToast = toast(PosToastKind::info);
    repeat.showSuccessToast = toast(PosToastKind::success);
    // Gives an id only while the panel is open on a customer's details. With the panel closed, or
    // open on something else such as the list, the answer is empty even if detailCustomerId still
    // holds a value.
    repeat.shownCustomerId = [self]() -> std::optional<QString> {
        if (!self || !self->m_customerFlow) {
            return std::nullopt;
        }
        const CustomerPanelState &panel = self->m_customerFlow->state();
        return panel.showPanel && panel.showDetails ? panel.detailCustomerId : std::nullopt;
    };
    repeat.cartAdopted = [state](const Order &order) {
        if (state) {
            state->settleCart(order);
        }
    };
    // The customer view is closed before the menu goes home, so the panel no longer claims the
    // menu area. The navigator is used without a check and must exist before a repeat can run.
    repeat.resetPanelsAndMenu = [self] {
        if (!self) {
            return;
        }
        if (self->m_customerFlow) {
            self->m_customerFlow->closeCustomerView();
        }
        self->m_navigator->onHomeTap();
    };
    repeat.loggingEnabled = [config] { return loggingSwitch(config); };
    m_repeat = new RepeatOrderFlow(chain, std::move(repeat), this);
    // The repeat button's callback is withheld while a repeat is running, so the menu inputs have
    // to be made again both when one starts and when it ends.
    connect(m_repeat, &RepeatOrderFlow::repeatInProgressChanged, this,
        &CreateOrderPage::scheduleMenuRebuild);

    // Customer failures are reported with ids and flags only (the flow and the form build the
    // context), and only while the terminal asks for reports.
    const auto reportCustomerFailure = [config](std::exception_ptr error, QVariantMap context) {
        // Asked at each failure, so switching logging on or off takes effect without rebuilding
        // the screen.
        if (!loggingSwitch(config)) {
            return;
        }
        platform::ReportScope scope;
        scope.contexts.insert(QStringLiteral("customer"), std::move(context));
        // Reporting is best effort: an exception thrown while building or sending the report stops
        // here and does not reach the flow that was reporting its own failure.
        try {
            platform::CrashReportClient::instance().captureException(
                platform::reportExceptionFrom(error), platform::ReportLevel::Error,
                std::move(scope), {});
        } catch (...) { }
    };
    CustomerPanelFlow::Options flowOptions;
    flowOptions.report = reportCustomerFailure;
    flowOptions.terminalContext = [config] { return terminalContext(config); };
    m_customerFlow = new CustomerPanelFlow(chain, carts, std::move(flowOptions), this);
    // Without a customer service the flow still exists but has no panel to show, and
    // showCustomerPanel then answers false.
    if (customers) {
        CustomerPanelHost::Options hostOptions;
        // The symbol is fixed when the host is made, with the pound sign if the config has none.
        // The deal builder asks the config each time instead.
        hostOptions.currencySymbol = config->currencySymbol().value_or(QStringLiteral("£"));
        hostOptions.report = reportCustomerFailure;
        hostOptions.onRepeat = [self](const Order &lastOrder, const Customer &customer) {
            if (self) {
                QCoro::connect(
                    self->m_repeat->handleRepeatOrder(lastOrder, customer), self.data(), [] {});
            }
        };
        hostOptions.notice = toast(PosToastKind::info);
        m_customerHost = new CustomerPanelHost(*m_customerFlow, chain, customers,
            Timers::eventLoop(), std::move(hostOptions), m_menuStack);
        m_menuStack->addWidget(m_customerHost);
    }
    connect(
        m_customerFlow, &CustomerPanelFlow::changed, this, &CreateOrderPage::scheduleMenuRebuild);
    // Comes after the connection above, so that a change made by opening a waiting caller already
    // schedules a menu rebuild.
    m_customerFlow->openPendingCaller(m_callerId);
}

// Binds only the callbacks whose object exists, so details filled before the actions are built
// leave the others unset. Each callback checks its pointers again when it runs, because the
// details can still hold it after the page or the object has gone.
void CreateOrderPage::bindLineActions(OrderDetails &details)
{
    const QPointer<CartLineChanges> lines(m_lines);
    const QPointer<CartItemEdit> edit(m_edit);
    const QPointer<OrderContextEdits> edits(m_contextEdits);
    const QPointer<CreateOrderPage> self(this);
    if (lines) {
        details.onIncrement = [lines](CartItem item) {
            if (lines) {
                lines->onQuantityChange(item, +1);
            }
        };
        details.onDecrement = [lines](CartItem item) {
            if (lines) {
                lines->onQuantityChange(item, -1);
            }
        };
        // Deleting is a task, unlike the quantity steps, which return at once. Its bool result is
        // dropped here.
        details.onDelete = [self, lines](CartItem item) {
            if (self && lines) {
                QCoro::connect(lines->deleteCartItem(std::move(item)), self.data(), [](bool) {});
            }
        };
    }
    if (edit) {
        details.onEditCartItem = [self, edit](CartItem item) {
            if (self && edit) {
                QCoro::connect(edit->handleEditCartItem(std::move(item)), self.data(), [] {});
            }
        };
    }
    // Without the context edits, everything below stays unbound, including the customer tap, whose
    // flow is built in the same step as the edits.
    if (!edits) {
        return;
    }
    details.onAreaChanged = [edits](QString areaId) {
        if (edits) {
            edits->onAreaChanged(areaId);
        }
    };
    details.onTableChanged = [edits](std::optional<QString> tableId) {
        if (edits) {
            edits->onTableChanged(tableId);
        }
    };
    details.onOrderSourceChanged = [self, edits](OrderSourceDialogResult result) {
        if (self && edits) {
            QCoro::connect(edits->onOrderSourceChanged(std::move(result)), self.data(), [] {});
        }
    };
    details.onItemNoteChanged = [edits](CartItem line, QString note) {
        if (edits) {
            edits->onItemNoteChanged(line, note);
        }
    };
    // The order note is saved by a task bound to the page, while an item note is simply handed
    // over and the call returns.
    details.onOrderNoteChanged = [self, edits](QString note) {
        if (self && edits) {
            QCoro::connect(edits->onOrderNoteChanged(std::move(note)), self.data(), [] {});
        }
    };
    details.onCustomerTap = [self] {
        if (self && self->m_customerFlow) {
            self->m_customerFlow->openCallerRecord(std::nullopt);
        }
    };
}

// Translates the header's mode into the one the edits understand; takeaway is the starting value,
// so its case only breaks. A switch made before the edits exist is ignored.
void CreateOrderPage::onOrderModeChanged(PosOrderMode mode)
{
    if (!m_contextEdits) {
        return;
    }
    OrderModeSwitch to = OrderModeSwitch::takeaway;
    switch (mode) {
    case PosOrderMode::phone:
        to = OrderModeSwitch::phone;
        break;
    case PosOrderMode::table:
        to = OrderModeSwitch::table;
        break;
    case PosOrderMode::takeaway:
        break;
    }
    QCoro::connect(m_contextEdits->onOrderModeChanged(to), this, [] {});
}

void CreateOrderPage::showCustomerList()
{
    if (m_customerFlow) {
        m_customerFlow->openList();
    }
}

// True means the customer panel now fills the menu area and the caller should not put another view
// there. False leaves the stack as it was, which is also the answer when there is no host.
bool CreateOrderPage::showCustomerPanel()
{
    if (!m_customerHost || !m_customerFlow || !m_customerFlow->state().showPanel) {
        return false;
    }
    m_menuStack->setCurrentWidget(m_customerHost);
    return true;
}

void CreateOrderPage::onOpenCustomerDetails()
{
    if (m_customerFlow) {
        m_customerFlow->onOpenCustomerDetails(m_callerId);
    }
}

// The returned function looks up the edits when it is called, so objects built after it was handed
// out are flushed too. They are passed on as guarded pointers, and once the page is gone the
// caller gets a task with nothing to do.
std::function<QCoro::Task<void>()> CreateOrderPage::pendingChangesFlush() const
{
    const QPointer<const CreateOrderPage> self(this);
    return [self] {
        return self ? flushEdits(self->m_lines, self->m_contextEdits) : flushEdits({}, {});
    };
}

bool CreateOrderPage::repeatInProgress() const
{
    return m_repeat && m_repeat->repeatInProgress();
}

// Leaves the inputs in one of three states: no offer at all, a reason why the repeat is disabled,
// or a callback that starts it. For example, a collection order whose customer has no last order
// gets the "No previous order" reason and no callback, while a table order gets neither.
void CreateOrderPage::fillRepeatLastOrder(MenuInputs &in)
{
    const OrderType type = send_pay::orderTypeOf(chain());
    if (type != OrderType::delivery && type != OrderType::collection) {
        return; // a takeaway or table order offers no repeat
    }
    const std::optional<Customer> &customer = chain().context().customer;
    if (!customer) {
        in.repeatDisabledReason = QStringLiteral("Needs a customer on the order");
        return;
    }
    if (!customer->lastOrder) {
        in.repeatDisabledReason = QStringLiteral("No previous order for this customer");
        return;
    }
    // While a repeat is running neither a reason nor a callback is set, so a second one cannot be
    // started from here.
    if (!m_repeat || m_repeat->repeatInProgress()) {
        return;
    }
    const QPointer<CreateOrderPage> self(this);
    // Copied, because the tap comes later and the context may hold another customer by then: the
    // repeat uses the order and customer that were current when the menu was built.
    const Order lastOrder = *customer->lastOrder;
    const Customer who = *customer;
    in.onRepeatLastOrder = [self, lastOrder, who] {
        if (self && self->m_repeat) {
            QCoro::connect(self->m_repeat->handleRepeatOrder(lastOrder, who), self.data(), [] {});
        }
    };
}
