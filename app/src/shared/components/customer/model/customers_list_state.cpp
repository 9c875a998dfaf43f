/*
 * Turns typed search text into rows of customers. setSearchText() restarts a quiet timer, the
 * timer starts load(), and load() stores the answer that rows() later converts for display. The
 * current text and a generation number together decide whether an answer is still wanted when it
 * arrives.
 */
#include "shared/components/customer/model/customers_list_state.h"

#include "server/customer_service.h"
#include "shared/components/customer/model/customer_form_submission.h"
#include "utils/logging.h"

#include <QPointer>

CustomersListRow CustomersListRow::from(const Customer &customer)
{
    CustomersListRow row;
    row.id = customer.id.value_or(QString());
    QStringList names;
    for (const auto &name : { customer.firstName, customer.lastName }) {
        if (name && !name->isEmpty()) {
            names << *name;
        }
    }
    row.name = names.join(QLatin1Char(' '));
    row.mobile = customer.mobile.value_or(QString());
    QStringList homes;
    for (const Address &a : customer.addresses.value_or(QList<Address>())) {
        if (a.addrType != QStringLiteral("home")) {
            continue;
        }
        QStringList parts;
        for (const auto &part : { a.line1, a.line2, a.postCode }) {
            if (part && !part->isEmpty()) {
                parts << *part;
            }
        }
        homes << parts.join(QLatin1Char(','));
    }
    row.address = homes.join(QLatin1Char('\n'));
    return row;
}

// 49 gives "49 Customer(s)"; 50 and anything above give "50 or more Customer(s)".
QString customersListBadge(qsizetype count)
{
    return (count >= 50 ? QStringLiteral("50 or more") : QString::number(count))
        + QStringLiteral(" Customer(s)");
}

CustomersListState::CustomersListState(std::shared_ptr<CustomerService> service,
    std::shared_ptr<Timers> timers, Options options, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_timers(std::move(timers))
    , m_options(std::move(options))
{ }

// Dropping the handle stops a waiting search; a running one finds the list gone.
CustomersListState::~CustomersListState() = default;

QList<CustomersListRow> CustomersListState::rows() const
{
    QList<CustomersListRow> rows;
    rows.reserve(m_customers.size());
    for (const Customer &c : m_customers) {
        rows.append(CustomersListRow::from(c));
    }
    return rows;
}

void CustomersListState::setSearchText(const QString &text)
{
    m_text = text;
    const QPointer<CustomersListState> self(this);
    // Assigning the new handle drops the previous one, so only the last change within the quiet
    // time loads. Empty text waits as well before it clears the list.
    m_quietTimer = m_timers->after(m_options.quietTime, [self] {
        if (!self) {
            return;
        }
        self->m_quietTimer.reset();
        QCoro::connect(self->load(self->m_text), self.data(), [] {});
    });
}

QCoro::Task<void> CustomersListState::load(QString text)
{
    // Counted before the empty check, so that clearing the box also overtakes a search still
    // running.
    const quint64 generation = ++m_generation;
    if (text.isEmpty()) {
        m_customers.clear();
        m_loading = false;
        emit changed();
        co_return;
    }
    const QPointer<CustomersListState> self(this);
    const std::shared_ptr<CustomerService> service = m_service;
    // Copied out of the options because the failure branch runs before self is checked and must
    // not touch members.
    const auto report = m_options.report;
    m_loading = true;
    emit changed();

    std::optional<QList<Customer>> found;
    try {
        // The call is made before its wait: g++ 12 destroys a value built inside an awaited
        // expression twice.
        QCoro::Task<QList<Customer>> call = service->getCustomers(text);
        found = co_await std::move(call);
    } catch (...) {
        utils::logError(std::current_exception());
        if (report) {
            // The typed text stays out of the report: it is a name or a phone number.
            report(std::current_exception(),
                QVariantMap { { QStringLiteral("location"), QStringLiteral("loadCustomers") },
                    { QStringLiteral("error"),
                        customerErrorMessages(std::current_exception())
                            .join(QLatin1Char('\n')) } });
        }
    }
    // Only the answer to the latest search, for the text the box still holds, is shown.
    if (!self || generation != m_generation || m_text != text) {
        // Loading may still be on here; the newer load, running or waiting on the timer, will
        // settle it.
        co_return;
    }
    // A failed search empties the list, so rows of an earlier search do not pass for its answer.
    m_customers = found.value_or(QList<Customer>());
    m_loading = false;
    emit changed();
}
