#pragma once

#include "demo_carts.h"
#include "demo_drivers.h"
#include "demo_payments.h"
#include "demo_readers.h"
#include "demo_refunds.h"
#include "demo_seed.h"
#include "demo_shifts.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>

namespace testing_support {
class FakeBackOffice;
struct RecordedRequest;
} // namespace testing_support

namespace demo {

// The seeded shop served on 127.0.0.1: pairing with the seed's code hands out a fresh API key,
// the staff sign in with their PINs, the seed's documents are served as they stand, and a web
// order is pushed on the orders channel every `pushInterval` (0: never). Everything but pairing
// wants that key, as the real back office does, so a terminal that lost it is told so.
class DemoBackOffice : public QObject
{
    Q_OBJECT
public:
    DemoBackOffice(DemoSeed seed, std::chrono::seconds pushInterval, QObject *parent = nullptr);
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
    // Rings one call now; returns how many terminals it went to.
    int ringCall();
    // How many terminals listen on the call-centre channel.
    int callListeners() const;

signals:
    void callRung(const QString &number);

private:
    void route(const testing_support::RecordedRequest &request);
    // An order's own address, its receipt, its confirmation or a payment on it; false for any
    // other request.
    bool routeOrder(const testing_support::RecordedRequest &request);
    // The customer search (by the number's digits), one customer's record and the call-centre
    // notifications' acknowledgement; false for any other request.
    bool routeCallerId(const testing_support::RecordedRequest &request);
    // A confirmed cart: kept as an order and listed with the others.
    void addOrder(const QString &id, const nlohmann::json &order);
    // What the simulated card readers reach of the shop's orders and carts.
    DemoReaders::Orders readerOrders();
    // The order's document; a cart is confirmed into an order first. None for an unknown id.
    nlohmann::json *orderToPay(const QString &id);
    QByteArray terminalDocument(bool withKey) const;

    DemoSeed m_seed;
    std::unique_ptr<testing_support::FakeBackOffice> m_server;
    QString m_apiKey;
    // Every order the shop knows by id, as one order's document: the seeded ones and those pushed.
    std::map<QString, nlohmann::json> m_orders;
    // The page of the order list, to which confirmed carts are added.
    nlohmann::json m_ordersPage = { { "data", nlohmann::json::array() } };
    DemoCarts m_carts;
    DemoShifts m_shifts;
    DemoDrivers m_drivers;
    DemoPayments m_payments;
    DemoReaders m_readers;
    DemoRefunds m_refunds;
    QTimer m_pushTimer;
    int m_pushed = 0;
    // The seeded customers' document, and the calls rung so far.
    nlohmann::json m_customers;
    QTimer m_callTimer;
    int m_calls = 0;
};

} // namespace demo
