/*
 * Tests the start-up steps that choose a virtual brand, warm the menu caches and initialise
 * Firebase. Fakes for brands, menu and deals go into a small container, and the steps fetch them
 * from there as they would the real services. The results are read from the configuration, the
 * preferences, the fake menu's brand and call list, and the messages heard on the bus. A test sets
 * stored preferences first, then calls build, then runs the step, because build creates the
 * configuration over those preferences.
 */
#include "cache/cached_menu_service.h"
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/service_container.h"
#include "main/startup_tasks.h"
#include "server/deal_service.h"
#include "server/virtual_brand_service.h"
#include "shared/services/broadcast_service.h"

#include "await.h"
#include "config_asset.h"
#include "temp_dir.h"

#include "platform/credential_store.h"
#include "platform/mobile_backend.h"

#include <gtest/gtest.h>

using testing_support::awaitTask;

namespace {

Category categoryWithId(const char *id)
{
    Category c;
    c.id = QString::fromLatin1(id);
    return c;
}

// Without a value the list request fails; an empty list is a successful answer with no brands. The
// two cases lead to different results in the tests.
class FakeBrandService : public VirtualBrandService
{
public:
    FakeBrandService(std::optional<QList<VirtualBrand>> brands)
        : VirtualBrandService(nullptr)
        , m_brands(std::move(brands))
    { }
    QCoro::Task<QList<VirtualBrand>> getVirtualBrands() override
    {
        // This is a coroutine, so the exception is kept in the task and reaches the caller when
        // the task is awaited.
        if (!m_brands) {
            throw std::runtime_error("brand list refused");
        }
        co_return QList<VirtualBrand>(*m_brands);
    }

private:
    std::optional<QList<VirtualBrand>> m_brands;
};

// Replaces the two requests the warm-up makes and notes each one in calls.
class FakeMenu : public CachedMenuService
{
public:
    FakeMenu()
        : CachedMenuService(nullptr)
    { }
    QList<Category> categories;
    bool failCategories = false;
    // Also written to by FakeDeals, so one list shows the order of requests across both services.
    QStringList calls;
    QCoro::Task<QList<Category>> getCategories() override
    {
        // Noted before the possible failure, so a refused request still shows up in the list.
        calls.append("categories");
        if (failCategories) {
            throw std::runtime_error("offline");
        }
        co_return QList<Category>(categories);
    }
    QCoro::Task<QList<Product>> getProductsOrCategories(QString id) override
    {
        calls.append("products " + id);
        co_return QList<Product>();
    }
};

// Writes to a list it does not own; the FakeMenu holding that list has to outlive it.
class FakeDeals : public DealService
{
public:
    explicit FakeDeals(QStringList *calls)
        : DealService(nullptr)
        , m_calls(calls)
    { }
    QCoro::Task<QList<Deal>> getDeals() override
    {
        m_calls->append("deals");
        co_return QList<Deal>();
    }

private:
    QStringList *m_calls;
};

VirtualBrand brand(const char *id, bool isDefault = false)
{
    VirtualBrand b;
    b.id = QString::fromLatin1(id);
    b.name = b.id;
    b.isDefault = isDefault;
    return b;
}

class StartupTasksTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        prefs = std::make_shared<MemoryPreferencesStore>();
    }

    // May be called again within a test: configuration, menu and container are replaced, while
    // prefs stays, so a stored brand carries over to the next round as it would over a restart.
    void build(std::optional<QList<VirtualBrand>> brands)
    {
        config = testing_support::configFromAsset(tempPath("production.json"),
            R"({"apiUrl":"https://api.example.test/","useWebSockets":false})", prefs);
        menu = std::make_shared<FakeMenu>();
        ServiceContainer::Builder b;
        b.addGiven<AppConfig>(config);
        b.addGiven<MenuService>(std::static_pointer_cast<MenuService>(menu));
        b.addPerLookup<VirtualBrandService>(
            [brands](ServiceContainer &) { return std::make_shared<FakeBrandService>(brands); });
        // Reads menu when the lookup happens, so it reaches the fake of the latest build.
        b.addPerLookup<DealService>(
            [this](ServiceContainer &) { return std::make_shared<FakeDeals>(&menu->calls); });
        b.addSingle<BroadcastService>(
            [](ServiceContainer &) { return std::make_shared<BroadcastService>(); });
        container = b.build();
        // Subscribed before any step runs, since the bus delivers only to listeners it already
        // has.
        subscription = container->get<BroadcastService>()->subscribe(
            [this](BroadcastMessage m) { announced.append(m); });
    }

    void loadBrands()
    {
        // The brand id is read from the configuration at this moment, so it is the stored one, or
        // none.
        awaitTask(app_main::loadVirtualBrands(*container, menu, config->selectedVirtualBrandId()));
        testing_support::spin(); // the bus delivers on the next turn of the event loop
    }

    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<FakeMenu> menu;
    std::unique_ptr<ServiceContainer> container;
    BroadcastService::MessageStream::Subscription subscription;
    QList<BroadcastMessage> announced;
};

// Without a default the first brand wins, here b1; with b2 marked as default, b2 wins although it
// is second.
TEST_F(StartupTasksTest, WithoutAStoredBrandTheDefaultOrFirstIsSelected)
{
    build(QList<VirtualBrand> { brand("b1"), brand("b2") });
    loadBrands();
    // The choice has to arrive in three places: the running configuration, the stored preferences
    // and the menu service.
    EXPECT_EQ(config->selectedVirtualBrandId(), QStringLiteral("b1"));
    EXPECT_EQ(prefs->value(AppConfig::kSelectedVirtualBrandId).toString(), "b1");
    EXPECT_EQ(menu->brandId(), QStringLiteral("b1"));
    EXPECT_EQ(announced, QList<BroadcastMessage> { BroadcastMessage::brandChanged });

    // A new store is needed, because the first round saved b1 and the second would otherwise start
    // with a stored brand.
    prefs = std::make_shared<MemoryPreferencesStore>();
    announced.clear();
    build(QList<VirtualBrand> { brand("b1"), brand("b2", true) });
    loadBrands();
    EXPECT_EQ(config->selectedVirtualBrandId(), QStringLiteral("b2"));
}

// b1 is marked as default to show that a stored and listed b2 takes precedence over it. The change
// is announced even though the selection stays.
TEST_F(StartupTasksTest, AStoredBrandThatIsListedStays)
{
    prefs->setText(AppConfig::kSelectedVirtualBrandId, "b2");
    build(QList<VirtualBrand> { brand("b1", true), brand("b2") });
    loadBrands();
    EXPECT_EQ(config->selectedVirtualBrandId(), QStringLiteral("b2"));
    EXPECT_EQ(menu->brandId(), std::nullopt); // no second switch
    EXPECT_EQ(announced, QList<BroadcastMessage> { BroadcastMessage::brandChanged });
    EXPECT_EQ(config->selectedVirtualBrand()->id, "b2");
}

// The stored id matches neither b1 nor b2, so the choice is made as if nothing were stored, and
// the default b2 is taken.
TEST_F(StartupTasksTest, AStoredBrandNoLongerListedGivesWayToTheDefault)
{
    prefs->setText(AppConfig::kSelectedVirtualBrandId, "gone");
    build(QList<VirtualBrand> { brand("b1"), brand("b2", true) });
    loadBrands();
    EXPECT_EQ(config->selectedVirtualBrandId(), QStringLiteral("b2"));
    EXPECT_EQ(menu->brandId(), QStringLiteral("b2"));
}

// In both cases the stored b1 is kept. An empty answer is recorded as an empty list and announced;
// a failure is swallowed, announces nothing and leaves the list unset.
TEST_F(StartupTasksTest, EmptyOrFailingBrandLists)
{
    prefs->setText(AppConfig::kSelectedVirtualBrandId, "b1");
    build(QList<VirtualBrand> {});
    loadBrands();
    ASSERT_TRUE(config->virtualBrands());
    EXPECT_TRUE(config->virtualBrands()->isEmpty());
    EXPECT_EQ(config->selectedVirtualBrandId(), QStringLiteral("b1"));
    EXPECT_EQ(announced, QList<BroadcastMessage> { BroadcastMessage::brandChanged });

    announced.clear();
    build(std::nullopt);
    EXPECT_NO_THROW(loadBrands());
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(config->virtualBrands(), std::nullopt);
    EXPECT_EQ(config->selectedVirtualBrandId(), QStringLiteral("b1"));
}

TEST_F(StartupTasksTest, WarmUpAsksForFeaturedProductsOnlyWhenThereAreAny)
{
    build(QList<VirtualBrand> {});
    // The id "featured" decides whether the products request is made; the category with id "1"
    // causes none.
    menu->categories = { categoryWithId("1"), categoryWithId("featured") };
    awaitTask(app_main::warmMenuCaches(*container));
    EXPECT_EQ(menu->calls, QStringList({ "categories", "products featured", "deals" }));

    menu->calls.clear();
    menu->categories = { categoryWithId("1") };
    awaitTask(app_main::warmMenuCaches(*container));
    EXPECT_EQ(menu->calls, QStringList({ "categories", "deals" }));

    menu->calls.clear();
    // A failed category request means no featured products are asked for, but the deals are still
    // loaded and nothing is thrown.
    menu->failCategories = true;
    EXPECT_NO_THROW(awaitTask(app_main::warmMenuCaches(*container)));
    EXPECT_EQ(menu->calls, QStringList({ "categories", "deals" }));
}

// Both attempts fail here, and the only trace is one line on standard output for each. The host
// program test waits for the beginning of the second line.
TEST(InitFirebase, UnavailableBackendTriesTheDefaultsAndNeverFails)
{
    platform::UnavailableMobileBackend backend;
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(awaitTask(app_main::initFirebase(backend, "production")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Firebase initialization failed: "), std::string::npos) << out;
    EXPECT_NE(out.find("Firebase fallback initialization also failed: "), std::string::npos) << out;
}

} // namespace
