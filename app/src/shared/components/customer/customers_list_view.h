#pragma once

#include "shared/components/customer/model/customers_list_state.h"

#include <QWidget>

#include <functional>
#include <memory>

class CustomerService;
class PosSearchField;
class PosSpinner;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class Timers;

// The customer panel's list: a search box that finds customers as the operator types, their
// names, mobile numbers and home addresses, "Select" per customer, "Add Customer" and a back
// control. It owns its search; leaving the panel destroys it, so coming back starts afresh.
class CustomersListView : public QWidget
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void()> onBack;
        std::function<void()> onAdd;
        std::function<void(const QString &customerId)> onSelect;
    };

    CustomersListView(std::shared_ptr<CustomerService> service, std::shared_ptr<Timers> timers,
        CustomersListState::Options options, Callbacks callbacks, QWidget *parent = nullptr);
    ~CustomersListView() override;

    CustomersListState &state() { return *m_state; }
    PosSearchField *searchField() const { return m_search; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    QWidget *buildRow(const CustomersListRow &row, int index);

    Callbacks m_callbacks;
    CustomersListState *m_state;
    PosSearchField *m_search;
    QLabel *m_badge;
    PosSpinner *m_spinner;
    QScrollArea *m_scroll;
};
