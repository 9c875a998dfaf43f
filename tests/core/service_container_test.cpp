/*
 * Tests the service container twice: on small local types, and as the full container the terminal
 * builds. The first group registers factories on a builder, builds, and checks through lookups
 * what is kept, what is made anew and which errors come out. The second group's fixture writes a
 * configuration asset to a temporary directory, reads it back and passes the result with an HTTP
 * client to buildServiceContainer. Its tests depend on creation being lazy: they ask isCreated
 * before and after a lookup, so an extra lookup placed earlier would change what they prove. The
 * last tests use the same container for the owner key, the display settings check and the
 * controller registry.
 */
#include "cache/cached_deal_service.h"
#include "cache/cached_menu_service.h"
#include "cache/menu_cache_service.h"
#include "cache/menu_sync_service.h"
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/controller_registry.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "order_processor.h"
#include "peripheral/customer_display_service.h"
#include "peripheral/printer_service.h"
#include "root/controller_setup.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/http_service.h"
#include "services/stripe_terminal_service.h"
#include "services/terminal_settings_application.h"
#include "services/viva_app_bridge.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/services/broadcast_service.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include "platform/credential_store.h"

#include <gtest/gtest.h>

using testing_support::awaitTask;

namespace {

// A plain dependency; the tests compare it by address only.
struct Widget
{
    int n = 0;
};
// Keeps the Widget it was built with, so a test can tell which instance the factory got from the
// container.
struct Gadget
{
    explicit Gadget(std::shared_ptr<Widget> w)
        : widget(std::move(w))
    { }
    std::shared_ptr<Widget> widget;
};
// Has no entry in any builder here, so looking it up has to fail.
struct Unregistered
{
};
// Its factory asks the container for Loop again, which makes the shortest possible dependency
// cycle.
struct Loop
{
};

// Covers the three lifetimes side by side: a given object comes back as it is, a single is made on
// first lookup and kept, a per-lookup entry is made each time.
TEST(ServiceContainer, LifetimesGiveKeptOrNewInstances)
{
    auto given = std::make_shared<Widget>();
    ServiceContainer::Builder b;
    b.addGiven<Widget>(given);
    // Counts factory runs. The factory holds it by reference, and it is declared before the
    // container, so it outlives it.
    int made = 0;
    b.addSingle<Gadget>([&made](ServiceContainer &c) {
        ++made;
        return std::make_shared<Gadget>(c.get<Widget>());
    });
    b.addPerLookup<std::string>(
        [](ServiceContainer &) { return std::make_shared<std::string>("x"); });
    auto c = b.build();

    EXPECT_EQ(c->get<Widget>(), given);
    // Neither build() nor the Widget lookup above has run the Gadget factory.
    EXPECT_FALSE(c->isCreated<Gadget>());
    const auto g1 = c->get<Gadget>();
    EXPECT_EQ(c->get<Gadget>(), g1);
    EXPECT_EQ(made, 1);
    // The factory's own lookup went through the same container, so it received the given object
    // and not a new Widget.
    EXPECT_EQ(g1->widget, given);
    // Both results live until the whole expression ends, so the second string cannot reuse the
    // first one's address and look equal by accident.
    EXPECT_NE(c->get<std::string>(), c->get<std::string>());
}

// Error texts must contain the type's name, since that is what tells a maintainer which entry is
// at fault.
TEST(ServiceContainer, FailuresNameTheType)
{
    ServiceContainer::Builder b;
    b.addGiven<Widget>(std::make_shared<Widget>());
    try {
        // The clash is reported at registration, before build(), even though the two entries have
        // different lifetimes (given and single). The refused call leaves the builder usable: the
        // same one takes Loop next and is then built.
        b.addSingle<Widget>([](ServiceContainer &) { return std::make_shared<Widget>(); });
        FAIL() << "a second entry for a type was accepted";
    } catch (const ServiceContainerError &e) {
        EXPECT_NE(std::string(e.what()).find("Widget"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("already registered"), std::string::npos) << e.what();
    }
    // Registering the cycle is accepted; it only shows when Loop is looked up. The inner get
    // throws, so the return below it is not reached.
    b.addSingle<Loop>([](ServiceContainer &c) {
        c.get<Loop>();
        return std::make_shared<Loop>();
    });
    auto c = b.build();
    try {
        c->get<Unregistered>();
        FAIL() << "an unknown type was served";
    } catch (const ServiceContainerError &e) {
        EXPECT_NE(std::string(e.what()).find("Unregistered"), std::string::npos) << e.what();
    }
    // A factory that needs itself fails instead of recursing until the stack runs out.
    EXPECT_THROW(c->get<Loop>(), ServiceContainerError);
}

// A factory that throws leaves its single entry uncreated, so the next lookup runs the factory
// again instead of serving a null or half-made object.
TEST(ServiceContainer, FailingFactoryKeepsNothingAndCanBeRetried)
{
    ServiceContainer::Builder b;
    // Captured by reference: changing it after build() changes what the already registered factory
    // does on its next run.
    bool fail = true;
    b.addSingle<Widget>([&fail](ServiceContainer &) {
        if (fail) {
            throw std::runtime_error("not yet");
        }
        return std::make_shared<Widget>();
    });
    auto c = b.build();
    EXPECT_THROW(c->get<Widget>(), std::runtime_error);
    EXPECT_FALSE(c->isCreated<Widget>());
    fail = false;
    EXPECT_NE(c->get<Widget>(), nullptr);
}

// The container the terminal builds, over a configuration read from a temporary asset.
class ProductionContainer : public testing_support::TempDirTest
{
protected:
    // The steps depend on each other: the base class comes first because tempPath is used for the
    // asset, then the stores the configuration is read with, and the container last because it
    // takes both the client and the configuration.
    void SetUp() override
    {
        TempDirTest::SetUp();
        prefs = std::make_shared<MemoryPreferencesStore>();
        credentials = std::make_shared<platform::InMemoryCredentialStore>();
        config = testing_support::configFromAsset(tempPath("production.json"),
            R"({"apiUrl":"https://api.example.test/","useWebSockets":true,"sentryDsn":""})", prefs,
            credentials);
        client = std::make_shared<HttpClient>();
        container = app_main::buildServiceContainer(client, config);
    }

    // The fixture keeps its own pointers so tests can compare what the container returns with what
    // went in. Members are destroyed in reverse order, so the container goes before the client and
    // the configuration.
    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<platform::InMemoryCredentialStore> credentials;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<HttpClient> client;
    std::unique_ptr<ServiceContainer> container;
};

// Pins names, lifetimes and registration order together. Adding, moving or re-scoping an entry in
// the container means changing this table in the same place.
TEST_F(ProductionContainer, EntriesInTheirOrderWithTheirLifetimes)
{
    using L = ServiceLifetime;
    const QList<QPair<QString, L>> expected = {
        { "HttpClient", L::Given },
        { "AppConfig", L::Given },
        { "TerminalSettingsApplication", L::Single },
        { "TerminalSettingsSync", L::Single },
        { "CallerIdChannel", L::PerLookup },
        { "HttpService", L::PerLookup },
        { "AuthService", L::PerLookup },
        { "MenuService", L::Single },
        { "MenuSnoozeService", L::Single },
        { "MenuSyncService", L::Single },
        { "DealService", L::PerLookup },
        { "VirtualBrandService", L::PerLookup },
        { "DriversService", L::PerLookup },
        { "PrinterService", L::PerLookup },
        { "CustomerService", L::PerLookup },
        { "CompanyService", L::PerLookup },
        { "TerminalService", L::PerLookup },
        { "StripeTerminalService", L::Single },
        { "WebSocketService", L::PerLookup },
        { "BroadcastService", L::Single },
        { "OrderService", L::PerLookup },
        { "CartService", L::PerLookup },
        { "ClockInOutService", L::PerLookup },
        { "StripeService", L::PerLookup },
        { "StoreService", L::PerLookup },
        { "TableService", L::Single },
        { "ShiftService", L::PerLookup },
        { "ShiftStatusService", L::Single },
        { "CacheOrderService", L::Single },
        { "StripeTerminalReaderService", L::PerLookup },
        { "VivaTerminalService", L::PerLookup },
        { "CardReaderResolver", L::Single },
        { "WiseposPaymentService", L::PerLookup },
        { "VivaAppBridge", L::Single },
        { "VivaPaymentService", L::PerLookup },
        { "VivaRefundService", L::PerLookup },
        { "PrintManager", L::PerLookup },
        { "OrderProcessor", L::PerLookup },
        { "CallerIdController", L::PerLookup },
        { "HardwareCallerIdReader", L::Single },
        { "CustomerDisplayBridge", L::Single },
        { "CustomerDisplayService", L::Single },
    };
    const auto entries = container->entries();
    // Stops here on a different length, because the loop indexes both lists with the same i and
    // would run past the end of a shorter expected list.
    ASSERT_EQ(entries.size(), expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Positions in the messages count from one: a mismatch at index 0, HttpClient, is reported
        // as "entry 1".
        EXPECT_EQ(entries[i].typeName, expected[i].first) << "entry " << i + 1;
        EXPECT_EQ(entries[i].lifetime, expected[i].second) << "entry " << i + 1;
    }
}

// Checks what sharing the lifetimes lead to: objects made per lookup differ, yet the state beneath
// them has to be the same one.
TEST_F(ProductionContainer, KeptAndPerLookupInstances)
{
    EXPECT_EQ(container->get<HttpClient>(), client);
    EXPECT_EQ(container->get<AppConfig>(), config);
    const auto menu = container->get<MenuService>();
    EXPECT_EQ(container->get<MenuService>(), menu);
    // The entry is registered under the base type MenuService, while the object behind it is the
    // caching subclass.
    EXPECT_NE(std::dynamic_pointer_cast<CachedMenuService>(menu), nullptr);

    const auto deal1 = std::dynamic_pointer_cast<CachedDealService>(container->get<DealService>());
    const auto deal2 = std::dynamic_pointer_cast<CachedDealService>(container->get<DealService>());
    // Both pointers are dereferenced below, so a failed cast has to end the test here.
    ASSERT_TRUE(deal1 && deal2);
    EXPECT_NE(deal1, deal2);
    // Two separate deal services work on the one cache that the kept menu service uses. With a
    // cache of their own, deals and menu could disagree.
    EXPECT_EQ(
        deal1->cacheService(), std::dynamic_pointer_cast<CachedMenuService>(menu)->cacheService());

    EXPECT_NE(container->get<OrderProcessor>(), container->get<OrderProcessor>());
    EXPECT_NE(container->get<PrinterService>(), container->get<PrinterService>());
    const auto http1 = container->get<HttpService>();
    const auto http2 = container->get<HttpService>();
    EXPECT_NE(http1, http2);
    // Each HttpService is new, but all requests go through the client handed in by the fixture.
    EXPECT_EQ(http1->client(), http2->client());
    EXPECT_EQ(http1->apiUrl(), QStringLiteral("https://api.example.test/"));
}

// Shows which kept services a lookup brings into being as a side effect. Every false check has to
// come before the lookup that could create the service.
TEST_F(ProductionContainer, FirstLookupsCreateTheirDependencies)
{
    EXPECT_FALSE(container->isCreated<MenuService>());
    // The result is dropped on purpose: only the creation of MenuService by the sync service's
    // factory matters.
    container->get<MenuSyncService>();
    EXPECT_TRUE(container->isCreated<MenuService>());

    EXPECT_FALSE(container->isCreated<BroadcastService>());
    EXPECT_FALSE(container->isCreated<StripeTerminalService>());
    EXPECT_FALSE(container->isCreated<VivaAppBridge>());
    container->get<CustomerDisplayService>();
    EXPECT_TRUE(container->isCreated<CustomerDisplayBridge>());
    // The display is fed by the till's own calls, not by the bus. The card routes' lifecycle
    // streams are merged for it and dropped: both card services exist, and nothing listens.
    EXPECT_FALSE(container->isCreated<BroadcastService>());
    // Asserted before the lookups below, because get would itself create a missing service and
    // hide that the display had not done so.
    ASSERT_TRUE(container->isCreated<StripeTerminalService>());
    ASSERT_TRUE(container->isCreated<VivaAppBridge>());
    EXPECT_EQ(container->get<StripeTerminalService>()->paymentLifecycle().listenerCount(), 0u);
    EXPECT_EQ(container->get<VivaAppBridge>()->paymentLifecycle().listenerCount(), 0u);
}

// A lookup goes by the registered type, not by the class of the object held. MenuService is served
// by a CachedMenuService, but asking for CachedMenuService still throws.
TEST_F(ProductionContainer, TypesWithoutEntriesFail)
{
    EXPECT_THROW(container->get<MenuCacheService>(), ServiceContainerError);
    EXPECT_THROW(container->get<SearchService>(), ServiceContainerError);
    EXPECT_THROW(container->get<CachedMenuService>(), ServiceContainerError);
}

// The key needs a registered terminal with a store. Without either it is nullopt; with store "42"
// it is the store id, an @ and the API address, so the same store id on another server gives
// another key.
TEST_F(ProductionContainer, MenuCacheOwnerKeyFollowsTheTerminalsStore)
{
    EXPECT_EQ(app_main::localStateOwnerKey(*config), std::nullopt);
    auto terminal = std::make_shared<TerminalDetails>();
    terminal->id = QStringLiteral("t1");
    terminal->apiKey = QStringLiteral("k");
    awaitTask(config->registerTerminal(terminal));
    EXPECT_EQ(app_main::localStateOwnerKey(*config), std::nullopt);
    // The store id is set on a copy, so the details registered before are not changed from
    // outside.
    terminal = std::make_shared<TerminalDetails>(*terminal);
    terminal->storeId = QStringLiteral("42");
    awaitTask(config->registerTerminal(terminal));
    EXPECT_EQ(
        app_main::localStateOwnerKey(*config), QStringLiteral("42@https://api.example.test/"));
}

// A remote full screen value of true and a remote customer display value of false are refused; the
// opposite values and unset ones pass.
TEST_F(ProductionContainer, DisplaySettingsValidation)
{
    // One row: what the registered terminal has, what the server sends, and the error code
    // expected.
    struct Case
    {
        std::optional<bool> currentFull, remoteFull, currentDisplay, remoteDisplay;
        QString error; // empty: accepted
    };
    const std::optional<bool> unset;
    // In the last row both settings are unsupported and only the full screen error is expected,
    // which fixes the order of the two checks.
    const QList<Case> cases = {
        { unset, false, unset, unset, {} },
        { unset, true, unset, unset, "unsupported_full_screen_mode" },
        { unset, unset, unset, true, {} },
        { unset, unset, unset, false, "unsupported_customer_display" },
        { unset, true, unset, false, "unsupported_full_screen_mode" },
    };
    for (const Case &k : cases) {
        auto current = std::make_shared<TerminalDetails>();
        current->id = QStringLiteral("t1");
        current->fullScreenMode = k.currentFull;
        current->customerDisplay = k.currentDisplay;
        awaitTask(config->registerTerminal(current));
        // Copied from the current details, so the two display settings are the only fields that
        // can differ.
        auto remote = std::make_shared<TerminalDetails>(*current);
        remote->fullScreenMode = k.remoteFull;
        remote->customerDisplay = k.remoteDisplay;
        try {
            // Acceptance is simply returning. A refusal throws and skips the next line, so each
            // row passes through exactly one of the two checks on k.error.
            awaitTask(app_main::validateDisplaySettings(*container, remote));
            EXPECT_TRUE(k.error.isEmpty()) << "accepted, expected " << k.error.toStdString();
        } catch (const SettingsApplicationException &e) {
            EXPECT_EQ(e.code(), k.error);
        }
    }
}

// The fill yields seven controllers in a fixed order. The full start-up ends with eight, with
// StoreStatusController ahead of these.
TEST_F(ProductionContainer, ControllerRegistryHoldsTheScreensControllersInOrder)
{
    ControllerRegistry registry;
    app_main::fillControllerRegistry(*container, registry);
    EXPECT_EQ(registry.typeNames(),
        QStringList({ "DeliveryGroupContorller", "PaymentController", "PageMenuController",
            "NewOrderController", "TrackReceiptsController", "StripeReaderController",
            "CallerIdController" }));
    // The fill has to leave the caller ID controller initialised, not merely stored.
    EXPECT_TRUE(registry.find<CallerIdController>()->initialised());
    try {
        // One controller per type: a second one is refused with an error and does not replace the
        // first.
        registry.put(std::make_shared<CallerIdController>(nullptr, nullptr));
        FAIL() << "a second caller-ID controller was accepted";
    } catch (const ControllerRegistryError &e) {
        EXPECT_NE(std::string(e.what()).find("CallerIdController"), std::string::npos);
    }
    try {
        // A fresh registry is empty, and a missing controller is an error naming the type rather
        // than a null result.
        ControllerRegistry().find<CallerIdController>();
        FAIL();
    } catch (const ControllerRegistryError &e) {
        EXPECT_NE(std::string(e.what()).find("CallerIdController"), std::string::npos);
    }
}

} // namespace
