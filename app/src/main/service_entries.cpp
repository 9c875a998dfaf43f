/*
 * Defines how the terminal's services are made and from which others. buildServiceContainer only
 * registers factories; a service comes into being at a lookup, when its factory pulls in what it
 * needs. Services that share state, such as the order cache, the menu service and the broadcast
 * service, are singles, while request services such as CartService are made per lookup. Values
 * that can change later, such as the API key or the terminal id, are passed as functions and read
 * when called. Two further functions name the owner of local state and refuse display settings
 * that cannot be applied.
 */
#include "main/service_entries.h"

#include "cache/cache_order_service.h"
#include "cache/cached_deal_service.h"
#include "cache/cached_menu_service.h"
#include "cache/menu_sync_service.h"
#include "config/app_config.h"
#include "main/controller_registry.h"
#include "main/service_container.h"
#include "main/terminal_runtime.h"
#include "order_processor.h"
#include "peripheral/caller_id_channel.h"
#include "peripheral/customer_display_bridge.h"
#include "peripheral/customer_display_service.h"
#include "peripheral/hardware_caller_id_reader.h"
#include "peripheral/print_manager.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_transports.h"
#include "server/auth_service.h"
#include "server/cart_service.h"
#include "server/company_service.h"
#include "server/customer_service.h"
#include "server/deal_service.h"
#include "server/drivers_service.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "server/menu_service.h"
#include "server/order_service.h"
#include "server/stripe_service.h"
#include "server/table_service.h"
#include "server/terminal_service.h"
#include "server/virtual_brand_service.h"
#include "server/web_socket_service.h"
#include "services/card_reader_resolver.h"
#include "services/clock_in_out_service.h"
#include "services/menu_snooze_service.h"
#include "services/shift_service.h"
#include "services/shift_status_service.h"
#include "services/store_service.h"
#include "services/stripe_terminal_reader_service.h"
#include "services/stripe_terminal_service.h"
#include "services/terminal_settings_application.h"
#include "services/terminal_settings_safety.h"
#include "services/terminal_settings_sync.h"
#include "services/viva_app_bridge.h"
#include "services/viva_payment_service.h"
#include "services/viva_pending_app_sale.h"
#include "services/viva_refund_service.h"
#include "services/viva_terminal_service.h"
#include "services/wisepos_payment_service.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/controllers/stripe_reader_controller.h"
#include "shared/new_order_controller.h"
#include "shared/services/broadcast_service.h"

#include <chrono>

namespace app_main {

namespace {

using namespace std::chrono_literals;

constexpr auto kCardReaderTimeout = 6s;
constexpr auto kWiseposPollInterval = 2s;
constexpr auto kVivaPollInterval = 2s;
constexpr auto kVivaPaymentTimeout = 200s;
constexpr auto kVivaRefundPollInterval = 1s;
constexpr auto kVivaRefundDeadline = 200s;

// A socket service can outlive the container that made it (a channel still closing at shutdown
// reports its error late): it keeps the configuration, never the container.
std::function<QString()> apiKeyGetter(ServiceContainer &c)
{
    std::weak_ptr<AppConfig> config = c.get<AppConfig>();
    return [config] {
        const std::shared_ptr<AppConfig> current = config.lock();
        return current ? current->apiKey() : QString();
    };
}

// The container hands out a new service per look-up: the coroutine holds it until it ends, or the
// service would be freed while its request is still out.
QCoro::Task<Order> fetchOrderWith(std::shared_ptr<OrderService> orders, QString orderId)
{
    co_return co_await orders->getOrder(std::move(orderId));
}

// Acknowledges one call notification and drops the answer. The coroutine's own copy of http keeps
// the per-lookup service alive until the request ends.
QCoro::Task<void> acknowledgeCallWith(std::shared_ptr<HttpService> http, QString id)
{
    const HttpCallOptions options { .newApi = true, .ignoreError = true };
    co_await http->getIgnoringAnswer(ApiPath("action_cable_notifications", id), options);
}

// The returned function looks up a new OrderService for every order it fetches. c is already a
// reference, so [&c] refers to the container itself and stays valid after the calling factory
// returns, but it must not be called once the container is destroyed.
OrderFetcher orderFetcher(ServiceContainer &c)
{
    return
        [&c](QString orderId) { return fetchOrderWith(c.get<OrderService>(), std::move(orderId)); };
}

} // namespace

std::optional<QString> localStateOwnerKey(const AppConfig &config)
{
    const auto &terminal = config.terminalDetails();
    // No terminal, no store id and an empty store id all give no key, so local state is never
    // filed under a bare "@" and API root.
    if (!terminal || !terminal->storeId || terminal->storeId->isEmpty()) {
        return std::nullopt;
    }
    // Store 12 on API root R gives "12@R", so the same store id on another server counts as
    // another owner.
    return *terminal->storeId + QLatin1Char('@') + config.apiUrl();
}

// Compares the remote record with the registered one and asks the display bridge only when the
// customer display setting changes. Returning normally accepts the record; a refusal is an
// exception carrying a fixed code, which reaches the caller when the task is awaited.
QCoro::Task<void> validateDisplaySettings(
    ServiceContainer &container, std::shared_ptr<const TerminalDetails> remote)
{
    const auto config = container.get<AppConfig>();
    // A reference into the configuration: read it only before the co_await below, because the
    // stored record may be replaced while the coroutine is suspended.
    const auto &current = config->terminalDetails();
    if (!current) {
        throw SettingsApplicationException(QStringLiteral("terminal_not_registered"));
    }
    // An unset mode counts as false, so unset against false passes, while unset against true is
    // refused.
    if (remote->fullScreenMode.value_or(false) != current->fullScreenMode.value_or(false)) {
        throw SettingsApplicationException(QStringLiteral("unsupported_full_screen_mode"));
    }
    // Here unset counts as true, the opposite default: unset against true needs no check, while
    // unset against false goes on to the bridge. Switching the display off is checked just like
    // switching it on.
    if (remote->customerDisplay.value_or(true) == current->customerDisplay.value_or(true)) {
        co_return;
    }
    const auto bridge = container.get<CustomerDisplayBridge>();
    const bool supported = co_await bridge->isSupported();
    if (supported) {
        co_return;
    }
    throw SettingsApplicationException(QStringLiteral("unsupported_customer_display"));
}

// Runs no factory while registering, so a factory may use a type registered further down: entry 18
// looks up StripeService, which is entry 24. Two factories must not need each other while being
// created, which resolve reports by throwing.
std::unique_ptr<ServiceContainer> buildServiceContainer(std::shared_ptr<HttpClient> client,
    std::shared_ptr<AppConfig> config, PrinterNetwork printers,
    CustomerDisplaySetup customerDisplay)
{
    using C = ServiceContainer;
    // The store's tenders and note values are kept per terminal: a terminal paired again must not
    // pay with the previous store's tender ids.
    QObject::connect(config.get(), &AppConfig::registeredTerminalChanged,
        [] { OrderService::forgetStoreLists(); });
    C::Builder b;
    b.addGiven<HttpClient>(std::move(client)); // 1
    b.addGiven<AppConfig>(std::move(config)); // 2
    b.addSingle<TerminalSettingsApplication>([](C &c) { // 3
        return std::make_shared<TerminalSettingsApplication>(
            c.get<AppConfig>(),
            [&c](std::shared_ptr<TerminalDetails> record) {
                return applyTerminalRuntime(c, std::move(record));
            },
            [&c](std::shared_ptr<const TerminalDetails> remote) {
                return validateDisplaySettings(c, std::move(remote));
            });
    });
    b.addSingle<TerminalSettingsSync>([](C &c) { // 4
        const auto config = c.get<AppConfig>();
        // The sync owns a socket and a transport of its own through unique_ptr; this socket is not
        // registered in the container, so no lookup returns it. The HTTP client and the
        // configuration are the shared ones.
        return std::make_shared<TerminalSettingsSync>(c.get<TerminalSettingsApplication>(), config,
            std::make_unique<WebSocketService>(config->webSocketUrl(), apiKeyGetter(c)),
            std::make_unique<HttpTerminalSettingsTransport>(c.get<HttpClient>(), config));
    });
    b.addPerLookup<CallerIdChannel>([](C &c) { // 5
        return std::make_shared<CallerIdChannel>(c.get<AppConfig>(),
            [&c](QString id) { return acknowledgeCallWith(c.get<HttpService>(), std::move(id)); });
    });
    b.addPerLookup<HttpService>([](C &c) { // 6
        // The API root is read as each service is made, so a lookup after a change gets the new
        // one. A single entry is handed its HttpService once, at its own creation.
        return std::make_shared<HttpService>(
            c.get<HttpClient>(), c.get<AppConfig>()->apiUrl(), http_service::sentryErrorReporter);
    });
    b.addPerLookup<AuthService>(
        [](C &c) { return std::make_shared<AuthService>(c.get<HttpService>()); }); // 7
    b.addSingle<MenuService>([](C &c) { // 8
        // Entries 10 and 11 cast this back to CachedMenuService and throw if it is another class,
        // so a replacement here must derive from it.
        return std::make_shared<CachedMenuService>(c.get<HttpService>());
    });
    b.addSingle<MenuSnoozeService>([](C &c) { // 9
        return std::make_shared<MenuSnoozeService>(c.get<HttpService>());
    });
    b.addSingle<MenuSyncService>([](C &c) { // 10
        auto menu = std::dynamic_pointer_cast<CachedMenuService>(c.get<MenuService>());
        if (!menu) {
            throw std::logic_error("The menu synchroniser needs the cache-first menu service.");
        }
        // The gate and the owner key are functions evaluated at each call: after the terminal is
        // paired with another store, localStateOwnerKey gives the new owner without this single
        // being rebuilt.
        return std::make_shared<MenuSyncService>(
            c.get<HttpService>(), [&c] { return c.get<AppConfig>()->settingsSafety().isSafe(); },
            menu,
            [&c] {
                // The snooze service is called first, so it hears of the new menu before
                // menuUpdated goes out to listeners.
                c.get<MenuSnoozeService>()->menuApplied();
                c.get<BroadcastService>()->broadcast(BroadcastMessage::menuUpdated);
            },
            [&c] { return localStateOwnerKey(*c.get<AppConfig>()); });
    });
    b.addPerLookup<DealService>([](C &c) { // 11
        auto menu = std::dynamic_pointer_cast<CachedMenuService>(c.get<MenuService>());
        if (!menu) {
            throw std::logic_error("The deal service needs the cache-first menu service.");
        }
        // Each deal service is new but works over the cache service of the single menu service,
        // not over a second one.
        return std::make_shared<CachedDealService>(c.get<HttpService>(), menu->cacheService());
    });
    b.addPerLookup<VirtualBrandService>(
        [](C &c) { return std::make_shared<VirtualBrandService>(c.get<HttpService>()); }); // 12
    b.addPerLookup<DriversService>(
        [](C &c) { return std::make_shared<DriversService>(c.get<HttpService>()); }); // 13
    // printers is captured by copy because the factory runs after buildServiceContainer has
    // returned and its parameter is gone.
    b.addPerLookup<PrinterService>([printers](C &c) { // 14
        const auto config = c.get<AppConfig>();
        PrinterTransportSetup setup;
        setup.resolve = printers.resolve;
        setup.discoverySubnets = printers.discoverySubnets;
        setup.pins = std::make_shared<PrinterCertificatePins>(config->preferences());
        return std::make_shared<PrinterService>(config, std::move(setup));
    });
    b.addPerLookup<CustomerService>(
        [](C &c) { return std::make_shared<CustomerService>(c.get<HttpService>()); }); // 15
    b.addPerLookup<CompanyService>(
        [](C &c) { return std::make_shared<CompanyService>(c.get<HttpService>()); }); // 16
    b.addPerLookup<TerminalService>([](C &) { return std::make_shared<TerminalService>(); }); // 17
    b.addSingle<StripeTerminalService>([](C &c) { // 18
        StripeTerminalOptions options;
        // Weak, so that the options do not extend the configuration's life; once it is gone,
        // logging reads as off.
        const std::weak_ptr<AppConfig> config = c.get<AppConfig>();
        options.loggingEnabled = [config] {
            const std::shared_ptr<AppConfig> current = config.lock();
            return current && current->loggingEnabled();
        };
        // Asked at each call, since startup fills the controller registry only after the container
        // is built; a pointer taken at creation could miss the controller.
        options.readerController
            = [] { return ControllerRegistry::global().findOrNull<StripeReaderController>(); };
        return std::make_shared<StripeTerminalService>(
            c.get<HttpService>(), c.get<StripeService>(), std::move(options));
    });
    b.addPerLookup<WebSocketService>([](C &c) { // 19
        return std::make_shared<WebSocketService>(
            c.get<AppConfig>()->webSocketUrl(), apiKeyGetter(c));
    });
    b.addSingle<BroadcastService>([](C &) { return std::make_shared<BroadcastService>(); }); // 20
    // Each order service comes with an HttpService and a WebSocketService of its own; code that
    // should share order lists and updates goes through CacheOrderService instead.
    b.addPerLookup<OrderService>([](C &c) { // 21
        return std::make_shared<OrderService>(
            c.get<HttpService>(), c.get<WebSocketService>(), [&c] {
                // The reference outlasts the temporary shared_ptr because the container keeps the
                // configuration. A missing terminal or a missing id gives an empty string.
                const auto &terminal = c.get<AppConfig>()->terminalDetails();
                return terminal && terminal->id ? *terminal->id : QString();
            });
    });
    b.addPerLookup<CartService>(
        [](C &c) { return std::make_shared<CartService>(c.get<HttpService>()); }); // 22
    b.addPerLookup<ClockInOutService>(
        [](C &c) { return std::make_shared<ClockInOutService>(c.get<HttpService>()); }); // 23
    b.addPerLookup<StripeService>(
        [](C &c) { return std::make_shared<StripeService>(c.get<HttpService>()); }); // 24
    b.addPerLookup<StoreService>(
        [](C &c) { return std::make_shared<StoreService>(c.get<HttpService>()); }); // 25
    // Kept, so that the table-areas cache (keyed by the service object) reuses its answers.
    b.addSingle<TableService>(
        [](C &c) { return std::make_shared<TableService>(c.get<HttpService>()); }); // 26
    b.addPerLookup<ShiftService>(
        [](C &c) { return std::make_shared<ShiftService>(c.get<HttpService>()); }); // 27
    b.addSingle<ShiftStatusService>([](C &c) { // 28
        // The loader gets a function, not a service, so each call yields a new ShiftService while
        // the status object itself is kept.
        return std::make_shared<ShiftStatusService>(
            ShiftStatusService::openShiftLoader([&c] { return c.get<ShiftService>(); }));
    });
    // One cache for the whole program: everything that reads or writes orders shares its lists
    // and hears its announcements.
    b.addSingle<CacheOrderService>(
        [](C &c) { return std::make_shared<CacheOrderService>(c.get<OrderService>()); }); // 29
    b.addPerLookup<StripeTerminalReaderService>([](C &c) {
        return std::make_shared<StripeTerminalReaderService>(c.get<HttpService>());
    }); // 30
    b.addPerLookup<VivaTerminalService>(
        [](C &c) { return std::make_shared<VivaTerminalService>(c.get<HttpService>()); }); // 31
    b.addSingle<CardReaderResolver>([](C &c) { // 32
        return std::make_shared<CardReaderResolver>(c.get<AppConfig>(),
            c.get<StripeTerminalReaderService>(), c.get<VivaTerminalService>(), kCardReaderTimeout);
    });
    b.addPerLookup<WiseposPaymentService>([](C &c) { // 33
        // The payment is handed two sources for its order: the update signal of the shared order
        // cache, and a fetcher that asks a plain OrderService and so goes past that cache.
        return std::make_shared<WiseposPaymentService>(c.get<StripeTerminalReaderService>(),
            c.get<CacheOrderService>()->orderUpdated(), orderFetcher(c), kWiseposPollInterval);
    });
    b.addSingle<VivaAppBridge>([](C &) { return std::make_shared<VivaAppBridge>(); }); // 34
    b.addPerLookup<VivaPaymentService>([](C &c) { // 35
        // The app bridge is the same object that refunds get, while the pending-sale object is new
        // for each service. Payments and refunds both build theirs on the configuration's
        // preferences, so that is where the two meet.
        return std::make_shared<VivaPaymentService>(c.get<VivaTerminalService>(),
            c.get<CacheOrderService>()->orderUpdated(), orderFetcher(c), kVivaPollInterval,
            c.get<VivaAppBridge>(), kVivaPaymentTimeout,
            std::make_shared<VivaPendingAppSale>(c.get<AppConfig>()->preferences()));
    });
    b.addPerLookup<VivaRefundService>([](C &c) { // 36
        VivaRefundServiceExtras extras;
        extras.pending = std::make_shared<VivaPendingAppSale>(c.get<AppConfig>()->preferences());
        return std::make_shared<VivaRefundService>(c.get<VivaTerminalService>(),
            kVivaRefundPollInterval, kVivaRefundDeadline, c.get<VivaAppBridge>(), extras);
    });
    b.addPerLookup<PrintManager>([](C &c) { // 37
        // The printed-receipt records live in the controller registry, filled after the
        // container: they are looked up when a print starts.
        return std::make_shared<PrintManager>(c.get<PrinterService>(), c.get<OrderService>(),
            c.get<AppConfig>(),
            [] { return ControllerRegistry::global().findOrNull<TrackReceiptsController>(); });
    });
    // One lookup builds a whole chain: a new PrintManager, with it a new PrinterService and
    // OrderService, and with that new HTTP and socket services. Hold on to the result rather than
    // looking it up repeatedly.
    b.addPerLookup<OrderProcessor>([](C &c) { // 38
        // The new-web-order flag lives in the controller registry, filled after the container.
        return std::make_shared<OrderProcessor>(c.get<CacheOrderService>(), c.get<AppConfig>(),
            c.get<PrintManager>(), Timers::eventLoop(),
            [] { return ControllerRegistry::global().findOrNull<NewOrderController>(); });
    });
    b.addPerLookup<CallerIdController>([](C &c) { // 39
        return std::make_shared<CallerIdController>(
            c.get<CallerIdChannel>(), c.get<CustomerService>(), c.get<BroadcastService>());
    });
    b.addSingle<HardwareCallerIdReader>([](C &) { // 40
        return std::make_shared<UsbHardwareCallerIdReader>(QStringLiteral("caller_id_usb"));
    });
    // The window is copied into the factory, because customerDisplay is gone by the time of the
    // first lookup.
    b.addSingle<CustomerDisplayBridge>([window = customerDisplay.window](C &) { // 41
        return std::make_shared<PresentationCustomerDisplayBridge>(window);
    });
    b.addSingle<CustomerDisplayService>([timers = customerDisplay.timers](C &c) { // 42
        // The card routes' lifecycle streams are joined for a customer-facing display, but no one
        // listens to them yet: the merge is dropped at once. Making it still creates the till's
        // own reader service and the Viva app bridge.
        mergePaymentLifecycles({ &c.get<StripeTerminalService>()->paymentLifecycle(),
            &c.get<VivaAppBridge>()->paymentLifecycle() });
        // This bridge is the same single that validateDisplaySettings asks, so the check and the
        // service go by one display.
        return std::make_shared<CustomerDisplayService>(
            c.get<AppConfig>(), c.get<CustomerDisplayBridge>(), timers);
    });
    return b.build();
}

} // namespace app_main
