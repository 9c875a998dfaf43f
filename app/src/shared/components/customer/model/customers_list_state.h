#pragma once

#include "server/dto/customer.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

class CustomerService;

// One row of the customer list.
struct CustomersListRow
{
    QString id;
    QString name; // first and last name, the non-empty ones joined by a space
    QString mobile;
    QString address; // the "home" addresses, one a line

    bool operator==(const CustomersListRow &) const = default;

    static CustomersListRow from(const Customer &customer);
};

// "12 Customer(s)", "50 or more Customer(s)".
QString customersListBadge(qsizetype count);

// The customer list's search: the box's text is searched as typed (spaces included) after a
// quiet time; an empty box empties the list without asking the server.
class CustomersListState : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        std::chrono::milliseconds quietTime { 500 };
        // Sends a failure with its context to the crash-report service when the terminal's
        // logging is on; none sends nothing. The context never carries the typed text.
        std::function<void(std::exception_ptr, QVariantMap)> report;
    };

    CustomersListState(std::shared_ptr<CustomerService> service, std::shared_ptr<Timers> timers,
        Options options, QObject *parent = nullptr);
    ~CustomersListState() override;

    // Every change of the search box.
    void setSearchText(const QString &text);
    const QString &searchText() const { return m_text; }
    const QList<Customer> &customers() const { return m_customers; }
    QList<CustomersListRow> rows() const;
    bool isLoading() const { return m_loading; }

signals:
    void changed();

private:
    QCoro::Task<void> load(QString text);

    std::shared_ptr<CustomerService> m_service;
    std::shared_ptr<Timers> m_timers;
    Options m_options;
    QString m_text;
    QList<Customer> m_customers;
    bool m_loading = false;
    Timers::Handle m_quietTimer;
    quint64 m_generation = 0; // a later search overtakes an earlier one's answer
};
