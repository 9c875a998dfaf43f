/*
 * Runs the root from start() to dispose(): bus messages, the store status and the app lifecycle
 * change a few flags, and home() derives the visible screen from them. A handler that alters what
 * shows ends in rebuild(), whose changed() signal tells the view. m_engine and m_bus are null
 * until start() fills them. m_mounted is raised early in start() and dropped first in dispose(),
 * so bus, timer and resume callbacks that arrive late do nothing.
 */
#include "root/my_app_state.h"

#include "cache/menu_sync_service.h"
#include "config/app_config.h"
#include "main/app_events.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/service_container.h"
#include "order_processor.h"
#include "peripheral/printer_service.h"
#include "server/dto/customer.h"
#include "services/shift_status_service.h"
#include "services/terminal_settings_safety.h"
#include "services/terminal_settings_sync.h"
#include "shared/controllers/store_status_controller.h"
#include "utils/logging.h"

#include <QTimer>

class MyAppState::LifecycleObserver final : public AppEventObserver
{
public:
    explicit LifecycleObserver(MyAppState *state)
        : m_state(state)
    { }
    void onLifecycleChanged(Qt::ApplicationState state) override
    {
        if (state == Qt::ApplicationActive && m_state) {
            m_state->onLifecycleResumed();
        }
    }

private:
    // Turns null when the state is destroyed, so an observer still held elsewhere ignores the
    // event.
    QPointer<MyAppState> m_state;
};

namespace {

// Background work must never take the root down: a failure is logged and the rest goes on.
template<typename F> void rootBestEffort(F &&step)
{
    // Catches only what the step throws while it runs. A coroutine that fails later needs
    // rootRunLogged() as well.
    try {
        step();
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
}

// Takes the task by value so that it lives in this coroutine's frame until it ends; the returned
// task then completes normally even if the inner one threw.
QCoro::Task<void> rootRunLogged(QCoro::Task<void> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
    }
}

} // namespace

MyAppState::MyAppState(ServiceContainer &services, QObject *parent)
    : MyAppState(services, Options {}, parent)
{ }

MyAppState::MyAppState(ServiceContainer &services, Options options, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_options(options)
{ }

MyAppState::~MyAppState()
{
    // Does nothing if dispose() already ran or start() never did, since m_mounted is false in both
    // cases.
    dispose();
}

void MyAppState::start()
{
    // m_started is not reset by dispose(), so a disposed state cannot be started again.
    if (m_started) {
        return;
    }
    m_started = true;
    m_mounted = true;
    const auto config = m_services.get<AppConfig>();

    m_lifecycle = std::make_shared<LifecycleObserver>(this);
    AppEvents::instance().addObserver(m_lifecycle);
    // The check is registered under this object's address; dispose() must unregister the same key
    // because the lambda holds a plain pointer.
    config->settingsSafety().registerCheck(this, [this] { return isBusyForSettings(); });

    m_engine = m_services.get<OrderProcessor>();
    app_main::setLiveOrderEngine(m_engine);
    // The engine's channel and polls need the terminal's key: an unpaired terminal starts it
    // once paired.
    if (registeredTerminal()) {
        m_engine->start();
    }

    // A zero timer fires once control is back in the event loop, after start() has finished;
    // dispose() may have run by then, hence the check inside.
    QTimer::singleShot(0, this, [this] {
        if (m_mounted) {
            // The service stays alive until its check has finished.
            const auto printer = m_services.get<PrinterService>();
            QCoro::connect(rootRunLogged(printer->warnOnPendingDeliveries()), this, [printer] {});
        }
    });

    watchStoreStatus();

    m_bus = m_services.get<BroadcastService>();
    m_orders = m_bus->subscribeOrder([this](const Order &order) {
        if (m_mounted) {
            m_cart = order;
            rebuild();
        }
    });
    m_customers = m_bus->subscribeCustomer([this](const Customer &) {
        if (m_mounted) {
            rebuild();
        }
    });
    m_messages = m_bus->subscribe([this](BroadcastMessage message) { onMessage(message); });

    // A paired terminal refreshes its settings first, and initializeTerminal() starts the
    // background sync when that ends, even after a failed refresh.
    if (registeredTerminal()) {
        QCoro::connect(initializeTerminal(), this, [] {});
    } else {
        startBackgroundSync();
    }
}

void MyAppState::watchStoreStatus()
{
    m_storeStatus = ControllerRegistry::global().findOrNull<StoreStatusController>().get();
    if (!m_storeStatus) {
        return;
    }
    m_storeDisabled = m_storeStatus->isDisabled();
    m_storeStatusWatch = connect(m_storeStatus, &StoreStatusController::changed, this, [this] {
        const bool disabled = m_storeStatus && m_storeStatus->isDisabled();
        // The signal may come without a change of this flag. Only a flip acts: false to true stops
        // the engine, true to false starts it if the terminal is paired.
        if (disabled == m_storeDisabled) {
            return;
        }
        m_storeDisabled = disabled;
        if (disabled) {
            m_engine->stop();
        } else if (registeredTerminal()) {
            m_engine->start();
        }
    });
}

void MyAppState::dispose()
{
    if (!m_mounted) {
        return;
    }
    // Cleared before the teardown, so a callback set off by a step below finds the state unmounted
    // and rebuild() stays silent.
    m_mounted = false;
    m_debouncer.cancelAll();
    AppEvents::instance().removeObserver(m_lifecycle.get());
    m_services.get<AppConfig>()->settingsSafety().unregister(this);
    // Each stop has its own guard, so one that throws does not leave the others running.
    rootBestEffort([this] { m_services.get<TerminalSettingsSync>()->stop(); });
    rootBestEffort([this] { m_services.get<ShiftStatusService>()->stop(); });
    rootBestEffort([this] { m_services.get<MenuSyncService>()->stop(); });
    m_engine->stop();
    m_messages.cancel();
    m_orders.cancel();
    m_customers.cancel();
    disconnect(m_storeStatusWatch);
    m_bus->dispose();
}

// The order of the checks is the priority. With both m_showSettings and m_showOrderHub true the
// settings show, and toggling them off uncovers the order hub.
MyAppState::Home MyAppState::home() const
{
    if (!registeredTerminal()) {
        return Home::pairing;
    }
    if (!m_settingsLoaded) {
        return Home::waitingForSettings;
    }
    if (!m_signedIn) {
        return Home::signIn;
    }
    if (m_showSettings) {
        return Home::settings;
    }
    if (m_showOrderHub) {
        return Home::orderHub;
    }
    return Home::orderTaking;
}

// Read from the configuration on every call, so pairing or unregistering shows at the next home()
// without a flag to keep in step.
bool MyAppState::registeredTerminal() const
{
    return !m_services.get<AppConfig>()->apiKey().isEmpty();
}

bool MyAppState::isBusyForSettings() const
{
    // A held cart counts as busy whatever it contains, and the navigator is then not asked.
    if (m_cart) {
        return true;
    }
    // No check installed and a check that answers nothing both count as not busy.
    const std::optional<bool> canGoBack = m_canGoBack ? m_canGoBack() : std::nullopt;
    return canGoBack.value_or(false);
}

void MyAppState::startBackgroundSync()
{
    // Goes first because the shift and menu services below are handed change streams taken from
    // this one.
    rootBestEffort([this] { m_services.get<TerminalSettingsSync>()->start(); });
    rootBestEffort([this] {
        m_services.get<ShiftStatusService>()->start(
            m_services.get<TerminalSettingsSync>()->shiftChanges());
    });
    rootBestEffort([this] {
        m_services.get<MenuSyncService>()->start(
            m_services.get<TerminalSettingsSync>()->menuChanges());
    });
}

void MyAppState::onLifecycleResumed()
{
    if (!m_mounted) {
        return;
    }
    // Neither request is waited for, and separate guards let the shift refresh go out even if the
    // poll cannot be started.
    rootBestEffort([this] {
        QCoro::connect(rootRunLogged(m_services.get<TerminalSettingsSync>()->poll()), this, [] {});
    });
    rootBestEffort([this] {
        // A failed load answers the unknown status itself; the status is not needed here.
        QCoro::connect(m_services.get<ShiftStatusService>()->refresh(), this, [](auto) {});
    });
}

void MyAppState::rebuild()
{
    if (m_mounted) {
        emit changed();
    }
}

void MyAppState::onMessage(BroadcastMessage message)
{
    if (!m_mounted) {
        return;
    }
    // A case that breaks reaches the rebuild at the end; one that returns leaves the view
    // untouched.
    switch (message) {
    case BroadcastMessage::toggleOrderHub:
        m_showOrderHub = !m_showOrderHub;
        break;
    case BroadcastMessage::toggleSettings:
        m_showSettings = !m_showSettings;
        break;
    case BroadcastMessage::lock:
        // The settings and order hub flags are kept, so the next sign-in returns to the screen
        // that was open.
        m_signedIn = false;
        break;
    case BroadcastMessage::openCustomerDetails:
        // The order-taking screen takes the pending open request when it is created.
        m_showSettings = false;
        // With both flags down home() falls through to order taking, provided the terminal is
        // signed in.
        m_showOrderHub = false;
        break;
    case BroadcastMessage::terminalSettingsApplied:
        // Screens re-read the terminal's settings when they are rebuilt.
        break;
    case BroadcastMessage::brandChanged:
        // The new brand's cached menu may be stale.
        rootBestEffort([this] { m_services.get<MenuSyncService>()->check(); });
        return;
    case BroadcastMessage::menuUpdated:
        // The order-taking screen reloads its menu itself.
        return;
    }
    rebuild();
}
