/*
 * Keeps one piece of content in the panel in step with the customer flow: a list, a spinner, a
 * failure text or a form. A change of the flow leads to follow(), which drops the old content
 * through clear() and builds the part the new state asks for. User actions run the other way, into
 * the flow or the form's state object, and come back as changed signals. A loaded customer takes
 * an extra step: fetchAndShow() waits for the server and swaps the spinner for the form or the
 * failure. The generation number, raised by each clear(), tells a late answer that its place has
 * been taken.
 */
#include "pages/create_order/customer_panel_host.h"

#include "pages/create_order/state/model/cart_chain.h"
#include "server/customer_service.h"
#include "server/error_texts.h"
#include "shared/components/customer/customers_list_view.h"
#include "shared/components/customer/model/customer_details_state.h"
#include "shared/components/customer/pos_customer_view.h"
#include "shared/components/design/pos_spinner.h"
#include "theme/pos_colors.h"
#include "theme/pos_text.h"
#include "utils/logging.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

// The flow and the cart chain are held by reference and must outlive this widget; the services are
// shared.
CustomerPanelHost::CustomerPanelHost(CustomerPanelFlow &flow, CartChain &chain,
    std::shared_ptr<CustomerService> customers, std::shared_ptr<Timers> timers, Options options,
    QWidget *parent)
    : QWidget(parent)
    , m_flow(flow)
    , m_chain(chain)
    , m_customers(std::move(customers))
    , m_timers(std::move(timers))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("customerPanelHost"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&m_flow, &CustomerPanelFlow::changed, this, &CustomerPanelHost::follow);
    // The signal reports later changes only, so the state the flow already has is shown here.
    follow();
}

CustomerPanelHost::~CustomerPanelHost() = default;

// The old content goes on the next turn of the event loop: the change may come from inside one
// of its own callbacks (a save that closes the form).
void CustomerPanelHost::clear()
{
    // Makes a fetch that is still running stale: it compares its own number with this one when it
    // resumes.
    ++m_generation;
    if (m_content) {
        // Hidden at once because the deletion comes later; a visible old widget would share the
        // column with the new one until then.
        m_content->hide();
        m_content->deleteLater();
    }
    // The form's state is a child of this host, not of the view, so deleting the content does not
    // remove it. The view needs no call of its own, as it is the content.
    if (m_form) {
        m_form->deleteLater();
    }
    // The pointers would turn null by themselves only after the deferred deletion. Clearing them
    // now keeps rebuildForm() and the accessors away from objects about to go.
    m_content = nullptr;
    m_form = nullptr;
    m_formView = nullptr;
}

void CustomerPanelHost::follow()
{
    const CustomerPanelState state = m_flow.state();
    // A signal without a real change must not rebuild anything, or a half-filled form would lose
    // what was typed.
    if (m_shown && *m_shown == state) {
        return;
    }
    // Recorded before building, so a repeated signal for the same state during the build stops at
    // the check above.
    m_shown = state;
    clear();
    if (!state.showPanel) {
        m_part = QStringLiteral("none");
    } else if (!state.showDetails) {
        showList();
    } else if (state.detailCustomerId) {
        m_part = QStringLiteral("loading");
        auto *spinner = new PosSpinner(32, this);
        spinner->setObjectName(QStringLiteral("customerPanelLoading"));
        m_content = spinner;
        static_cast<QVBoxLayout *>(layout())->addWidget(spinner, 1, Qt::AlignCenter);
        // The number is read after clear() raised it. If it went from 4 to 5, this fetch carries
        // 5; a later change makes it 6, and the answer for 5 is dropped.
        QCoro::Task<void> fetch = fetchAndShow(*state.detailCustomerId, m_generation);
        QCoro::connect(std::move(fetch), this, [] {});
    } else {
        // Details without a customer id mean a new customer, with the caller's number filled in if
        // there is one.
        showForm(std::nullopt, state.newCustomerPhone);
    }
}

// The callbacks only tell the flow what was tapped. The list is not replaced here but in follow(),
// once the flow's state has changed.
void CustomerPanelHost::showList()
{
    m_part = QStringLiteral("list");
    CustomersListView::Callbacks callbacks;
    callbacks.onBack = [this] { m_flow.listBack(); };
    callbacks.onAdd = [this] { m_flow.listAdd(); };
    callbacks.onSelect = [this](const QString &id) { m_flow.listSelect(id); };
    CustomersListState::Options options;
    options.report = m_options.report;
    auto *list = new CustomersListView(m_customers, m_timers, options, std::move(callbacks), this);
    m_content = list;
    layout()->addWidget(list);
}

QCoro::Task<void> CustomerPanelHost::fetchAndShow(QString customerId, quint64 generation)
{
    // The host can be destroyed while the request runs, so it is watched through a QPointer, and
    // the local copy of the service keeps that alive until the answer is in.
    const QPointer<CustomerPanelHost> self(this);
    const std::shared_ptr<CustomerService> service = m_customers;
    std::optional<Customer> customer;
    std::exception_ptr failure;
    try {
        QCoro::Task<Customer> fetch = service->getCustomer(customerId);
        customer = co_await std::move(fetch);
    } catch (...) {
        // Kept for later, so that a failure passes the same staleness check as a customer does; an
        // overtaken fetch neither logs nor shows its error.
        failure = std::current_exception();
    }
    // The pointer is tested first, since reading the generation of a destroyed host would be
    // invalid.
    if (!self || generation != m_generation) {
        co_return; // another customer, the list or the menu is shown by now
    }
    // Removes the spinner. The shown state stays as it is, so the same state reported again does
    // not start a second fetch.
    clear();
    if (failure) {
        utils::logError(failure);
        showFailure(posErrorMessage(failure));
        co_return;
    }
    showForm(customer, std::nullopt);
}

void CustomerPanelHost::showFailure(const QString &text)
{
    m_part = QStringLiteral("failed");
    auto *label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("customerPanelFailed"));
    label->setFont(PosText::body().font());
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    m_content = label;
    layout()->addWidget(label);
}

void CustomerPanelHost::showForm(std::optional<Customer> customer, std::optional<QString> phone)
{
    m_part = QStringLiteral("form");
    CustomerDetails details;
    details.customer = std::move(customer);
    // Read once, when the form is made; a later change of the order type does not reach this form.
    details.collection = m_chain.context().orderType == OrderType::collection;
    details.initialPhone = std::move(phone);
    details.onClose = [this] { m_flow.closeCustomerView(); };
    details.onRepeat = m_options.onRepeat;
    // The save handler holds the flow, not this host, because the host's content may be replaced
    // while the save is running.
    CustomerPanelFlow *flow = &m_flow;
    details.onSave = [flow](Customer saved, bool useForOrder) {
        return flow->handleCustomerSave(std::move(saved), useForOrder);
    };
    CustomerDetailsState::Options options;
    options.currencySymbol = m_options.currencySymbol;
    options.report = m_options.report;
    m_form = new CustomerDetailsState(std::move(details), m_customers, m_timers, options, this);
    // Connected only when a receiver was given, since calling an empty std::function throws.
    if (m_options.notice) {
        connect(m_form, &CustomerDetailsState::notice, this,
            [notice = m_options.notice](const QString &text) { notice(text); });
    }
    // Made without callbacks; rebuildForm() supplies them right after, and again on each change of
    // the form's state.
    m_formView = new PosCustomerView(PosLayout::of(this), m_form->model(), {}, this);
    m_content = m_formView;
    layout()->addWidget(m_formView);
    rebuildForm();
    connect(m_form, &CustomerDetailsState::changed, this, &CustomerPanelHost::rebuildForm);
}

// Gives the view a fresh model and a full set of callbacks. They hold the form itself instead of
// reading m_form, so a callback still running after clear() does not meet a null pointer; the
// deferred deletion keeps that form valid for the rest of the turn.
void CustomerPanelHost::rebuildForm()
{
    if (!m_form || !m_formView) {
        return;
    }
    CustomerDetailsState *form = m_form;
    PosCustomerCallbacks c;
    c.onBack = [form] { form->close(); };
    c.onSearchChanged = [form](const QString &text) { form->onSearchChanged(text); };
    // The submitted text is not needed: the form already has it from onSearchChanged().
    c.onSearchSubmitted = [form](const QString &) { form->submitSearch(); };
    c.onResultPick = [form](int index) { form->onResultPick(index); };
    c.onResultsDismiss = [form] { form->onResultsDismiss(); };
    c.onTabChanged = [form](PosCustomerTab tab) { form->setTab(tab); };
    c.onFieldChanged = [form](PosCustomerField field, const QString &text) {
        form->onFieldChanged(field, text);
    };
    c.onFindAddress = [form] { form->onFindAddress(); };
    c.onLookupPick = [form](int index) { form->onLookupPick(index); };
    c.onEnterManually = [form] { form->closeLookup(); };
    c.onLookupDismiss = [form] { form->closeLookup(); };
    c.onPaste = [form](PosCustomerField field) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            form->onPasteFailed();
            return;
        }
        const QString text = clipboard->text();
        // An empty clipboard is passed as no value, so the form can tell it from pasted text.
        form->onPaste(field, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
    };
    c.onToggleMoreFields = [form] { form->toggleMoreFields(); };
    // Both are needed: an order that can be repeated and someone to repeat it. Otherwise the
    // callbacks stay unset.
    if (form->canRepeatLastOrder() && m_options.onRepeat) {
        c.onRepeatLastOrder = [form] { form->repeatLastOrder(); };
        // The history holds the last order only.
        c.onRepeatOrder = [form](int) { form->repeatLastOrder(); };
    }
    c.onCancel = [form] { form->close(); };
    // The panel's buttons live in this host, so it is alive whenever one is tapped.
    const auto save
        = [this, form](bool useForOrder) { QCoro::connect(form->save(useForOrder), this, [] {}); };
    c.onSaveOnly = [save] { save(false); };
    c.onSaveAndUse = [save] { save(true); };
    m_formView->rebuild(PosLayout::of(this), m_form->model(), std::move(c));
}
