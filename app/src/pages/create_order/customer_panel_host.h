#pragma once

#include "pages/create_order/state/model/customer_panel_flow.h"
#include "shared/components/customer/model/customer_details_state.h"
#include "shared/components/customer/pos_customer_view.h"
#include "utils/money.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CartChain;
class CustomerService;
class Order;
class QStackedLayout;
class Timers;

// What the order-taking screen shows in place of the menu while the customer panel is open: the
// customer list, a fetch of the chosen customer, or the customer form (new or loaded). It follows
// the flow's state; the list's and the form's actions go back to the flow. A new list or form is
// made for every change of the shown customer or caller number, so nothing typed for one leaks
// into another.
class CustomerPanelHost : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString currencySymbol = money::kDefaultSymbol;
        // The crash-report sender when the terminal's logging is on; none sends nothing.
        std::function<void(std::exception_ptr, QVariantMap)> report;
        // The screen's repeat-order operation; none leaves the repeat buttons disabled.
        std::function<void(const Order &lastOrder, const Customer &customer)> onRepeat;
        // A short floating message ("Phone number pasted: ...").
        std::function<void(const QString &)> notice;
    };

    CustomerPanelHost(CustomerPanelFlow &flow, CartChain &chain,
        std::shared_ptr<CustomerService> customers, std::shared_ptr<Timers> timers, Options options,
        QWidget *parent = nullptr);
    ~CustomerPanelHost() override;

    // What is shown: "none", "list", "loading", "failed" or "form".
    QString shownPart() const { return m_part; }
    CustomerDetailsState *form() const { return m_form; }
    PosCustomerView *formView() const { return m_formView; }

private:
    void follow();
    void clear();
    void showList();
    QCoro::Task<void> fetchAndShow(QString customerId, quint64 generation);
    void showForm(std::optional<Customer> customer, std::optional<QString> phone);
    void showFailure(const QString &text);
    void rebuildForm();

    CustomerPanelFlow &m_flow;
    CartChain &m_chain;
    std::shared_ptr<CustomerService> m_customers;
    std::shared_ptr<Timers> m_timers;
    Options m_options;
    std::optional<CustomerPanelState> m_shown; // the state the content was made for
    quint64 m_generation = 0; // a later change overtakes a fetch still running
    QString m_part = QStringLiteral("none");
    QPointer<QWidget> m_content;
    QPointer<CustomerDetailsState> m_form;
    QPointer<PosCustomerView> m_formView;
};
