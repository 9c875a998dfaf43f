/*
 * Holds the state behind a customer form and builds a fresh view model from it whenever model() is
 * called. Search text goes through a delay timer to a service call, and a picked match is fetched
 * by id and loaded into both the shown customer and the edit record. Field edits change only the
 * record, which save() hands to submitCustomerForm with the shown customer's id. Coroutines here
 * hold a QPointer and check it after each wait, since the form may be gone by then; searches also
 * carry a generation number to notice that they were overtaken.
 */
#include "shared/components/customer/model/customer_details_state.h"

#include "server/customer_service.h"
#include "server/dto/order.h"
#include "shared/components/customer/model/customer_form_submission.h"
#include "shared/components/customer/model/pos_customer_mapper.h"
#include "utils/logging.h"

#include <QPointer>
#include <QRegularExpression>

// The shown customer is copied from m_details, not from the parameter, which has been moved from
// by then. This relies on m_details being declared before m_shownCustomer in the class.
CustomerDetailsState::CustomerDetailsState(CustomerDetails details,
    std::shared_ptr<CustomerService> service, std::shared_ptr<Timers> timers, Options options,
    QObject *parent)
    : QObject(parent)
    , m_details(std::move(details))
    , m_service(std::move(service))
    , m_timers(std::move(timers))
    , m_options(std::move(options))
    , m_shownCustomer(m_details.customer)
{
    if (m_shownCustomer) {
        m_record = CustomerDetailsData::modelFrom(*m_shownCustomer);
    } else if (m_details.initialPhone && !m_details.initialPhone->trimmed().isEmpty()) {
        // The phone number matters only without a customer to show. A blank one leaves m_record as
        // none, so model() fills the form with empty fields.
        CustomerDetailsData record;
        record.mobile = m_details.initialPhone->trimmed();
        m_record = record;
    }
}

// Dropping the handle stops a waiting search.
CustomerDetailsState::~CustomerDetailsState() = default;

// Reads state without changing it, so it may be called at any time and gives the same answer until
// the next change.
PosCustomerModel CustomerDetailsState::model() const
{
    PosCustomerModel m;
    m.searchText = m_searchText;
    m.searchSummary = m_summary;
    // m_results has three meanings: none is a closed result panel, an empty list is an open panel
    // with a spinner or message, and a filled list holds the matches.
    if (m_results) {
        PosCustomerResults results;
        results.title = QStringLiteral("Matches");
        // Loading comes before the message and the matches. Matches of an earlier term can still
        // sit in m_results while a new search runs, and this order keeps them off the screen.
        if (m_searching) {
            results.loading = true;
        } else if (m_searchMessage) {
            results.message = m_searchMessage;
        } else {
            results.title = posCustomerResultsTitle(int(m_results->size()));
            for (const Customer &c : *m_results) {
                results.matches.append(posCustomerMatch(c));
            }
        }
        m.results = results;
    }
    if (m_shownCustomer) {
        m.stats = posCustomerStats(*m_shownCustomer, m_options.currencySymbol);
        m.lastOrderTag = posCustomerLastOrderTag(*m_shownCustomer);
        if (m_shownCustomer->lastOrder) {
            m.history.append(
                posCustomerHistoryRow(*m_shownCustomer->lastOrder, m_options.currencySymbol));
        }
    }
    m.tab = m_tab;

    const CustomerDetailsData record = m_record.value_or(CustomerDetailsData {});
    // The form shows the first working address only; a record without addresses gives blank
    // address fields.
    const CreateUpdateCustomerAddress address = record.workingAddresses.isEmpty()
        ? CreateUpdateCustomerAddress {}
        : record.workingAddresses.first();
    const auto put = [&m](PosCustomerField field, const std::optional<QString> &value) {
        m.fieldValues.insert(field, value.value_or(QString()));
    };
    // The typed name is shown exactly as entered. Rebuilt from the record's first and last name,
    // "Anna " would lose its trailing space at each key, and a second word could not be typed.
    if (m_typedFullName) {
        put(PosCustomerField::fullName, m_typedFullName);
    } else {
        QStringList names;
        for (const auto &name : { record.firstName, record.lastName }) {
            if (name && !name->isEmpty()) {
                names << *name;
            }
        }
        put(PosCustomerField::fullName, names.join(QLatin1Char(' ')));
    }
    put(PosCustomerField::postCode, address.postCode);
    put(PosCustomerField::line1, address.line1);
    put(PosCustomerField::line2, address.line2);
    put(PosCustomerField::city, address.city);
    put(PosCustomerField::mobile, record.mobile);
    put(PosCustomerField::home, record.home);
    put(PosCustomerField::other, record.other);
    put(PosCustomerField::email, record.email);
    put(PosCustomerField::company, record.company);
    put(PosCustomerField::instructions, record.specialInstructions);

    // validateCustomerForm reports errors under these four names only. A new rule for another
    // field needs its field added here, or its text is not shown.
    for (const PosCustomerField field : { PosCustomerField::fullName, PosCustomerField::postCode,
             PosCustomerField::mobile, PosCustomerField::line1 }) {
        const QString key = posCustomerFieldName(field);
        if (m_errors.contains(key)) {
            m.fieldErrors.insert(field, m_errors.value(key));
        }
    }
    m.showMoreFields = m_moreFields;
    m.lookup = m_lookup;
    m.zoneText = m_zoneText;
    // Failures of the save itself come under "errors" and belong to no single field.
    if (m_errors.contains(QStringLiteral("errors"))) {
        m.formError = m_errors.value(QStringLiteral("errors"));
    }
    m.saving = m_saving;
    return m;
}

// Opens the panel with an empty list so that model() has somewhere to put the message, and ends
// loading because model() would otherwise hide it. Emitting changed() is left to the public method
// that started this.
void CustomerDetailsState::showMessage(const QString &message)
{
    m_results = QList<Customer> {};
    m_searching = false;
    m_searchMessage = message;
}

// More than a check: a term that may be sent also opens the panel and turns on loading, so staff
// see the spinner during the delay, before any call is made. Blank text returns none and changes
// nothing.
std::optional<QString> CustomerDetailsState::searchableTerm(const QString &text)
{
    const QString term = text.trimmed();
    if (term.isEmpty()) {
        return std::nullopt;
    }
    if (posCustomerSearchTermTooShort(term)) {
        showMessage(kKeepTyping);
        return std::nullopt;
    }
    if (!m_results) {
        m_results = QList<Customer> {};
    }
    m_searching = true;
    m_searchMessage.reset();
    return term;
}

void CustomerDetailsState::onSearchChanged(const QString &text)
{
    // Each key drops the search still waiting from the key before. With the default 400 ms, keys
    // at 0 and 300 ms lead to one search at 700 ms.
    m_searchTimer.reset();
    m_searchText = text;
    if (text.trimmed().isEmpty()) {
        m_summary.reset();
        m_results.reset();
        m_searching = false;
        m_searchMessage.reset();
        ++m_searchGeneration; // nothing open may take a late answer
        emit changed();
        return;
    }
    if (const auto term = searchableTerm(text)) {
        // The timer may fire after the form is gone, so the callback goes through a guarded
        // pointer and carries its own copy of the term.
        const QPointer<CustomerDetailsState> self(this);
        m_searchTimer = m_timers->after(m_options.searchDelay, [self, term = *term] {
            if (self) {
                QCoro::connect(self->runSearch(term), self.data(), [] {});
            }
        });
    }
    emit changed();
}

void CustomerDetailsState::submitSearch()
{
    // Without this, the search waiting on the timer would run the same term again shortly after
    // the submit.
    m_searchTimer.reset();
    if (const auto term = searchableTerm(m_searchText)) {
        QCoro::connect(runSearch(*term), this, [] {});
    }
    emit changed();
}

QCoro::Task<void> CustomerDetailsState::runSearch(QString term)
{
    // These locals live in the coroutine frame: self tells whether members may still be touched
    // after the wait, and the service pointer keeps the service alive during it.
    const QPointer<CustomerDetailsState> self(this);
    const std::shared_ptr<CustomerService> service = m_service;
    // The number catches what comparing terms cannot: when the same term is submitted twice, the
    // first search holds 1 while the member is already 2, so its answer is dropped.
    const quint64 generation = ++m_searchGeneration;
    m_searching = true;
    m_searchMessage.reset();
    if (!m_results) {
        m_results = QList<Customer> {};
    }
    emit changed();

    // Still none after the wait means the call threw; an empty list is a real answer without
    // matches. The two get different messages below.
    std::optional<QList<Customer>> found;
    try {
        // The call is made before its wait: g++ 12 destroys a value built inside an awaited
        // expression twice.
        QCoro::Task<QList<Customer>> call = service->getCustomers(term);
        found = co_await std::move(call);
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
    // An answer is kept only for the search the box still asks for and while its results are
    // open; an older term's answer arriving late is dropped.
    if (!self || generation != m_searchGeneration || m_searchText.trimmed() != term || !m_results) {
        // Loading is left as it is, because whatever overtook this search has already set it.
        co_return;
    }
    m_searching = false;
    if (!found) {
        m_results = QList<Customer> {};
        m_searchMessage = kSearchFailed;
    } else {
        m_results = *found;
        m_searchMessage = found->isEmpty() ? std::optional<QString>(kNoMatches) : std::nullopt;
    }
    emit changed();
}

void CustomerDetailsState::onResultsDismiss()
{
    m_searchTimer.reset();
    if (m_results) {
        m_results.reset();
        m_searching = false;
        m_searchMessage.reset();
        // Closing the panel is not enough: if the same term were typed again, the panel would
        // reopen and the old answer would pass the other checks during the delay.
        ++m_searchGeneration;
        emit changed();
    }
}

void CustomerDetailsState::onResultPick(int index)
{
    // The index comes from the panel, which may have been drawn from an older list, so it is
    // checked against the current one.
    if (!m_results || index < 0 || index >= m_results->size()) {
        return;
    }
    // A copy, since the reset on the next line destroys the list it comes from.
    const Customer picked = m_results->at(index);
    m_results.reset();
    m_searching = false;
    m_searchMessage.reset();
    ++m_searchGeneration;
    emit changed();
    QCoro::connect(pick(picked), this, [] {});
}

// Fetches the full record by id and falls back to the passed one when there is no id or the call
// fails. The assignment happens only after a successful wait, so a failure leaves the passed
// customer whole.
QCoro::Task<void> CustomerDetailsState::pick(Customer customer)
{
    const QPointer<CustomerDetailsState> self(this);
    const std::shared_ptr<CustomerService> service = m_service;
    if (customer.id) {
        try {
            QCoro::Task<Customer> call = service->getCustomer(*customer.id);
            customer = co_await std::move(call);
        } catch (...) {
            // The result list's record is enough to go on with.
            utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        }
    }
    if (!self) {
        co_return;
    }
    m_summary = posCustomerSearchSummary(customer);
    loadCustomer(customer);
    emit changed();
}

// Replaces the edit record, so unsaved edits are lost, and clears what belonged to the previous
// customer. The typed name must go too, or model() would keep showing it over the new customer's
// name. The caller emits changed().
void CustomerDetailsState::loadCustomer(const Customer &customer)
{
    m_shownCustomer = customer;
    m_record = CustomerDetailsData::modelFrom(customer);
    m_typedFullName.reset();
    m_errors.clear();
    m_zoneText.reset();
    m_lookup.reset();
    m_foundAddresses.clear();
    ++m_lookupGeneration;
    ++m_zoneGeneration;
}

void CustomerDetailsState::setTab(PosCustomerTab tab)
{
    m_tab = tab;
    emit changed();
}

bool CustomerDetailsState::canRepeatLastOrder() const
{
    return m_shownCustomer && m_shownCustomer->lastOrder;
}

void CustomerDetailsState::repeatLastOrder()
{
    if (canRepeatLastOrder() && m_details.onRepeat) {
        // Copies: the screen may replace this form while it repeats the order.
        const Customer customer = *m_shownCustomer;
        const std::shared_ptr<const Order> lastOrder = customer.lastOrder;
        m_details.onRepeat(*lastOrder, customer);
    }
}

void CustomerDetailsState::close()
{
    if (m_details.onClose) {
        m_details.onClose();
    }
}

void CustomerDetailsState::toggleMoreFields()
{
    m_moreFields = !m_moreFields;
    emit changed();
}

void CustomerDetailsState::onFieldChanged(PosCustomerField field, const QString &text)
{
    CustomerEdits edits;
    switch (field) {
    // The first word becomes the first name and the rest the last name: "Mary Ann Smith" gives
    // "Mary" and "Ann Smith". A single word sets the last name to an empty string, not to none.
    case PosCustomerField::fullName: {
        m_typedFullName = text;
        static const QRegularExpression kWhiteSpace(QStringLiteral("\\s+"));
        const QStringList words = text.trimmed().split(kWhiteSpace, Qt::SkipEmptyParts);
        edits.firstName = words.isEmpty() ? QString() : words.first();
        edits.lastName = words.mid(1).join(QLatin1Char(' '));
        break;
    }
    case PosCustomerField::postCode:
        edits.postCode = text;
        break;
    case PosCustomerField::mobile:
        edits.mobile = text;
        break;
    case PosCustomerField::line1:
        edits.line1 = text;
        break;
    case PosCustomerField::line2:
        edits.line2 = text;
        break;
    case PosCustomerField::city:
        edits.city = text;
        break;
    case PosCustomerField::home:
        edits.home = text;
        break;
    case PosCustomerField::other:
        edits.other = text;
        break;
    case PosCustomerField::email:
        edits.email = text;
        break;
    case PosCustomerField::company:
        edits.company = text;
        break;
    case PosCustomerField::instructions:
        edits.specialInstructions = text;
        break;
    }
    m_record = CustomerDetailsData::updateModel(m_record, edits);
    // Any edit clears every error, not just the edited field's; the next save() validates the
    // whole form again.
    m_errors.clear();
    emit changed();
}

QCoro::Task<void> CustomerDetailsState::save(bool useForOrder)
{
    // A second call returns at once, without waiting for the save under way.
    if (m_saving) {
        co_return;
    }
    const QPointer<CustomerDetailsState> self(this);
    const std::shared_ptr<CustomerService> service = m_service;
    m_saving = true;
    m_errors.clear();
    emit changed();

    const auto onError = [self](CustomerFormErrors errors) {
        if (self) {
            self->m_errors = std::move(errors);
        }
    };
    // A coroutine lambda's captures live in the lambda object, not in its frame. They stay valid
    // across the wait because submitCustomerForm keeps its own copy of this callable until the
    // wait ends.
    const auto onSaved = [self, useForOrder](Customer saved) -> QCoro::Task<void> {
        if (self && self->m_details.onSave) {
            QCoro::Task<void> told = self->m_details.onSave(std::move(saved), useForOrder);
            co_await std::move(told);
        }
    };
    // The created customer is the one shown from here on, so a retry after a later failure
    // updates it instead of creating it again.
    const auto onCreated = [self](const Customer &created) {
        if (self) {
            self->m_shownCustomer = created;
        }
    };
    // A shown customer without an id counts as new and is created.
    const std::optional<QString> customerId
        = m_shownCustomer ? m_shownCustomer->id : std::optional<QString>();
    // Only the create path throws to here; broken rules and failed updates have already arrived
    // through onError.
    std::exception_ptr failure;
    try {
        // Built before the wait so that no callable is made inside the awaited expression.
        QCoro::Task<void> submission = submitCustomerForm(
            service, customerId, m_details.collection, m_record, onError, onSaved, onCreated);
        co_await std::move(submission);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_errors = CustomerFormErrors { { QStringLiteral("errors"),
            customerSaveMessages(failure).join(QLatin1Char('\n')) } };
    }
    // Reached after success and failure alike, and only once onSave has finished; skipping it
    // would block every later save.
    m_saving = false;
    emit changed();
}
