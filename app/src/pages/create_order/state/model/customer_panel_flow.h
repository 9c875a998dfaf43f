#pragma once

#include "server/dto/customer.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CartChain;
class CartService;
class CallerIdController;
struct CallerIdOpenRequest;

// Which part of the customer panel the order-taking screen shows: the menu while `showPanel` is
// false; the customer list while only `showPanel` is set; the new-customer form when both are set
// and there is no `detailCustomerId`; that customer's details form otherwise.
struct CustomerPanelState
{
    bool showPanel = false;
    bool showDetails = false;
    std::optional<QString> detailCustomerId {};
    std::optional<QString> newCustomerPhone {}; // a caller's number for the new-customer form

    bool operator==(const CustomerPanelState &) const = default;
};

// The order-taking screen's side of the customer panel: opening the list, the form and a caller's
// record, closing them, and what a saved customer does to the order being taken. Widget-free; the
// screen shows what state() says after every changed() and binds the list's and the form's
// callbacks to the methods below. Every change is made only while the screen is shown.
class CustomerPanelFlow : public QObject
{
    Q_OBJECT

public:
    // The source a phone order gets when none was chosen.
    static inline const QString kPhoneSource = QStringLiteral("pho");

    struct Options
    {
        // Sends a failure with its context to the crash-report service when the terminal's
        // logging is on; none sends nothing.
        std::function<void(std::exception_ptr, QVariantMap)> report;
        // The terminal's and store's part of a report: "terminalId", "storeId", "storeName".
        std::function<QVariantMap()> terminalContext;
    };

    CustomerPanelFlow(CartChain &chain, std::shared_ptr<CartService> carts, Options options,
        QObject *parent = nullptr);
    ~CustomerPanelFlow() override;

    const CustomerPanelState &state() const { return m_state; }

    // The screen's customer control: the list.
    void openList();

    // A caller's record, or (none) the attached customer's details or the new-customer form;
    // a caller order becomes delivery or collection while there is no cart.
    void openCallerRecord(const std::optional<CallerIdOpenRequest> &request);
    // The screen's start, after its cart is set: opens a caller's record when the caller-ID
    // controller (none without one) still holds a request younger than 30 s.
    void openPendingCaller(CallerIdController *callerId);
    // The caller-ID controller's pending open request, handed over (none without a controller).
    static std::optional<CallerIdOpenRequest> takeCallerOpen(CallerIdController *callerId);
    // The bus message "openCustomerDetails" while the screen is shown: opens the pending caller's
    // record, or without one the attached customer's details or the new-customer form.
    void onOpenCustomerDetails(CallerIdController *callerId);
    // Only while there is no cart: collection when phone orders are taken as collection, else
    // delivery.
    void defaultCallerOrderType();

    // The form's back control and "Cancel": the menu again.
    void closeCustomerView();

    // The customer list's callbacks.
    void listBack();
    void listAdd();
    void listSelect(const QString &customerId);

    // The form's save callback, after the server stored the customer. "Save only" returns to the
    // list; "Save & use for this order" attaches the customer and, for a delivery or collection,
    // puts it on the cart (creating the cart first when there is none). A failure is logged with
    // its toast and reported; the screen and the panel then stay as they were.
    QCoro::Task<void> handleCustomerSave(Customer customer, bool useForOrder);

signals:
    void changed();

private:
    void setState(const CustomerPanelState &state);
    QCoro::Task<void> useForOrder(Customer customer);
    void reportSaveFailure(std::exception_ptr failure, const Customer &customer,
        const std::optional<QString> &cartNumber, bool useForOrder);

    CartChain &m_chain;
    std::shared_ptr<CartService> m_carts;
    Options m_options;
    CustomerPanelState m_state;
};
