/*
 * The root window: it shows one page at a time for the state's current home and lays banners, the
 * caller-ID card, toasts and the store gate around it. MyAppState decides what is shown; its
 * changed signal leads to render, which replaces the page only when the home differs and otherwise
 * refreshes the existing one. Input from the pages goes back through callbacks into the state,
 * closing the loop. The constructor registers the navigator and the toast presenter globally, and
 * the destructor withdraws them.
 */
#include "root/my_app.h"

#include "cache/cache_order_service.h"
#include "cache/cached_deal_service.h"
#include "cache/cached_menu_service.h"
#include "cache/menu_cache_service.h"
#include "cache/menu_sync_service.h"
#include "cache/navigation_controller.h"
#include "config/app_config.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/service_container.h"
#include "main/terminal_runtime.h"
#include "pages/create_order/controllers/page_menu_controller.h"
#include "pages/create_order/create_order_page.h"
#include "pages/order_hub/order_hub_page.h"
#include "pages/pin/pin_page.h"
#include "pages/settings/settings_page.h"
#include "peripheral/customer_display_service.h"
#include "peripheral/printer_service.h"
#include "root/create_order_setup.h"
#include "root/order_hub_setup.h"
#include "root/payment_setup.h"
#include "server/auth_service.h"
#include "server/cart_service.h"
#include "server/customer_service.h"
#include "server/dto/terminal_details.h"
#include "server/http_service.h"
#include "server/order_service.h"
#include "server/table_service.h"
#include "services/card_reader_resolver.h"
#include "services/clock_in_out_service.h"
#include "services/menu_snooze_service.h"
#include "services/shift_service.h"
#include "services/shift_status_service.h"
#include "services/store_service.h"
#include "services/stripe_terminal_reader_service.h"
#include "services/terminal_settings_safety.h"
#include "shared/components/caller_id_popup.h"
#include "shared/components/design/pos_app_banner.h"
#include "shared/components/design/pos_spinner.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/header_panel.h"
#include "shared/components/keyboard/windows_touch_keyboard.h"
#include "shared/components/keyboard/windows_touch_keyboard_insets.h"
#include "shared/components/pos_dialog.h"
#include "shared/components/print_history_view.h"
#include "shared/components/store_disabled_overlay.h"
#include "shared/components/view_utils.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/controllers/store_status_controller.h"
#include "shared/new_order_controller.h"
#include "theme/pos_theme.h"
#include "utils/log_categories.h"

#include "platform/device_info.h"

#include <QCoroCore>
#include <QLocale>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

// Swallows every pointer event over the screens while settings are applied.
class MyApp::InputBlocker final : public QWidget
{
public:
    explicit InputBlocker(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("applyingInputBlocker"));
        // Keeps Qt from painting a background, so the page underneath stays visible while its
        // input is blocked.
        setAttribute(Qt::WA_NoSystemBackground);
        // The blocker is in no layout, so it watches its parent to follow its size.
        parent->installEventFilter(this);
        hide();
    }

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            // Accepting and returning true ends the event here. Left unaccepted, a mouse event
            // would travel on to the parent widget.
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the parent's resize matters. The event is passed on afterwards, so the parent still
        // handles it.
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        }
        return QWidget::eventFilter(watched, event);
    }
};

namespace {

constexpr qreal kSettingsSpinnerSize = 36;

void installRootThemeOnce()
{
    // Theme and locale apply to the whole process, so a second MyApp in it leaves them as they
    // are.
    static bool installed = false;
    if (!installed) {
        installed = true;
        buildPosTheme().install();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
}

} // namespace

MyApp::MyApp(ServiceContainer &services, QWidget *parent)
    : MyApp(services, MyAppState::Options {}, parent)
{ }

MyApp::MyApp(ServiceContainer &services, MyAppState::Options options, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_state(new MyAppState(services, options, this))
    , m_screenLayer(new QWidget(this))
    , m_narrowBanner(new PosAppBanner(tr("Display size is set too large for this screen. Set "
                                         "Display size to Default in Android settings."),
          PosStatusTone::negative, m_screenLayer))
    , m_applyingBanner(new PosAppBanner(
          tr("Applying settings from Back Office…"), PosStatusTone::attention, m_screenLayer))
    , m_navigator(new QWidget(m_screenLayer))
    , m_blocker(new InputBlocker(m_navigator))
    , m_callerIdLayer(new CallerIdPopupLayer(
          ControllerRegistry::global().findOrNull<CallerIdController>().get(),
          [config = std::weak_ptr<AppConfig>(services.get<AppConfig>())] {
              // Read when the card asks for it, so a symbol changed by new settings is picked up.
              // Without a configuration there is no symbol.
              const auto shared = config.lock();
              return shared ? shared->currencySymbol() : std::nullopt;
          },
          this))
{
    installRootThemeOnce();
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(QStringLiteral("Orvanta"));
    m_screenLayer->setObjectName(QStringLiteral("screenLayer"));
    m_narrowBanner->setObjectName(QStringLiteral("displaySizeBanner"));
    m_narrowBanner->setIcon(PosIcon::warning);
    m_applyingBanner->setObjectName(QStringLiteral("applyingSettingsBanner"));
    m_applyingBanner->setBusy(true);
    m_navigator->setObjectName(QStringLiteral("navigator"));
    auto *pages = new QVBoxLayout(m_navigator);
    pages->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout(m_screenLayer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_narrowBanner);
    column->addWidget(m_applyingBanner);
    // The stretch of 1 gives the navigator all the height that the banners leave; a hidden banner
    // takes none.
    column->addWidget(m_navigator, 1);

    // The screens lay out above the on-screen keyboard while it covers part of the window.
    WindowsTouchKeyboard::shared().install();
    m_insets = new WindowsTouchKeyboardInsets(WindowsTouchKeyboard::shared(), this);
    m_insets->setChild(m_screenLayer);
    // Puts the screens at the bottom of the window's stack, so the caller-ID layer and the gate,
    // its siblings, lie above them.
    m_insets->lower();

    // The caller-ID card lies over the screens, under the store-disabled gate, while the
    // controller shows a call; only the card itself takes taps.
    m_callerIdLayer->raise();

    // Toasts float over the whole window, so that one raised from a dialog or from outside any
    // screen (the error sink, the notice before the program closes) finds its host too.
    new PosToastHost(this);

    // From here on, code outside this window reaches the current screen through the navigator key.
    utils::navigatorKey().currentNavigator = m_navigator;
    installPrintingToast();
    // The answer has three values: nullopt when there is no navigator, otherwise true while a
    // dialog is showing and false when none is.
    m_state->setNavigatorCheck([this]() -> std::optional<bool> {
        if (!m_navigator) {
            return std::nullopt;
        }
        return dialogShowing();
    });

    TerminalSettingsSafety &gate = m_services.get<AppConfig>()->settingsSafety();
    connect(&gate, &TerminalSettingsSafety::applyingChanged, this, &MyApp::updateApplying);
    connect(m_state, &MyAppState::changed, this, &MyApp::render);

    // The signals above report only later changes, so the present state is applied once by hand.
    // The state starts last, when the connections and the first page are in place to take up
    // whatever it changes.
    updateApplying();
    updateNarrow();
    render();
    m_state->start();
}

void MyApp::installPrintingToast()
{
    // The printer service's toast shows over the current screen; its action opens the history.
    const auto screen
        = [] { return qobject_cast<QWidget *>(utils::navigatorKey().currentNavigator.data()); };
    // The presenter is a pair: the first function tells whether a toast can be shown now, the
    // second shows it. The screen is looked up at each call, not remembered.
    PrinterService::setPrintingToastPresenter({
        [screen] { return screen() && PosToastHost::of(screen()); },
        [this, screen](const QString &message) {
            // The toast's action may be tapped after the screen has gone. The QPointer is then
            // null and the history is not opened.
            const QPointer<QWidget> over(screen());
            PosToast::error(over, message, QStringLiteral("Print history"), [this, over] {
                if (over) {
                    QCoro::connect(showPrintHistory(over, m_services.get<PrinterService>()),
                        over.data(), [] {});
                }
            });
        },
    });
}

MyApp::~MyApp()
{
    // The presenter holds this window's pointer, so it is withdrawn before anything is torn down.
    PrinterService::setPrintingToastPresenter({});
    // Disposal stops the engine and the sync while the screens still exist.
    m_state->dispose();
    // Another MyApp may have registered its own navigator since; clearing the key without this
    // test would leave that window without one.
    if (utils::navigatorKey().currentNavigator == m_navigator) {
        utils::navigatorKey().currentNavigator = nullptr;
    }
}

bool MyApp::isNarrow() const
{
    // Measures the top-level window, which differs from this widget if it is embedded. A width of
    // exactly kNarrowWidth is not narrow.
    return window()->width() < kNarrowWidth;
}

bool MyApp::dialogShowing() const
{
    // Searches from the top-level window, so dialogs opened from any page are found. A route
    // counts unless it has been hidden itself: isHidden stays false for a route that is invisible
    // merely because its window is.
    const auto routes = window()->findChildren<PosDialogRoute *>();
    return std::any_of(routes.begin(), routes.end(),
        [](const PosDialogRoute *route) { return !route->isHidden(); });
}

void MyApp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the inset container, so it is resized by hand to fill the window.
    m_insets->setGeometry(rect());
    updateNarrow();
}

void MyApp::updateNarrow()
{
    m_narrowBanner->setVisible(isNarrow());
}

void MyApp::updateApplying()
{
    const bool applying = m_services.get<AppConfig>()->settingsSafety().applying();
    m_applyingBanner->setVisible(applying);
    // The blocker covers the navigator alone; the banners lie outside it. Its size is set here as
    // well because the event filter reacts only to later resizes.
    m_blocker->setGeometry(m_navigator->rect());
    m_blocker->setVisible(applying);
    if (applying) {
        // Pages added since the last time would otherwise lie above the blocker and receive the
        // taps.
        m_blocker->raise();
    }
}

void MyApp::render()
{
    const MyAppState::Home home = m_state->home();
    // A page is built on the first render and whenever the home changes. Going from pairing to
    // signIn therefore makes a new PinPage, although both use that class, while a mere change of
    // PIN text keeps the page and reaches updatePage only.
    if (!m_page || m_shownHome != home) {
        if (m_page) {
            // The old page may be the one whose handler caused this change.
            m_page->hide();
            // Deletion waits for the event loop, so a handler of the old page that is still
            // running can finish.
            m_page->deleteLater();
        }
        m_page = buildHome(home);
        m_shownHome = home;
        m_navigator->layout()->addWidget(m_page);
        // A new child is stacked on top of its siblings, so the blocker is brought back above the
        // page in case settings are being applied at this moment.
        m_blocker->raise();
    }
    // Runs for a new page too, so buildHome need not fill in values that updatePage sets.
    updatePage();
    buildStoreGate();
}

namespace {

// The settings screen's services, looked up when a section needs them.
SettingsPageServices settingsPageServices(ServiceContainer &services, CashDrawerOptions drawer)
{
    SettingsPageServices s { services.get<AppConfig>(),
        [&services] { return services.get<PrinterService>(); } };
    s.bus = services.get<BroadcastService>();
    s.auth = services.get<AuthService>();
    // These entries are functions so that their work is done when a section calls them, unlike the
    // bus and sign-in service above, which are fetched as the page is built.
    s.refreshTerminal = [&services] { return app_main::refreshTerminalSettings(services); };
    s.menu = [&services] { return services.get<MenuService>(); };
    s.menuSync = [] { return app_main::menuSyncOrNull(); };
    s.osName = platform::osName(app_main::deviceDescription().platform);
    s.onUnpaired = [] { app_main::forgetTerminalRuntime(); };
    s.drawer = std::move(drawer);
    s.cardReaders = { [&services] { return services.get<StripeTerminalReaderService>(); },
        [&services] { return services.get<CardReaderResolver>(); } };
    return s;
}

} // namespace

HeaderPanelServices MyApp::headerServices()
{
    // These lookups are not guarded: a header cannot be built without them, and a failure goes up
    // through buildHome to render. The menu search below is optional.
    HeaderPanelServices s { m_services.get<AppConfig>(), m_services.get<BroadcastService>(),
        m_services.get<StoreService>(), m_services.get<ShiftStatusService>() };
    s.auth = m_services.get<AuthService>();
    // Only the cached menu can be searched on the terminal; without it the search stays off.
    try {
        if (const auto menu
            = std::dynamic_pointer_cast<CachedMenuService>(m_services.get<MenuService>())) {
            // Reached only if the cast succeeds. A menu service of another kind leaves the search
            // unset without a warning.
            s.menuSearch = menu->searchService();
        }
    } catch (const std::exception &e) {
        qCWarning(lcUi, "The menu search is off: %s", e.what());
    }
    s.newOrders = ControllerRegistry::global().findOrNull<NewOrderController>();
    s.exitProcess = m_state->options().exitProcess;
    s.openUrl = m_state->options().openUrl;
    return s;
}

QWidget *MyApp::buildHome(MyAppState::Home home)
{
    using Home = MyAppState::Home;
    switch (home) {
    case Home::pairing:
    // Pairing and sign-in share one page class; the pairing flag selects how the page looks and
    // where its PIN goes.
    case Home::signIn: {
        ServiceContainer &services = m_services;
        PinPageServices pinServices { services.get<AppConfig>(),
            [&services] { return services.get<ClockInOutService>(); },
            services.get<AuthService>() };
        // The check keeps its own shared hold on the configuration and the HTTP service, so both
        // stay alive as long as the page can call it.
        pinServices.keyStillAccepted
            = [config = services.get<AppConfig>(), http = services.get<HttpService>()] {
                  return MyAppState::keyStillAccepted(config, http);
              };
        auto *pin = new PinPage(std::move(pinServices), m_navigator);
        const bool pairing = home == Home::pairing;
        pin->setPairing(pairing);
        // The page's callbacks hold the state through a QPointer, so one that arrives after the
        // state is deleted does nothing.
        const QPointer<MyAppState> state(m_state);
        pin->setKeyRefused(m_state->keyRefused());
        pin->setOnPairAgain([state] {
            if (state) {
                // pairAgain is a coroutine. The connection ties its completion to the state
                // object, and nothing is left to do when it ends.
                QCoro::connect(state->pairAgain(), state.data(), [] {});
            }
        });
        pin->setOnPinChanged([state, pairing](const QString &text) {
            if (!state) {
                return;
            }
            // The flag is copied when the page is built and cannot go stale, since a change
            // between the two homes builds a new page.
            if (pairing) {
                state->handlePairingPin(text);
            } else {
                state->handleSignInPin(text);
            }
        });
        return pin;
    }
    case Home::waitingForSettings: {
        auto *page = new QWidget(m_navigator);
        page->setObjectName(QStringLiteral("settingsLoadingPage"));
        auto *layout = new QVBoxLayout(page);
        auto *spinner = new PosSpinner(kSettingsSpinnerSize, page);
        spinner->setObjectName(QStringLiteral("settingsLoadingSpinner"));
        layout->addWidget(spinner, 0, Qt::AlignCenter);
        return page;
    }
    case Home::settings: {
        return new SettingsPage(headerServices(),
            settingsPageServices(m_services, m_state->options().cashDrawer), m_navigator);
    }
    case Home::orderHub: {
        auto *hub = new OrderHubPage(headerServices(), m_navigator);
        // The hub is created first because its parts are built with a pointer to it; start then
        // hands them over.
        hub->start(app_main::orderHubParts(m_services, hub,
            app_main::shiftScreenServices(m_services, m_state->options().cashDrawer)));
        return hub;
    }
    case Home::orderTaking: {
        // The cart goes both ways: the page starts from the state's cart and reports its changes
        // through this callback, and updatePage passes the state's cart back at each render.
        const QPointer<MyAppState> state(m_state);
        return new CreateOrderPage(
            headerServices(),
            app_main::createOrderServices(m_services, m_state->options().cashDrawer),
            app_main::createOrderScreens(
                m_services, m_state->options().cashDrawer, m_state->options().readerTiming),
            m_state->cart(),
            [state](std::optional<Order> cart) {
                if (state) {
                    state->setCart(std::move(cart));
                }
            },
            m_navigator);
    }
    }
    // Reached when no case matches. An empty page still gives render a widget to add to the
    // layout.
    return new QWidget(m_navigator);
}

void MyApp::updatePage()
{
    // The page's type decides what is refreshed. The order hub and the loading page match no
    // branch and are left alone.
    if (auto *pin = qobject_cast<PinPage *>(m_page.data())) {
        pin->setPin(m_state->currentPin());
        pin->setError(m_state->lastPinError());
        pin->setKeyRefused(m_state->keyRefused());
    } else if (auto *order = qobject_cast<CreateOrderPage *>(m_page.data())) {
        order->setCart(m_state->cart());
    } else if (auto *settings = qobject_cast<SettingsPage *>(m_page.data())) {
        // Applied terminal settings show on the rail and in the section at once.
        settings->rebuild();
    }
}

void MyApp::buildStoreGate()
{
    // The gate shows the terminal, store and version as they are at this render. It is kept from
    // one render to the next: a render may come from inside one of the gate's own taps, and what
    // holds the gate (a tap on its way, a test) must not find it freed.
    const auto config = m_services.get<AppConfig>();
    // Both the details and the id inside them may be missing; either way the gate gets an empty
    // string, as it does for an unknown store name or version.
    const auto &terminal = config->terminalDetails();
    const QString terminalId = terminal && terminal->id ? *terminal->id : QString();
    const QString storeName = config->storeName().value_or(QString());
    const QString version = config->packageInfo() ? config->packageInfo()->version : QString();
    const auto controller = ControllerRegistry::global().findOrNull<StoreStatusController>();
    // The gate is reused only while it belongs to the controller now in the registry. If that has
    // been replaced, or has appeared since the last render, a gate tied to the new one takes over.
    if (m_storeGate && m_storeGate->controller() == controller.get()) {
        m_storeGate->setIdentity(terminalId, storeName, version);
    } else {
        if (m_storeGate) {
            m_storeGate->hide();
            m_storeGate->deleteLater();
        }
        m_storeGate = new StoreDisabledGate(controller.get(), terminalId, storeName, version, this);
    }
    // Raised at every render, so the gate stays above the screens and the caller-ID card.
    m_storeGate->raise();
}
