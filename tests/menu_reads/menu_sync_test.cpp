// Following the server's menu versions: what a sync asks, what it writes and when.
#include "cache/menu_sync_service.h"
#include "manual_clock.h"
#include "menu_fixture_server.h"
#include "row_name.h"
#include "utils/completion_signal.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace menu_reads;
using namespace std::chrono_literals;

namespace {

// Builds the answer of the menu_changes request. For example, changes(4, false, { "12" }) gives
// {"data":{"version":4,"full":false,"categories":["12"]}}. Without categories the list is present
// but empty, not left out.
QByteArray changes(int version, bool full, const QStringList &categories = {})
{
    Json list = Json::array();
    for (const QString &id : categories) {
        list.push_back(id.toStdString());
    }
    return dumpJson(Json { { "data",
        Json { { "version", version }, { "full", full }, { "categories", std::move(list) } } } });
}

// Runs one statement over a connection of its own to the store's file, beside the store's.
void runOnFile(const QString &file, const QString &sql)
{
    const QString name = QStringLiteral("menu-sync-test-side-connection");
    {
        // The inner block ends the life of the query and the connection object before
        // removeDatabase(), because Qt warns that a connection is still in use if either of them
        // is alive then. Removing it also frees the fixed name for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(name);
}

// While it lives, storing a product of category 13 fails inside the database, as a full disk
// would: the store sees a real failed statement, not a stand-in.
class FailingWritesOfCategory13
{
public:
    explicit FailingWritesOfCategory13(QString file)
        : m_file(std::move(file))
    {
        // The condition lets all other rows through, so the categories and category 12 are written
        // before the failure. ABORT undoes only the failing statement and leaves the transaction
        // open, so taking back the earlier writes remains the job of the store, which is what the
        // test is after.
        runOnFile(m_file,
            QStringLiteral("CREATE TRIGGER fail_category_13 BEFORE INSERT ON records"
                           " WHEN NEW.box = 'products' AND NEW.category_id = '13'"
                           " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    }
    ~FailingWritesOfCategory13()
    {
        // IF EXISTS keeps the cleanup quiet when the trigger was never created.
        runOnFile(m_file, QStringLiteral("DROP TRIGGER IF EXISTS fail_category_13"));
    }
    // The destructor of a copy would drop the trigger while the original still counts on it.
    FailingWritesOfCategory13(const FailingWritesOfCategory13 &) = delete;
    FailingWritesOfCategory13 &operator=(const FailingWritesOfCategory13 &) = delete;

private:
    QString m_file;
};

// Runs a MenuSyncService against the fake server, on the menu and cache of the base fixture. Tests
// steer it through the server's answers, pushes on menuChanges and the settingsSafe gate, and read
// the outcome from the cache, the applied version and the number of announcements.
class MenuSyncTest : public MenuReadsTest
{
protected:
    void SetUp() override
    {
        MenuReadsTest::SetUp();
        // The callbacks read the members when they are called, so a test can change settingsSafe
        // while a sync is running. The last one reports no owner of the cache; the test about
        // owners builds a service of its own.
        sync = std::make_shared<MenuSyncService>(
            sharedHttp(), [this] { return settingsSafe; }, menu, [this] { ++applied; },
            [] { return std::optional<QString>(); });
        // Short times keep the tests quick: a held sync asks again every 5 ms and a push is
        // checked within 30 ms. The fixed seed makes whatever is drawn at random the same in each
        // run.
        sync->setSafePollInterval(5ms);
        sync->setMaxPushDelay(30ms);
        sync->setRandomSeed(7);
        server.on("GET", "/api/v3/categories",
            FakeResponse::json(listBody(
                Json::array({ categoryJson("12", "Pizza"), categoryJson("13", "Drinks") }))));
    }
    void TearDown() override
    {
        // A test may have given up the service itself to check that it goes away.
        if (!sync) {
            return;
        }
        sync->stop();
        // A sync that is still running could call back into this fixture, since the callbacks hold
        // its address, so it has to end before the members go.
        ASSERT_TRUE(testing_support::waitUntil([this] { return !sync->isSyncing(); }));
    }

    // Opens categories so that they are cached, as the screens would.
    void openCategory(const std::string &id, const std::string &productId)
    {
        // This answer stays registered after the call. A later on() for the same path replaces it,
        // which is how tests give the sync a newer menu to find.
        server.on("GET", QStringLiteral("/api/v3/categories/") + QString::fromStdString(id),
            FakeResponse::json(
                listBody(Json::array({ productJson(productId, "Item " + productId) }))));
        awaitTask(menu->getProductsOrCategories(QString::fromStdString(id)));
    }
    // Looks only at the stored document. Reading through menu would fetch a missing category from
    // the server and so hide that it was gone. A category without a document gives an empty list,
    // just like one without products.
    QStringList cachedProducts(const QString &categoryId)
    {
        const std::optional<ServerDocument> stored
            = awaitTask(menu->cacheService()->getCompleteApiResponse(categoryId));
        if (!stored) {
            return {};
        }
        QStringList out;
        for (const Resource &r : stored->resources()) {
            out.append(r.id().text());
        }
        return out;
    }
    // Waits for the first sync to end and then forgets its requests, so counts start at zero for
    // what follows. A test that wants to see the requests of the first sync calls start() itself.
    void startRunning()
    {
        awaitTask(sync->start(menuChanges));
        server.clearRequests();
    }
    // The queries in the order they were asked; an empty entry is a request without "since".
    QStringList menuChangesQueries() const
    {
        QStringList out;
        for (const auto &r : server.requestsTo("GET", "/api/v3/menu_changes")) {
            out.append(r.query);
        }
        return out;
    }

    // Plays the server's pushes: add(6) announces version 6 to the running service. Declared
    // before sync, so it outlives the fixture's hold on the service.
    BroadcastStream<std::optional<int>> menuChanges;
    std::shared_ptr<MenuSyncService> sync;
    // Answer of the settings gate; while it is false, a sync may fetch but not write.
    bool settingsSafe = true;
    // Counts how often the service announced that the cached menu has changed.
    int applied = 0;
};

TEST_F(MenuSyncTest, AVersionWithoutChangesIsRecordedWithoutFetching)
{
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(3, false)));
    awaitTask(sync->start(menuChanges));
    EXPECT_EQ(sync->appliedVersion(), 3);
    // No category was named, so the version is recorded but there is nothing to announce.
    EXPECT_EQ(applied, 0);

    awaitTask(sync->check());
    // The first sync asked without "since"; the next one since the recorded version.
    EXPECT_EQ(menuChangesQueries(), QStringList({ "", "since=3" }));
    // Not even the category list is read when the changes name no category.
    EXPECT_EQ(getsTo("categories"), 0);
    EXPECT_EQ(sync->appliedVersion(), 3);
    EXPECT_EQ(applied, 0);
}

TEST_F(MenuSyncTest, APartialSyncReplacesOnlyTheNamedCachedCategories)
{
    openCategory("12", "1");
    openCategory("13", "2");
    server.on("GET", "/api/v3/product_options/p_1", FakeResponse::json(listBody(Json::array())));
    server.on("GET", "/api/v3/product_options/p_2", FakeResponse::json(listBody(Json::array())));
    awaitTask(menu->getProductOptions(false, "1"));
    awaitTask(menu->getProductOptions(false, "2"));
    // Category 77 was never opened on this terminal. Its name in the list must not keep the sync
    // from reaching version 4.
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(4, false, { "12", "77" })));
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("5", "Calzone") }))));
    server.clearRequests();

    startRunning();
    EXPECT_EQ(cachedProducts("12"), QStringList { "5" });
    EXPECT_EQ(cachedProducts("13"), QStringList { "2" });
    EXPECT_EQ(sync->appliedVersion(), 4);
    // One announcement for the whole sync, not one for each category.
    EXPECT_EQ(applied, 1);
    // The options of the replaced products go; the others stay.
    EXPECT_FALSE(awaitTask(menu->cacheService()->areProductOptionsCached("p_1")));
    EXPECT_TRUE(awaitTask(menu->cacheService()->areProductOptionsCached("p_2")));
}

TEST_F(MenuSyncTest, AFullSyncRefetchesEveryCachedCategoryAndForgetsTheRemovedOnes)
{
    openCategory("12", "1");
    openCategory("40", "3"); // no longer on the server
    CachedDealService deals(sharedHttp(), menu->cacheService());
    server.on("GET", "/api/v3/deals", FakeResponse::json(R"({"data":[]})"));
    awaitTask(deals.getDeals());
    // A full answer names no categories. What to refetch follows from the cached ones, and what to
    // forget from the server's category list, which SetUp() fills with 12 and 13 only.
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(8, true)));
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("5", "Calzone") }))));
    // The list cached above was empty, so the single deal at the end shows that the sync did not
    // leave the old deals in place.
    server.on("GET", "/api/v3/deals", FakeResponse::json(R"({"data":[
        {"id":"d1","type":"deal","attributes":{"name":"Family","description":""}}]})"));
    server.clearRequests();

    startRunning();
    EXPECT_EQ(cachedProducts("12"), QStringList { "5" });
    EXPECT_FALSE(awaitTask(menu->cacheService()->areProductsCached("40")));
    EXPECT_EQ(sync->appliedVersion(), 8);
    EXPECT_EQ(awaitTask(deals.getDeals()).size(), 1);
}

// One way for a sync to fail: the answer takes the place of the good one at path, while the other
// requests still succeed.
struct FailureCase
{
    const char *name;
    const char *path; // the request that fails
    FakeResponse answer;
};

// Takes only the parameter interface from GoogleTest, because MenuSyncTest already brings the Test
// base class and TestWithParam would add a second one.
class MenuSyncFailureTest : public MenuSyncTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(MenuSyncFailureTest, WritesNothingAndKeepsTheVersion)
{
    testing_support::ManualClock clock;
    openCategory("12", "1");
    // A known starting version makes the difference visible between keeping it (2) and taking over
    // the new one (4).
    awaitTask(menu->cacheService()->setMenuVersion(2));
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(4, false, { "12" })));
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("5", "Calzone") }))));
    // Registered last, so that it replaces the good answer for the same path, either the ones
    // above or the category list from SetUp().
    server.on("GET", QString::fromLatin1(GetParam().path), GetParam().answer);

    startRunning();
    EXPECT_EQ(cachedProducts("12"), QStringList { "1" });
    EXPECT_EQ(sync->appliedVersion(), 2);
    EXPECT_EQ(applied, 0);

    // Header versions are ignored for a while after the failure; checks are not.
    sync->onServerVersion(9);
    // Version 9 is well above the applied 2 and would otherwise start a sync, so only the quiet
    // time can be holding it back.
    EXPECT_FALSE(sync->isSyncing());
    // One millisecond past the quiet time. The test moves the clock itself instead of waiting.
    clock.advance(MenuSyncService::failureQuietTime + 1ms);
    sync->onServerVersion(9);
    // The sync starts within the call, so no waiting is needed before looking. TearDown() lets it
    // end.
    EXPECT_TRUE(sync->isSyncing());
}

// The rows cover each request of a partial sync: the changes, the named category and the category
// list. The last row shows that the list is needed even when only one category is named; if it
// fails, the good answer for category 12 is not written either.
INSTANTIATE_TEST_SUITE_P(Failures, MenuSyncFailureTest,
    ::testing::Values(FailureCase { "answer without version", "/api/v3/menu_changes",
                          FakeResponse::json(R"({"data":{"full":false,"categories":["12"]}})") },
        FailureCase {
            "changes 500", "/api/v3/menu_changes", FakeResponse::json(R"({"error":"x"})", 500) },
        FailureCase {
            "category 500", "/api/v3/categories/12", FakeResponse::json(R"({"error":"x"})", 500) },
        FailureCase { "category data not a list", "/api/v3/categories/12",
            FakeResponse::json(R"({"data":{"id":"5","type":"product"}})") },
        FailureCase { "category answer not json", "/api/v3/categories/12",
            FakeResponse::json("{\"data\":[") },
        FailureCase { "category list 500", "/api/v3/categories",
            FakeResponse::json(R"({"error":"x"})", 500) }),
    testing_support::rowName);

// The categories and category 12 are written before category 13 fails: none of it may stay, or
// the menu would mix two versions under the old version number.
TEST_F(MenuSyncTest, AWriteFailingHalfWayThroughTheApplyLeavesTheMenuAndItsVersionAsTheyWere)
{
    testing_support::ManualClock clock;
    // Caches the list from SetUp(), so that the old names "Pizza" and "Drinks" are there to be
    // kept.
    awaitTask(menu->getCategories());
    openCategory("12", "1");
    openCategory("13", "2");
    awaitTask(menu->cacheService()->setMenuVersion(2));
    // Both names and both products differ from the cached ones, so any part of a half-written menu
    // would show up below.
    server.on("GET", "/api/v3/categories",
        FakeResponse::json(listBody(
            Json::array({ categoryJson("12", "Pizzas"), categoryJson("13", "Cold drinks") }))));
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(4, false, { "12", "13" })));
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("5", "Calzone") }))));
    server.on("GET", "/api/v3/categories/13",
        FakeResponse::json(listBody(Json::array({ productJson("6", "Lemonade") }))));
    const auto categoryNames = [this] {
        QStringList names;
        for (const CachedCategory &c : awaitTask(menu->cacheService()->getCachedCategories())) {
            names.append(c.name);
        }
        return names;
    };
    server.clearRequests();
    {
        // The trigger lives only inside this block, because the sync further down has to be able
        // to write category 13. start() is called directly, since startRunning() would clear the
        // requests counted next.
        FailingWritesOfCategory13 failing(dir.filePath(QStringLiteral("menu.sqlite")));
        awaitTask(sync->start(menuChanges));
    }
    ASSERT_EQ(getsTo("categories/13"), 1); // everything was fetched: the apply failed
    EXPECT_EQ(cachedProducts("12"), QStringList { "1" });
    EXPECT_EQ(cachedProducts("13"), QStringList { "2" });
    EXPECT_EQ(categoryNames(), QStringList({ "Pizza", "Drinks" }));
    // Still 2, so the next sync asks for the same changes again. With 4 recorded, they would never
    // be fetched.
    EXPECT_EQ(sync->appliedVersion(), 2);
    EXPECT_EQ(applied, 0);
    sync->onServerVersion(9); // within the quiet time after a failure
    EXPECT_FALSE(sync->isSyncing());

    // The next sync asks for the same changes and applies them whole.
    server.clearRequests();
    awaitTask(sync->check());
    EXPECT_EQ(menuChangesQueries(), QStringList { "since=2" });
    EXPECT_EQ(cachedProducts("12"), QStringList { "5" });
    EXPECT_EQ(cachedProducts("13"), QStringList { "6" });
    EXPECT_EQ(categoryNames(), QStringList({ "Pizzas", "Cold drinks" }));
    EXPECT_EQ(sync->appliedVersion(), 4);
    EXPECT_EQ(applied, 1);
}

TEST_F(MenuSyncTest, AHigherHeaderVersionDuringASyncRunsOneMore)
{
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(3, false)));
    startRunning();

    // Both rounds start at version 3 and read version 4 in the held sync; they differ only in the
    // header version that comes in meanwhile.
    for (const int header : { 5, 4 }) {
        SCOPED_TRACE(header);
        auto release = std::make_shared<CompletionSignal>();
        FakeResponse held = FakeResponse::json(changes(4, false));
        held.release = release;
        // The held answer goes to the first request; a possible extra sync gets version 5 from the
        // standing one.
        server.enqueue("GET", "/api/v3/menu_changes", held);
        server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(5, false)));
        server.clearRequests();

        auto running = sync->check();
        // Waits until the request has arrived, so that the header version really meets a sync
        // under way.
        ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1; }));
        release->finish();
        // Seen during the sync: 5 is above the 4 it read, 4 is not.
        sync->onServerVersion(header);
        awaitTask(std::move(running));
        ASSERT_TRUE(testing_support::waitUntil([&] { return !sync->isSyncing(); }));
        // Header 5 asks for one more look, which makes 2 requests; header 4 was already met by the
        // running sync, which leaves 1.
        EXPECT_EQ(server.requestCount(), header == 5 ? 2 : 1);
        // Puts the version back for the second round. After the first it is 5, and header 4 would
        // then be ignored for the wrong reason.
        awaitTask(menu->cacheService()->setMenuVersion(3));
    }
}

TEST_F(MenuSyncTest, TwoPushesWithinTheDelayGiveOneCheck)
{
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(3, false)));
    startRunning();
    // No event is processed between the two pushes, so the second comes while the check for the
    // first is still waiting out its delay.
    menuChanges.add(6);
    menuChanges.add(7);
    EXPECT_TRUE(sync->isPushCheckPending());
    // All three conditions are needed: between the end of the delay and the first request, or
    // before any check has run, the first two alone do not prove that a check took place.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return !sync->isPushCheckPending() && !sync->isSyncing() && server.requestCount() > 0;
    }));
    // Nothing is pending any more: a second check could only start from a queued continuation.
    testing_support::spin();
    EXPECT_EQ(menuChangesQueries(), QStringList { "since=3" });

    // A version already applied is no reason to look.
    menuChanges.add(3);
    EXPECT_FALSE(sync->isPushCheckPending());
}

TEST_F(MenuSyncTest, AHeldMenuIsSwappedOnlyAfterTheHoldEnds)
{
    openCategory("12", "1");
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(4, false, { "12" })));
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("5", "Calzone") }))));
    bool buildingDeal = true;
    int refused = 0; // times the sync asked and was held
    // Only its address matters: it tells hold() and release() whose hold is meant.
    int owner = 0;
    // The sync asks this before it writes. While it returns true the new menu waits, and the sync
    // asks again after the poll interval.
    sync->hold(&owner, [&] {
        refused += buildingDeal ? 1 : 0;
        return buildingDeal;
    });
    settingsSafe = true;

    // Not awaited yet, because this task cannot end while the hold refuses.
    auto first = sync->start(menuChanges);
    // One request from openCategory() and one from the sync: fetching does not wait for the hold,
    // only writing does.
    ASSERT_TRUE(testing_support::waitUntil([&] { return getsTo("categories/12") == 2; }));
    // Makes sure the sync has really reached the hold. Otherwise the old product below could just
    // mean that it had not got that far.
    ASSERT_TRUE(testing_support::waitUntil([&] { return refused > 0; }));
    EXPECT_EQ(cachedProducts("12"), QStringList { "1" });
    // Nothing tells the service about this; it finds out the next time it asks.
    buildingDeal = false;
    awaitTask(std::move(first));
    EXPECT_EQ(cachedProducts("12"), QStringList { "5" });
    EXPECT_EQ(applied, 1);

    // An unsafe settings gate holds it too, and stopping drops the waiting sync.
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(6, false, { "12" })));
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("6", "Focaccia") }))));
    settingsSafe = false;
    // Takes the first hold away, so that only the settings gate stands in the way of the second
    // sync.
    sync->release(&owner);
    auto second = sync->check();
    ASSERT_TRUE(testing_support::waitUntil([&] { return getsTo("categories/12") == 3; }));
    sync->stop();
    awaitTask(std::move(second));
    EXPECT_EQ(cachedProducts("12"), QStringList { "5" });
    // Version 6 was fetched but not written, so it must not be recorded either, or its changes
    // would be missed later.
    EXPECT_EQ(sync->appliedVersion(), 4);
}

// The program stops the sync as it closes, when no timer fires any more and only the events
// already posted are delivered: a sync waiting for its turn must end then, or it never ends and
// keeps the service alive past the close.
TEST_F(MenuSyncTest, StoppingEndsASyncWaitingForItsTurnAtOnce)
{
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(4, false, { "12" })));
    server.on("GET", "/api/v3/categories/12",
        FakeResponse::json(listBody(Json::array({ productJson("5", "Calzone") }))));
    openCategory("12", "1");
    // With an hour between two polls, no timer can end the wait during the test; only stop() can.
    sync->setSafePollInterval(std::chrono::hours(1));
    int refused = 0;
    int owner = 0;
    sync->hold(&owner, [&] {
        ++refused;
        return true;
    });
    settingsSafe = true;
    auto running = sync->start(menuChanges);
    Q_UNUSED(running);
    ASSERT_TRUE(testing_support::waitUntil([&] { return refused > 0; }));

    sync->stop();
    // sendPostedEvents() delivers posted events but fires no timers, as at the close of the
    // program. Several passes give a continuation that posts another one the chance to finish.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_FALSE(sync->isSyncing());
    const std::weak_ptr<MenuSyncService> watched = sync;
    sync.reset();
    // The test gave up the only pointer it had, so the service is gone only if the ended sync
    // holds none either, although its task object is still in scope.
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(cachedProducts("12"), QStringList { "1" });
}

TEST_F(MenuSyncTest, ABrandSwitchDuringASyncRunsItAgainForTheNewBrand)
{
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(3, false)));
    startRunning();
    auto release = std::make_shared<CompletionSignal>();
    FakeResponse held = FakeResponse::json(changes(4, false));
    held.release = release;
    // The first look, made before the switch, gets this held version 4; the repeated one gets the
    // standing version 3.
    server.enqueue("GET", "/api/v3/menu_changes", held);

    auto running = sync->check();
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1; }));
    menu->switchBrand(QStringLiteral("B"));
    release->finish();
    awaitTask(std::move(running));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !sync->isSyncing(); }));
    // The second look asks for the new brand, which has nothing applied yet.
    EXPECT_EQ(menuChangesQueries(), QStringList({ "since=3", "" }));
    // Version 4 was the answer for the earlier brand and must not be recorded for B. The 3 comes
    // from the second look.
    EXPECT_EQ(sync->appliedVersion(), 3);
}

TEST_F(MenuSyncTest, ACacheOfAnotherOwnerIsEmptiedAndAnnouncedOnce)
{
    openCategory("12", "1");
    std::optional<QString> owner;
    // A service of its own, because the one in the fixture reports no owner. This one reads the
    // local variable on each claim, so the test can change the owner in between.
    MenuSyncService claiming(
        sharedHttp(), [] { return true; }, menu, [this] { ++applied; }, [&owner] { return owner; });

    awaitTask(claiming.claimCache()); // no terminal registered: nothing to claim for
    owner = QStringLiteral("T1@https://back.office.example");
    awaitTask(claiming.claimCache());
    // The first owner takes over a cache that belonged to nobody, so what is stored stays and
    // nothing is announced.
    EXPECT_TRUE(awaitTask(menu->cacheService()->areProductsCached("12")));
    EXPECT_EQ(applied, 0);

    owner = QStringLiteral("T2@https://back.office.example");
    awaitTask(claiming.claimCache());
    EXPECT_FALSE(awaitTask(menu->cacheService()->areProductsCached("12")));
    EXPECT_EQ(applied, 1);
    // The claim before recorded T2 as the owner, so claiming again finds nothing to empty.
    awaitTask(claiming.claimCache());
    EXPECT_EQ(applied, 1);
}

TEST_F(MenuSyncTest, RefreshAllRebuildsAtTheServersVersion)
{
    openCategory("12", "1");
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(11, false)));
    awaitTask(sync->refreshAll());
    // Only the category list is read back. Products return when their category is opened, so the
    // old ones must not be left under the new version.
    EXPECT_FALSE(awaitTask(menu->cacheService()->areProductsCached("12")));
    EXPECT_TRUE(awaitTask(menu->cacheService()->areCategoriesCached()));
    EXPECT_EQ(sync->appliedVersion(), 11);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(menuChangesQueries().value(0), QString());
}

// A refresh pressed while the menu screen is still reading the categories reads them itself:
// the read on its way holds the menu from before the refresh, and the refresh's own failure is
// the refresh's.
TEST_F(MenuSyncTest, ARefreshReadsTheCategoriesItselfWhileAnotherReadIsOnItsWay)
{
    server.on("GET", "/api/v3/menu_changes", FakeResponse::json(changes(11, false)));
    const auto release = std::make_shared<CompletionSignal>();
    // This answer waits for release, so the read by the menu screen stays under way while the
    // refresh runs.
    server.on("GET", "/api/v3/categories",
        FakeResponse::json(listBody(Json::array({ categoryJson("12", "Pizza") }))).until(release));
    auto loading = menu->getCategories();
    ASSERT_TRUE(testing_support::waitUntil([&] { return getsTo("categories") == 1; }));

    // Applies to requests from now on; the one already held keeps its good answer. So the two
    // reads end differently and cannot be mistaken for each other.
    server.on("GET", "/api/v3/categories", FakeResponse::json(R"({"error": "down"})", 500));
    auto refresh = sync->refreshAll();
    // The second request arrives while the first is still unanswered, so the refresh did not join
    // the read on its way.
    ASSERT_TRUE(testing_support::waitUntil([&] { return getsTo("categories") == 2; }))
        << "the refresh asked the server";
    release->finish();
    // Had the refresh shared the earlier read, it would have succeeded with the menu from before
    // it was pressed.
    EXPECT_ANY_THROW(awaitTask(std::move(refresh)));
    EXPECT_EQ(applied, 0);
    // The server named version 11, but without the categories it must not be recorded.
    EXPECT_NE(sync->appliedVersion(), 11);
    // The earlier read still succeeds with its own answer, and it ends before the fixture is taken
    // down.
    awaitTask(std::move(loading));
}

} // namespace
