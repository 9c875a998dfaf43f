// Rebuilding the product search index: a rewrite of the menu that changes nothing rebuilds
// nothing, and a keystroke while a rebuild runs is answered at once by the index already built.
#include "menu_fixture_server.h"

#include "cache/menu_cache_store.h"
#include "server/json/reading_thread.h"

#include <QSemaphore>

#include <gtest/gtest.h>

using namespace menu_reads;
using namespace std::chrono_literals;

namespace {

// Called without an argument it gives the same body that SetUp stored, which makes a rewrite that
// changes nothing. Passing another description for product 4 makes a real change.
QByteArray pizzas(const char *garlicDescription = "Baked with fresh garlic")
{
    return listBody(Json::array(
        { productJson("3", "Apple"), productJson("4", "Garlic bread", garlicDescription) }));
}

// Holds the reading thread until released, as a long reading would.
class ReadingThreadHold
{
public:
    // Returns only once the runnable is running on the reading thread and about to block there.
    // Without waiting for m_started, work begun right after the constructor could still get in
    // ahead of the hold.
    ReadingThreadHold()
    {
        reading_thread::start(QRunnable::create([this] {
            m_started.release();
            m_release.acquire();
        }));
        m_started.acquire();
    }
    // Also lets the thread go when a failed ASSERT leaves the test early; otherwise it would stay
    // blocked in the runnable.
    ~ReadingThreadHold() { release(); }
    void release()
    {
        // The test releases by hand and the destructor releases again, so the flag keeps it to one
        // permit.
        if (!m_released) {
            m_released = true;
            m_release.release();
        }
    }

private:
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_released = false;
};

class SearchRebuildTest : public MenuReadsTest
{
protected:
    // Leaves a built index and no rebuild pending, which the tests take as their starting point.
    // The delay is fired by hand instead of being waited for, and since the build goes on after
    // the timer has fired, the wait for isBuilding() comes before the first query.
    void SetUp() override
    {
        MenuReadsTest::SetUp();
        awaitTask(menu->cacheService()->cacheCategories(
            listBody(Json::array({ categoryJson("12", "Pizza") }))));
        awaitTask(menu->storeCategoryResponse("12", pizzas()));
        ASSERT_TRUE(timers->fire(CachedMenuService::searchRebuildDelay));
        ASSERT_TRUE(testing_support::waitUntil([this] { return !search().isBuilding(); }, 10s));
        ASSERT_EQ(find("garlic"), QStringList { "4" });
    }
    SearchService &search() { return *menu->searchService(); }
    MenuCacheStore &store() { return *menu->cacheService()->store(); }
    QStringList find(const char *query)
    {
        return resultIds(awaitTask(search().searchProductsOnly(QString::fromUtf8(query))));
    }
};

TEST_F(SearchRebuildTest, TheSameCategoryStoredAgainWritesNothingAndRebuildsNothing)
{
    // The box's revision is compared before and after: an equal number means that storing the same
    // body did not write to the products at all, not merely that it wrote equal values.
    const quint64 products = store().revision(MenuBox::products);
    ASSERT_FALSE(menu->isSearchRebuildPending());

    awaitTask(menu->storeCategoryResponse("12", pizzas()));
    EXPECT_FALSE(awaitTask(menu->cacheService()->cacheProducts(pizzas(), "12")));
    EXPECT_EQ(store().revision(MenuBox::products), products);
    EXPECT_FALSE(menu->isSearchRebuildPending());

    // A real change is written and rebuilt as before.
    awaitTask(menu->storeCategoryResponse("12", pizzas("Now with cheese")));
    EXPECT_NE(store().revision(MenuBox::products), products);
    EXPECT_TRUE(menu->isSearchRebuildPending());
}

TEST_F(SearchRebuildTest, ARebuildThatFindsTheSameEntriesKeepsTheIndexAndItsStoredForm)
{
    // Here the build is asked for directly, so it does run; what must stay the same is its
    // outcome, both the stored index and the entries in memory.
    const quint64 stored = store().revision(MenuBox::searchIndex);
    const QMap<QString, SearchIndexEntry> before = search().entries();
    awaitTask(search().buildSearchIndex());
    EXPECT_EQ(store().revision(MenuBox::searchIndex), stored);
    EXPECT_EQ(search().entries(), before);
}

TEST_F(SearchRebuildTest, AKeystrokeDuringARebuildIsAnsweredByTheIndexAlreadyBuilt)
{
    // Puts product 6 into the store while the built index still knows only 3 and 4. The two
    // indexes therefore give different answers to "garlic", which shows which one replied.
    awaitTask(menu->cacheService()->cacheProducts(
        listBody(Json::array({ productJson("3", "Apple"), productJson("4", "Garlic bread"),
            productJson("6", "Garlic knots") })),
        "12"));

    // Taken before the build starts, so that the build cannot finish before the keystroke is
    // tested.
    ReadingThreadHold hold;
    bool built = false;
    // The lambda captures nothing and takes references as parameters on purpose. The closure is a
    // temporary that is gone after this statement, while the suspended coroutine lives on;
    // captures would dangle, but parameters are kept in the coroutine's own frame.
    auto building = [](SearchService &search, bool &done) -> QCoro::Task<void> {
        co_await search.buildSearchIndex();
        done = true;
    }(search(), built);
    (void)building;
    testing_support::spin();
    ASSERT_TRUE(search().isBuilding());

    // The rebuild waits for the reading thread; the search does not wait for the rebuild.
    EXPECT_EQ(find("garlic"), QStringList { "4" });

    hold.release();
    // The flag is set only after the awaited build has returned, so from here the new index
    // answers and finds product 6 as well.
    ASSERT_TRUE(testing_support::waitUntil([&] { return built; }, 10s));
    EXPECT_EQ(find("garlic"), (QStringList { "4", "6" }));
}

} // namespace
