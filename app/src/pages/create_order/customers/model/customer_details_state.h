#pragma once

#include "pages/create_order/customers/model/customer_details_data.h"
#include "pages/create_order/customers/model/customer_form_validation.h"
#include "pages/create_order/customers/model/pos_customer_model.h"
#include "server/dto/customer.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CustomerService;

// What the order-taking screen gives the customer form.
struct CustomerDetails
{
    std::optional<Customer> customer; // none for a new customer
    bool collection = false; // no address required, no delivery zone checked
    std::function<void()> onClose;
    // Told, and awaited, once the server stored the customer.
    std::function<QCoro::Task<void>(Customer, bool useForOrder)> onSave;
    std::optional<QString> initialPhone; // a caller's number for a new customer
};

// The customer form's state: search, picking a customer, field edits and saving. It draws
// nothing; the panel renders model() after every changed().
class CustomerDetailsState : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        std::chrono::milliseconds searchDelay { 400 }; // after the last key
        QString currencySymbol = QStringLiteral("£");
    };

    static inline const QString kKeepTyping = QStringLiteral(
        "Keep typing \u2014 at least 6 digits of a phone number, or a full postcode");
    static inline const QString kNoMatches
        = QStringLiteral("No matches \u2014 try the full phone number or postcode");
    static inline const QString kSearchFailed = QStringLiteral("Search failed");

    CustomerDetailsState(CustomerDetails details, std::shared_ptr<CustomerService> service,
        std::shared_ptr<Timers> timers, Options options, QObject *parent = nullptr);
    ~CustomerDetailsState() override;

    PosCustomerModel model() const;

    void onSearchChanged(const QString &text);
    // Searches at once (the search box was submitted).
    void submitSearch();
    void onResultPick(int index);
    void onResultsDismiss();
    void setTab(PosCustomerTab tab);
    void onFieldChanged(PosCustomerField field, const QString &text);
    void toggleMoreFields();
    // Saves unless a save is under way; done() completes when this save has ended.
    QCoro::Task<void> save(bool useForOrder);

    const std::optional<Customer> &shownCustomer() const { return m_shownCustomer; }
    const std::optional<CustomerDetailsData> &editRecord() const { return m_record; }
    const CustomerFormErrors &errors() const { return m_errors; }
    bool isSaving() const { return m_saving; }
    bool isSearching() const { return m_searching; }

signals:
    void changed();

private:
    QCoro::Task<void> runSearch(QString term);
    QCoro::Task<void> pick(Customer customer);
    void loadCustomer(const Customer &customer);
    // The trimmed term as a search would send it; none (and the results updated) when it may
    // not be sent.
    std::optional<QString> searchableTerm(const QString &text);
    void showMessage(const QString &message);

    CustomerDetails m_details;
    std::shared_ptr<CustomerService> m_service;
    std::shared_ptr<Timers> m_timers;
    Options m_options;

    std::optional<Customer> m_shownCustomer;
    std::optional<CustomerDetailsData> m_record;
    std::optional<QString> m_typedFullName;
    bool m_moreFields = false;
    PosCustomerTab m_tab = PosCustomerTab::information;
    CustomerFormErrors m_errors;
    QString m_searchText;
    std::optional<QString> m_summary;
    Timers::Handle m_searchTimer;
    std::optional<QList<Customer>> m_results;
    bool m_searching = false;
    std::optional<QString> m_searchMessage;
    quint64 m_searchGeneration = 0; // a later search overtakes an earlier one's answer
    bool m_saving = false;
};
