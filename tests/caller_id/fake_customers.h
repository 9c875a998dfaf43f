/*
 * Answers customer searches and record reads from public fields a test sets, and keeps each search
 * term and id it was asked for. A held search stays suspended until release() emits the signal,
 * and only then looks at searchFails and found, so a test can still change the outcome while it
 * waits. Reads never wait.
 */
#pragma once

#include "server/customer_service.h"

#include <QCoroSignal>
#include <QObject>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace caller_id_test {

inline Customer customer(const QString &id, const QString &first, const QString &last)
{
    Customer c;
    c.id = id;
    c.firstName = first;
    c.lastName = last;
    return c;
}

// The customer search and record read, scripted: what they answer, whether they fail, and
// whether they wait for the test to release them.
class FakeCustomers final : public QObject, public CustomerService
{
    Q_OBJECT
public:
    FakeCustomers()
        : CustomerService(nullptr)
    { }

    QCoro::Task<QList<Customer>> getCustomers(QString searchTerm) override
    {
        searches.append(searchTerm);
        if (holdSearches) {
            // Counted before the wait, so a test can see that a search is really suspended before
            // it calls release(); a signal emitted with no search waiting wakes nothing later.
            ++held;
            co_await qCoro(this, &FakeCustomers::released);
            --held;
        }
        if (searchFails) {
            throw std::runtime_error("search refused");
        }
        co_return found;
    }

    QCoro::Task<Customer> getCustomer(QString customerId) override
    {
        reads.append(customerId);
        if (readFails) {
            throw std::runtime_error("not found");
        }
        if (!full) {
            throw std::runtime_error("no record scripted");
        }
        co_return *full;
    }

    void release() { emit released(); }

    QList<Customer> found;
    std::optional<Customer> full;
    bool holdSearches = false;
    int held = 0; // searches waiting for release()
    bool searchFails = false;
    bool readFails = false;
    QStringList searches;
    QStringList reads;

signals:
    void released();
};

} // namespace caller_id_test
