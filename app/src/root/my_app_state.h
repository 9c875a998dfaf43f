#pragma once

#include "peripheral/cash_drawer/cash_drawer.h"
#include "server/dto/order.h"
#include "services/server_reader_session.h"
#include "shared/services/broadcast_service.h"
#include "utils/debouncer.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppConfig;
class AppEventObserver;
class HttpService;
class OrderProcessor;
class ServiceContainer;
class StoreStatusController;

// The root's state, for the life of the root view: which home screen shows, the PIN entry, the
// signed-in flag and the order-taking screen's cart. It owns the one live order engine of the
// process, starts and stops the background sync, listens to the message bus and keeps the
// settings gate busy while a cart or dialog is open. Every change that the view shows is
// announced by changed().
class MyAppState : public QObject
{
    Q_OBJECT

public:
    enum class Home { pairing, waitingForSettings, signIn, settings, orderHub, orderTaking };

    struct Options
    {
        int pairingDelayMs = 500; // quiet typing before a pairing code is sent
        // How the header's exit ends the program and how its quick links open; none: the
        // application's own quit and the desktop's browser.
        std::function<void(int)> exitProcess;
        std::function<bool(const QUrl &)> openUrl;
        // The waits of the cash drawer's pulse.
        CashDrawerOptions cashDrawer;
        // The timers and clock of the card reader sessions; none: the process's own.
        std::optional<ReaderSessionTiming> readerTiming;
    };

    static constexpr int kPairingCodeLength = 6;
    static constexpr int kPinLength = 4;
    static inline const QString kPairingKey = QStringLiteral("tag");

    explicit MyAppState(ServiceContainer &services, QObject *parent = nullptr);
    MyAppState(ServiceContainer &services, Options options, QObject *parent = nullptr);
    ~MyAppState() override;

    // Initialisation: lifecycle observer, settings gate, live order engine, store-status watcher,
    // bus subscriptions, then the start-up settings refresh (or the background sync at once).
    void start();
    // Disposal; also run by the destructor. State changes stop here.
    void dispose();
    bool isMounted() const { return m_mounted; }
    const Options &options() const { return m_options; }
    // True while a complete pairing code waits out the quiet typing before it is sent.
    bool pairingCodeWaiting() const { return m_debouncer.pending(kPairingKey); }

    Home home() const;
    bool registeredTerminal() const;
    bool showSettings() const { return m_showSettings; }
    bool showOrderHub() const { return m_showOrderHub; }
    const QString &currentPin() const { return m_currentPin; }
    const QString &lastPinError() const { return m_lastPinError; }
    bool settingsLoaded() const { return m_settingsLoaded; }
    bool signedIn() const { return m_signedIn; }
    // The back office refuses this terminal's API key (the terminal was removed, or paired again
    // elsewhere): nobody can sign in with it, and a manager may pair the terminal again.
    bool keyRefused() const { return m_keyRefused; }
    // Forgets the refused registration: the terminal goes back to pairing. The caller has had a
    // manager approve.
    QCoro::Task<void> pairAgain();
    // Whether the back office still accepts the terminal's key, by reading the terminal's own
    // record: false only when it answers that the key is refused.
    static QCoro::Task<bool> keyStillAccepted(
        std::shared_ptr<AppConfig> config, std::shared_ptr<HttpService> http);
    const std::optional<Order> &cart() const { return m_cart; }
    // The order-taking screen's cart changed: kept without a rebuild.
    void setCart(std::optional<Order> cart) { m_cart = std::move(cart); }
    const std::shared_ptr<OrderProcessor> &liveOrderEngine() const { return m_engine; }

    // Whether a dialog, sheet or pushed page shows over the screens; none without a navigator.
    void setNavigatorCheck(std::function<std::optional<bool>()> canGoBack)
    {
        m_canGoBack = std::move(canGoBack);
    }
    bool isBusyForSettings() const;
    void startBackgroundSync();

    // The PIN page's handlers, called with the whole entry after every change.
    void handlePairingPin(const QString &text);
    void handleSignInPin(const QString &text);
    QCoro::Task<void> pairTerminal(QString code);
    void onPinError(std::exception_ptr error);
    QCoro::Task<void> initializeTerminal();

signals:
    void changed();

private:
    // Keeps an entry of at most `length` characters as the current one, clearing the error; true
    // once the entry is complete.
    bool acceptEntry(const QString &text, int length);

    class LifecycleObserver;

    void rebuild();
    void onMessage(BroadcastMessage message);
    void onLifecycleResumed();
    void watchStoreStatus();
    void reportPinFailure(const std::exception_ptr &error);
    QCoro::Task<void> signIn(QString pin);
    // Takes the company's currency and branding; throws when the company cannot be read.
    QCoro::Task<void> readCompany();

    ServiceContainer &m_services;
    Options m_options;
    bool m_started = false;
    bool m_mounted = false;

    bool m_showSettings = false;
    bool m_showOrderHub = false;
    QString m_currentPin;
    QString m_lastPinError;
    bool m_settingsLoaded = false;
    bool m_signedIn = false;
    bool m_keyRefused = false;
    std::optional<Order> m_cart;

    std::shared_ptr<OrderProcessor> m_engine;
    std::shared_ptr<AppEventObserver> m_lifecycle;
    QPointer<StoreStatusController> m_storeStatus;
    QMetaObject::Connection m_storeStatusWatch;
    bool m_storeDisabled = false;
    std::shared_ptr<BroadcastService> m_bus;
    BroadcastService::MessageStream::Subscription m_messages;
    BroadcastService::OrderStream::Subscription m_orders;
    BroadcastService::CustomerStream::Subscription m_customers;
    Debouncer m_debouncer;
    std::function<std::optional<bool>()> m_canGoBack;
};
