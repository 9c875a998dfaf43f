#pragma once

#include "demo_carts.h"
#include "demo_drivers.h"
#include "demo_hub.h"
#include "demo_menu.h"
#include "demo_payments.h"
#include "demo_readers.h"
#include "demo_refunds.h"
#include "demo_seed.h"
#include "demo_shifts.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <set>

namespace testing_support {
class FakeBackOffice;
struct RecordedRequest;
} // namespace testing_support

namespace demo {

// The seeded shop served on 127.0.0.1: pairing with the seed's code hands out its API key, the
// staff sign in with their PINs, the seed's documents are served as they stand, and a web order is
// pushed on the orders channel every `pushInterval` (0: never). Everything but pairing wants that
// key, as the real back office does, so a terminal that lost it, or whose key was replaced by
// pairing again, is told so.
// With a `dataDir`, the back office keeps there what a real one keeps across its restarts: its
// address (the port, taken again when it is free), the terminal's API key, the whole shop as it
// stands (every order with its numbering, the drivers and their groups, the store's times, the
// customers) and the open shift. Without one, each start issues a fresh key and a fresh shop.
class DemoBackOffice : public QObject
{
    Q_OBJECT
public:
    DemoBackOffice(DemoSeed seed, std::chrono::seconds pushInterval, QString dataDir = QString(),
        QObject *parent = nullptr);
    ~DemoBackOffice() override;

    QUrl baseUrl() const;
    // The server the shop is served by, with every request it received.
    const testing_support::FakeBackOffice &server() const { return *m_server; }
    QString apiKey() const { return m_apiKey; }
    const DemoSeed &seed() const { return m_seed; }

    // The terminal's configuration asset pointing at this back office.
    QByteArray configAsset() const;
    // What pairing with the right code answers: the terminal with this run's API key.
    QByteArray pairingAnswer() const { return terminalDocument(true); }
    // Pushes one web order now; returns how many terminals it went to.
    int pushWebOrder();
    // Rings a call on the call-centre channel every `interval` (0: never), alternating the seeded
    // customer's number and one the shop does not know.
    void startCalls(std::chrono::seconds interval);
    // The store's card readers: two smart readers, the online "Counter reader" taking payments
    // (see DemoReaders), with or without the sync; the card-terminal provider "stripe", or
    // "viva" with one Viva terminal.
    void serveCardTerminals(bool viva);
    // Books each of the next `count` payments and cuts its answer short, as a connection lost
    // after the back office took the payment would.
    void losePaymentAnswers(int count) { m_paymentAnswersToLose = count; }
    // An order's status change is made at once and answered `delay` later (0: at once): an
    // answer that comes after the terminal stopped waiting for it.
    void answerStatusLate(std::chrono::seconds delay) { m_lateStatus = delay; }
    // Rings one call now; returns how many terminals it went to.
    int ringCall();
    // How many terminals listen on the call-centre channel.
    int callListeners() const;

signals:
    void callRung(const QString &number);
    // The terminal ended its shift; `summary` says with which figures.
    void shiftEnded(const QString &summary);

private:
    void route(const testing_support::RecordedRequest &request);
    void routeRequest(const testing_support::RecordedRequest &request);
    // Takes up what the data folder kept, if anything; throws when it cannot be read.
    void restore();
    // Writes what a later start takes up; throws when it cannot be written.
    void keep() const;
    QString stateFile() const;
    // An order's own address, its receipt, its confirmation or a payment on it; false for any
    // other request.
    bool routeOrder(const testing_support::RecordedRequest &request);
    // The customer search (by the number's digits), one customer's record and the call-centre
    // notifications' acknowledgement; false for any other request.
    bool routeCallerId(const testing_support::RecordedRequest &request);
    // Tells the tills listening for orders of the shop's tables sat at: each open order at one of
    // the shop's tables is pushed, as the till's table picker knows a table taken only from the
    // orders it heard of or listed.
    void pushOpenTables();
    // A confirmed cart: kept as an order and listed with the others.
    void addOrder(const QString &id, const nlohmann::json &order);
    // The order hub's lists and status changes; a change is pushed on the orders channel.
    bool routeHub(const testing_support::RecordedRequest &request);
    // The store's times and pauses changed from the header; false for any other request.
    bool routeStore(const testing_support::RecordedRequest &request);
    // A customer's record saved or a new one made; false for any other request.
    bool routeCustomerSave(const testing_support::RecordedRequest &request);
    // Serves the store and the customers as they now stand.
    void serveStore();
    void serveCustomers();
    // Serves the seeded clock-ins moved to the shop's opening day, the first an hour and a half
    // before it opened.
    void serveClockIns();
    // What the simulated card readers reach of the shop's orders and carts.
    DemoReaders::Orders readerOrders();
    // The order's document; a cart is confirmed into an order first. None for an unknown id.
    nlohmann::json *orderToPay(const QString &id);
    // The cart confirmed into an order of the shop, the kitchen's to prepare. One wanted as soon
    // as possible is due once the store's time for its type is up, as the back office dates it.
    nlohmann::json placeCart(const QString &id);
    // The store's minutes from ordering to due: its delivery time for a delivery, else its
    // preparation time.
    int minutesToDue(bool delivery) const;
    QByteArray terminalDocument(bool withKey) const;

    DemoSeed m_seed;
    DemoMenu m_menu;
    QString m_dataDir;
    std::unique_ptr<testing_support::FakeBackOffice> m_server;
    // When the shop first opened: the seeded orders and clock-ins are dated around it.
    QDateTime m_openedAt;
    // The store's document as the header reads and changes it.
    nlohmann::json m_store;
    // The seeded clock-ins' document, as the seed dates them.
    nlohmann::json m_clockIns;
    // The ids of the shop's tables, from the seed's table areas.
    std::set<std::string> m_tableIds;
    QString m_apiKey;
    // Whether m_apiKey was handed out: pairing again then issues a new one, as a terminal paired
    // again elsewhere gets its own key, and the replaced key is refused from then on.
    bool m_keyHandedOut = false;
    // How long before its due time a scheduled order goes to the kitchen.
    int m_prepMinutes;
    std::chrono::seconds m_lateStatus { 0 };
    // Every order the shop knows by id, as one order's document: the seeded ones, confirmed
    // carts and those pushed. The order hub lists them by tab.
    std::map<QString, nlohmann::json> m_orders;
    DemoCarts m_carts;
    DemoShifts m_shifts;
    DemoDrivers m_drivers;
    DemoPayments m_payments;
    DemoReaders m_readers;
    DemoRefunds m_refunds;
    DemoHub m_hub;
    QTimer m_pushTimer;
    int m_pushed = 0;
    int m_paymentAnswersToLose = 0;
    // The seeded customers' document, and the calls rung so far.
    nlohmann::json m_customers;
    QTimer m_callTimer;
    int m_calls = 0;
};

} // namespace demo
