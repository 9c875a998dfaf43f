// The menu path, its breadcrumb trail and the bounded step history.
#include "await.h"
#include "cache/menu_cache_store.h"
#include "cache/menu_record_codec.h"
#include "cache/navigation_controller.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using testing_support::awaitTask;

namespace {

// Each test gets its own store file in a temporary directory and a controller initialised over it.
// The store is shared with the controller, so a test can read the recorded history straight from
// it.
class NavigationTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        store = std::make_shared<MenuCacheStore>(tempPath(QStringLiteral("menu.sqlite")));
        nav = std::make_unique<NavigationController>(store);
        awaitTask(nav->initialize());
    }
    QStringList pathIds() const
    {
        QStringList out;
        for (const NavigationStep &s : nav->path()) {
            out.append(s.id);
        }
        return out;
    }
    // Can be called again on a path that is already filled: the category step replaces whatever
    // was there, so the result is c1, p1, a1 each time.
    void threeSteps()
    {
        awaitTask(nav->navigateToCategory("Pizza", "c1"));
        awaitTask(nav->navigateToProduct("Margherita", "p1"));
        awaitTask(nav->navigateToAttribute("Large", "a1"));
    }

    std::shared_ptr<MenuCacheStore> store;
    std::unique_ptr<NavigationController> nav;
};

TEST_F(NavigationTest, TheTrailFollowsThePath)
{
    // An empty path still yields the Home segment, with index -1 and no type. The other segments
    // carry their position in the path, which is the number navigateToBreadcrumb takes.
    EXPECT_EQ(
        nav->getBreadcrumbSegments(), QList<BreadcrumbSegment>({ { "Home", -1, std::nullopt } }));
    threeSteps();
    EXPECT_EQ(nav->getBreadcrumbSegments(),
        QList<BreadcrumbSegment>({ { "Home", -1, std::nullopt },
            { "Pizza", 0, NavigationType::category }, { "Margherita", 1, NavigationType::product },
            { "Large", 2, NavigationType::attribute } }));

    // A category replaces the whole path.
    awaitTask(nav->navigateToCategory("Drinks", "c2"));
    EXPECT_EQ(pathIds(), QStringList { "c2" });
    awaitTask(nav->navigateToOption("Ice", "o1"));
    EXPECT_EQ(nav->path().last().type, NavigationType::option);
    awaitTask(nav->clearPath());
    EXPECT_TRUE(nav->path().isEmpty());
}

TEST_F(NavigationTest, ABreadcrumbKeepsThePathUpToItsStep)
{
    // Index i keeps the first i + 1 steps, so 1 keeps c1 and p1. Index 3 lies past the last step
    // and -1 is the index of Home; both leave the path as it was.
    const struct
    {
        int index;
        QStringList kept;
    } cases[] = {
        { 0, { "c1" } },
        { 1, { "c1", "p1" } },
        { 2, { "c1", "p1", "a1" } },
        { 3, { "c1", "p1", "a1" } },
        { -1, { "c1", "p1", "a1" } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // Refills the path, because the round before may have cut it short.
        threeSteps();
        awaitTask(nav->navigateToBreadcrumb(c.index));
        EXPECT_EQ(pathIds(), c.kept);
    }
}

TEST_F(NavigationTest, TheHistoryKeepsTheNewestThousandSteps)
{
    // Goes exactly one step over the bound, so a single record has to give way.
    for (int i = 1; i <= 1001; ++i) {
        awaitTask(nav->navigateToProduct("P", QString::number(i)));
    }
    EXPECT_EQ(store->recordCount(MenuBox::navigationHistory), 1000);
    // The records come oldest first. Ids 2 and 1001 at the two ends mean that step 1 was dropped
    // and the newest step was kept.
    const QList<QByteArray> kept = store->records(MenuBox::navigationHistory, QString());
    EXPECT_EQ(menu_record_codec::decode<NavigationStep>(kept.first()).id, QStringLiteral("2"));
    EXPECT_EQ(menu_record_codec::decode<NavigationStep>(kept.last()).id, QStringLiteral("1001"));
    // Only the path is cleared; the history stays.
    awaitTask(nav->clearPath());
    EXPECT_EQ(store->recordCount(MenuBox::navigationHistory), 1000);
}

} // namespace
