#pragma once

#include "server/dto/customer.h"
#include "server/dto/terminal_details.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class BroadcastService;
class CallerIdChannel;
class Clock;
class CustomerService;

// Where a call came from; its name is written in the controller's log.
enum class CallerIdSource { webSocket };
QString callerIdSourceName(CallerIdSource source);

// What "Open customer" on the caller-ID pop-up leaves for the order-taking screen.
struct CallerIdOpenRequest
{
    std::optional<Customer> customer; // the caller's record, when the number found one
    std::optional<QString> phone; // the number as received, trimmed; only when usable for a lookup
    std::chrono::milliseconds createdAt { 0 }; // on Clock::elapsed()
};

// How long the controller remembers calls, and the clock it measures them on.
struct CallerIdControllerOptions
{
    // A call id is handled once within this time, whatever its number.
    std::chrono::milliseconds handledCallWindow { std::chrono::seconds(3600) };
    // A caller whose pop-up was dismissed (or opened) is not shown again within this time.
    std::chrono::milliseconds dismissedWindow { std::chrono::seconds(30) };
    // Another call of a caller just shown is not shown again within this time.
    std::chrono::milliseconds lastShownWindow { std::chrono::seconds(15) };
    // How long an open request waits for the order-taking screen to take it.
    std::chrono::milliseconds openRequestLifetime { std::chrono::seconds(30) };
    // How long a customer search is waited for: past it the caller shows as unknown and the next
    // call's search goes ahead (a stalled search must not hold the calls after it).
    std::chrono::milliseconds searchLimit { std::chrono::seconds(5) };
    // The process clock (Clock::instance()) when none.
    const Clock *clock = nullptr;
};

// Turns the caller-ID channel's calls into the incoming-call pop-up's state: decides from the
// terminal's settings whether caller ID is on, filters repeated and recently dismissed calls, looks
// the caller up among the store's customers and leaves a short-lived request telling the
// order-taking screen which customer to open. One per process, in the controller registry.
class CallerIdController : public QObject
{
    Q_OBJECT

public:
    using Options = CallerIdControllerOptions;

    // Installs itself as the channel's incoming-call handler. Without a channel nothing connects;
    // without a customer service no caller is looked up; without a bus "Open customer" only
    // leaves its request.
    CallerIdController(std::shared_ptr<CallerIdChannel> channel,
        std::shared_ptr<CustomerService> customers, std::shared_ptr<BroadcastService> bus = nullptr,
        Options options = Options());
    ~CallerIdController() override;

    // Registry hooks: reads the registered terminal's settings and connects the channel when
    // caller ID is on; the close hook disposes of the channel.
    void onInit();
    void onClose();
    bool initialised() const { return m_initialised; }

    // The caller-ID settings of a terminal record (all off without one): a change of the switch or
    // the type closes the socket; caller ID on (re)opens it; caller ID or the pop-up off dismisses
    // the call on show.
    void applyTerminalSettings(const TerminalDetails *record);

    // One call, checked in this order: caller ID off, an empty number, a call id handled within
    // the hour, a caller dismissed within 30 s, a caller shown within 15 s; otherwise its number is
    // shown at once and the caller looked up.
    void onIncomingCall(const QString &number, const QString &callId, CallerIdSource source);

    // The pop-up's dismiss action: the caller counts as dismissed for 30 s.
    void closePopup();
    // The pop-up's "Open customer": leaves the request, dismisses the call and asks the
    // order-taking screen (over the bus) to open the caller.
    void viewCustomerDetails();

    // Keeps the request for the order-taking screen, replacing one kept before.
    void setPendingOpen(CallerIdOpenRequest request) { m_pendingOpen = std::move(request); }
    // Hands the kept request over once; none when there is none or it is 30 s old or older.
    std::optional<CallerIdOpenRequest> takePendingOpen();

    // The observable state the pop-up is built from.
    const QString &incomingNumber() const { return m_incomingNumber; }
    bool isPopupVisible() const { return m_popupVisible; }
    bool isEnabled() const { return m_enabled; }
    bool enabled() const { return m_enabled; }
    const std::optional<Customer> &customer() const { return m_customer; }
    // The call on show waits for its customer search (no customer is known yet).
    bool isLookingUp() const { return m_lookingUp; }
    std::optional<CallerIdSource> source() const { return m_source; }
    const QString &callerIdType() const { return m_callerIdType; }
    bool popupEnabled() const { return m_popupEnabled; }
    const std::optional<QString> &currentLookupKey() const { return m_currentLookupKey; }

signals:
    void incomingNumberChanged();
    void popupVisibleChanged();
    void enabledChanged();
    void customerChanged();
    void sourceChanged();
    void callerIdTypeChanged();
    // Any of the above.
    void changed();

private:
    std::chrono::milliseconds now() const;
    void prune(std::chrono::milliseconds now);
    void dismiss();
    QCoro::Task<void> lookUp(QString lookupForm);
    // One search at a time: a call that comes while one runs waits for its search (its number
    // already on show), and a newer call takes its place, so a flood of calls is one search and
    // then the latest.
    void lookUpInTurn(const QString &lookupForm);
    QCoro::Task<void> runLookUps(QString lookupForm);
    QCoro::Task<void> enrich(QString lookupForm, QString customerId);
    bool stillShowing(const QString &lookupForm) const;

    void setIncomingNumber(const QString &number);
    void setPopupVisible(bool visible);
    void setLookingUp(bool lookingUp);
    void setEnabled(bool enabled);
    void setCustomer(std::optional<Customer> customer);
    void setSource(std::optional<CallerIdSource> source);
    void setCallerIdType(const QString &type);

    std::shared_ptr<CallerIdChannel> m_channel;
    std::shared_ptr<CustomerService> m_customers;
    std::shared_ptr<BroadcastService> m_bus;
    Options m_options;
    bool m_initialised = false;
    bool m_lookUpRunning = false;
    std::optional<QString> m_nextLookUp;

    QString m_incomingNumber;
    bool m_popupVisible = false;
    bool m_lookingUp = false;
    bool m_enabled = false;
    std::optional<Customer> m_customer;
    std::optional<CallerIdSource> m_source;
    QString m_callerIdType;
    bool m_popupEnabled = true;
    QHash<QString, std::chrono::milliseconds> m_handledCalls;
    QHash<QString, std::chrono::milliseconds> m_lastShown;
    QHash<QString, std::chrono::milliseconds> m_dismissed;
    std::optional<QString> m_currentLookupKey;
    std::optional<CallerIdOpenRequest> m_pendingOpen;
};
