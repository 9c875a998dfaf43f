#pragma once

#include "server/dto/address.h"
#include "server/dto/customer.h"
#include "shared/components/customer/model/customer_details_data.h"
#include "shared/components/customer/model/customer_form_validation.h"
#include "shared/components/customer/model/pos_customer_model.h"
#include "utils/money.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CustomerService;
class Order;

// What the order-taking screen gives the customer form.
struct CustomerDetails
{
    std::optional<Customer> customer; // none for a new customer
    bool collection = false; // no address required, no delivery zone checked
    std::function<void()> onClose;
    // Repeats the customer's last order on the screen.
    std::function<void(const Order &lastOrder, const Customer &customer)> onRepeat;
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
        QString currencySymbol = money::kDefaultSymbol;
        // Sends a failure with its context to the crash-report service when the terminal's
        // logging is on; none sends nothing. The context never carries what staff typed.
        std::function<void(std::exception_ptr, QVariantMap)> report;
    };

    static inline const QString kKeepTyping = QStringLiteral(
        "Keep typing \u2014 at least 6 digits of a phone number, or a full postcode");
    static inline const QString kNoMatches
        = QStringLiteral("No matches \u2014 try the full phone number or postcode");
    static inline const QString kSearchFailed = QStringLiteral("Search failed");
    static inline const QString kEnterPostcodeFirst = QStringLiteral("Enter a postcode first");
    static inline const QString kNoAddresses = QStringLiteral("No addresses found");
    static inline const QString kLookupFailed
        = QStringLiteral("Unable to look up addresses. Please enter manually.");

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
    // "Repeat last order" is offered only while the shown customer has a last order.
    bool canRepeatLastOrder() const;
    void repeatLastOrder();
    // The back control and "Cancel".
    void close();
    // Looks up the addresses at the first address's postcode.
    void onFindAddress();
    // Fills the address from a looked-up one and checks its delivery zone (not for collection).
    void onLookupPick(int index);
    // "Enter address manually" or a tap outside the lookup.
    void closeLookup();
    // A paste into a field: only the characters of a phone number are kept. None (an empty
    // clipboard) does nothing.
    void onPaste(PosCustomerField field, const std::optional<QString> &clipboardText);
    // The clipboard could not be read.
    void onPasteFailed();
    // Saves unless a save is under way; done() completes when this save has ended.
    QCoro::Task<void> save(bool useForOrder);

    const std::optional<Customer> &shownCustomer() const { return m_shownCustomer; }
    const std::optional<CustomerDetailsData> &editRecord() const { return m_record; }
    const CustomerFormErrors &errors() const { return m_errors; }
    bool isSaving() const { return m_saving; }
    bool isSearching() const { return m_searching; }

signals:
    void changed();
    // A short floating message for staff ("Phone number pasted: ...").
    void notice(const QString &text);

private:
    QCoro::Task<void> runSearch(QString term);
    QCoro::Task<void> pick(Customer customer);
    void loadCustomer(const Customer &customer);
    // The trimmed term as a search would send it; none (and the results updated) when it may
    // not be sent.
    std::optional<QString> searchableTerm(const QString &text);
    void showMessage(const QString &message);
    QCoro::Task<void> lookUp(QString postcode);
    QCoro::Task<void> checkZone(Address picked);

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
    std::optional<PosCustomerLookup> m_lookup;
    QString m_lookupPostcode; // the postcode the open lookup shows addresses for
    QList<Address> m_foundAddresses; // behind the lookup's lines, in the same order
    quint64 m_lookupGeneration = 0;
    std::optional<QString> m_zoneText;
    quint64 m_zoneGeneration = 0;
};
