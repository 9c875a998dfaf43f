// Walking the menu: debounced loads, the loading view's delay, newest-load-wins, failures, and
// the tile, Add, Back, home, rail and breadcrumb gestures.
#include "menu_state_fixture.h"
#include "row_name.h"
#include "server/app_http_exception.h"
#include "server/http_client_error.h"

using namespace menu_state_test;

namespace {

// With an empty screen there is no old menu to keep, so menuLoading is raised by refreshMenu
// itself. The single armed timer shows that no spinner delay is waiting beside the load's 50 ms.
TEST_F(MenuNavigatorTest, RootLevelFillsTheMenuAndTheRail)
{
    nav->refreshMenu();
    EXPECT_TRUE(nav->state().menuLoading) << "nothing on screen: the loading view shows at once";
    EXPECT_EQ(timers->armed(), std::vector<std::chrono::milliseconds>({ 50ms }));
    runLoad();
    // The Deals tile comes ahead of the categories, and at the root level the rail's rootItems
    // carry the same names as the tiles.
    EXPECT_EQ(shown(), QStringList({ "Deals", "Pizzas", "Drinks" }));
    EXPECT_EQ(names(nav->state().rootItems), shown());
    EXPECT_FALSE(nav->state().menuLoading);
    EXPECT_EQ(nav->state().deals.size(), 1);
}

// Each refresh replaces the load already waiting, so three calls end in one read. The failed fire
// after runLoad shows that no second load was left armed.
TEST_F(MenuNavigatorTest, RefreshesWithinTheDebounceLoadOnce)
{
    nav->refreshMenu();
    nav->refreshMenu();
    nav->refreshMenu();
    runLoad();
    EXPECT_FALSE(timers->fire(MenuNavigator::loadDelay));
    EXPECT_EQ(menu->categoryReads, 1);
}

TEST_F(MenuNavigatorTest, AQuickLoadNeverShowsTheSpinnerOverAMenu)
{
    openRoot();
    // Opening the root on an empty screen raised the loading flag, so that history is cleared
    // before the part under test.
    loadingSeen.clear();
    // The gate has to be held before the load runs, otherwise the read would be answered at once
    // and there would be no open request to time.
    const auto gate = menu->gates.hold();
    nav->refreshMenu();
    runLoad();
    gate->finish(); // the answer comes before the spinner delay has passed
    testing_support::spin();
    EXPECT_FALSE(timers->fire(MenuNavigator::spinnerDelay)) << "spinner still armed";
    // loadingSeen keeps the past values, so even a spinner that flashed and went away again would
    // fail here, which a check of the present state would miss.
    EXPECT_FALSE(loadingSeen.contains(true));
}

TEST_F(MenuNavigatorTest, ASlowLoadShowsTheSpinnerAfterItsDelay)
{
    openRoot();
    const auto gate = menu->gates.hold();
    nav->refreshMenu();
    EXPECT_FALSE(nav->state().menuLoading) << "the menu stays on screen at first";
    runLoad();
    // Firing the delay by hand while the read is still held stands in for a slow server. The old
    // tiles must stay in the state while the flag is up, and the answer must lower it again.
    ASSERT_TRUE(timers->fire(MenuNavigator::spinnerDelay));
    EXPECT_TRUE(nav->state().menuLoading);
    EXPECT_EQ(shown(), QStringList({ "Deals", "Pizzas", "Drinks" }));
    gate->finish();
    testing_support::spin();
    EXPECT_FALSE(nav->state().menuLoading);
}

TEST_F(MenuNavigatorTest, OnlyTheNewestOfOverlappingLoadsApplies)
{
    openRoot();
    // The hold catches the root read but not the category read that follows, so the two answers
    // arrive in the reverse of the order in which they were asked for.
    const auto slowRoot = menu->gates.hold();
    nav->refreshMenu();
    runLoad(); // the root read now hangs
    tap("Drinks");
    runLoad(); // the category answers at once
    EXPECT_EQ(shown(), QStringList({ "Cola" }));

    // Changing the table makes a stale answer visible: if it were applied, the rail would lose
    // Pizzas and the tiles would no longer be just Cola.
    menu->categories = { drinks() }; // what the slow answer would bring
    slowRoot->finish();
    testing_support::spin();
    EXPECT_EQ(nav->state().currentItem->name, "Drinks");
    EXPECT_EQ(shown(), QStringList({ "Cola" })) << "a root answer showed under a category";
    EXPECT_EQ(names(nav->state().rootItems), QStringList({ "Deals", "Pizzas", "Drinks" }));
}

// A waiting load does not remember the level it was asked for. The refresh is requested at the
// root, but the tap moves to Pizzas before the timer fires, so the category's items are read.
TEST_F(MenuNavigatorTest, TheLoadReadsTheLevelCurrentWhenItRuns)
{
    openRoot();
    nav->refreshMenu();
    tap("Pizzas"); // before the first waiting load ran
    runLoad();
    EXPECT_EQ(shown(), QStringList({ "Meal deal", "Margherita", "Build your own", "Pepperoni" }));
}

struct FailureRow
{
    std::string name;
    // A factory rather than a ready exception, so the test makes the failure at the point where it
    // hands it to the fake service.
    std::function<std::exception_ptr()> failure;
    // True where the menu must stay with a warning notice, false where the error view must show.
    bool network;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// FailureRow.
void PrintTo(const FailureRow &row, std::ostream *os)
{
    *os << row.name;
}

// The fixture already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LoadFailures : public MenuNavigatorTest, public ::testing::WithParamInterface<FailureRow>
{
};

// The failure is set only after Pizzas has loaded, so there is a menu to keep. Both kinds of
// failure leave the tiles and end the loading state; they differ in whether a notice or menuError
// tells staff.
TEST_P(LoadFailures, NetworkFailuresKeepTheMenuOthersShowTheErrorView)
{
    openRoot();
    tap("Pizzas");
    runLoad();
    const QStringList before = shown();
    menu->failure = GetParam().failure();
    nav->refreshMenu();
    runLoad();

    EXPECT_FALSE(nav->state().menuLoading);
    EXPECT_EQ(shown(), before);
    if (GetParam().network) {
        EXPECT_FALSE(nav->state().menuError);
        // This must be fatal, because first() on an empty list is not allowed.
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(
            notices.first().text, "Unable to load menu. Please check your internet connection.");
        EXPECT_EQ(notices.first().tone, MenuNotice::Tone::warning);
        EXPECT_FALSE(notices.first().floating) << "the load's warning sits under the menu";
    } else {
        EXPECT_TRUE(nav->state().menuError);
        EXPECT_TRUE(notices.isEmpty());
        // The service has to work again before the retry's load runs. The error is gone as soon as
        // retry is called, while the tiles are compared only after the load.
        menu->failure = nullptr;
        nav->retry();
        EXPECT_FALSE(nav->state().menuError) << "Retry clears the error view";
        runLoad();
        EXPECT_EQ(shown(), before);
    }
}

// The exception's type alone does not decide the outcome: HttpClientError counts as a network
// failure for the two time-outs, but not for a badResponse with status 500, where the server did
// answer.
INSTANTIATE_TEST_SUITE_P(Failures, LoadFailures,
    ::testing::Values(FailureRow { "network exception",
                          [] { return std::make_exception_ptr(NetworkException()); }, true },
        FailureRow { "connection time-out",
            [] {
                return std::make_exception_ptr(
                    HttpClientError(HttpClientError::Kind::connectTimeout, "timed out"));
            },
            true },
        FailureRow { "receive time-out",
            [] {
                return std::make_exception_ptr(
                    HttpClientError(HttpClientError::Kind::receiveTimeout, "timed out"));
            },
            true },
        FailureRow { "parse error",
            [] { return std::make_exception_ptr(std::runtime_error("bad document")); }, false },
        FailureRow {
            "server error", [] { return std::make_exception_ptr(ServerException()); }, false },
        FailureRow { "aborted answer",
            [] {
                return std::make_exception_ptr(
                    HttpClientError(HttpClientError::Kind::badResponse, "500", 500));
            },
            false }),
    testing_support::rowName);

// A tap is never lost to the next one: a product tapped just before another level opens is added
// then, once, and the other level opens.
TEST_F(MenuNavigatorTest, AProductTapThenACategoryTapAddsTheProductAndOpensTheCategory)
{
    openRoot();
    tap("Pizzas");
    runLoad();
    tap("Margherita");
    // Index 2 follows from the rail's order: Deals 0, Pizzas 1, Drinks 2.
    nav->onRailTap(nav->state().rootItems.at(2)); // Drinks, within the tap's wait
    // Nothing is left to fire because the rail tap ran the waiting product tap itself instead of
    // dropping it.
    EXPECT_FALSE(timers->fire(MenuNavigator::actionDelay));
    runLoad();
    testing_support::spin();
    EXPECT_EQ(added, QStringList({ "Margherita" }));
    EXPECT_EQ(shown(), QStringList({ "Cola" }));
}

// Unlike a tap that opens another level, a reload neither runs nor cancels the waiting tap. Its
// timer must still be there after the load, and the two taps on Margherita must add it once.
TEST_F(MenuNavigatorTest, ABackgroundLoadLeavesAWaitingTapAlone)
{
    openRoot();
    tap("Pizzas");
    runLoad();
    tap("Margherita");
    tap("Margherita"); // a second tap within the wait restarts it
    nav->onMenuUpdated(); // a menu update from the bus
    runLoad();
    ASSERT_TRUE(timers->fire(MenuNavigator::actionDelay));
    testing_support::spin();
    EXPECT_EQ(added, QStringList({ "Margherita" }));
    EXPECT_FALSE(timers->fire(MenuNavigator::actionDelay));
}

TEST_F(MenuNavigatorTest, OptionGroupsPrepareTheChoicesAndAddWaitsItsOwnTurn)
{
    // Extras is listed first on purpose: seeing Base first proves that the order comes from
    // sorting, not from the service.
    menu->options.insert("p2",
        { menu_test::side("s0", "Extras", { 0, 3 }, { menu_test::value("v1", "Olives") }),
            menu_test::side("s1", "Base", { 1, 1 }, { menu_test::value("v2", "Thin") }) });
    openRoot();
    tap("Pizzas");
    runLoad();
    tap("Build your own");
    runLoad();
    EXPECT_EQ(shown(), QStringList({ "Base", "Extras" }));
    EXPECT_EQ(nav->state().openSideId, "s1") << "the first group after sorting is open";
    EXPECT_EQ(nav->state().selectedSides.size(), 2);

    const quint64 revision = nav->state().menuRevision;
    // The tile and the value checked below are built separately, so the selection has to match by
    // content and not by object identity.
    nav->onTileTap(MenuItem::fromProductOptionCustomValue(menu_test::value("v2", "Thin")));
    EXPECT_EQ(nav->state().menuRevision, revision + 1);
    EXPECT_TRUE(nav->state().openSide()->isSelected(menu_test::value("v2", "Thin")));

    // Add waits on actionDelay and the refresh on loadDelay. Running the load in between shows
    // that the two waits are independent.
    nav->onAdd();
    nav->refreshMenu(); // e.g. the end of an earlier add
    runLoad();
    ASSERT_TRUE(timers->fire(MenuNavigator::actionDelay));
    testing_support::spin();
    EXPECT_EQ(added, QStringList({ "Build your own" }));
}

TEST_F(MenuNavigatorTest, AddIsBusyFromTheTapUntilItsAddEndsAndASecondTapAddsNothing)
{
    menu->options.insert("p2", { menu_test::side("s1", "Base", { 0, 1 }, {}) });
    openRoot();
    tap("Pizzas");
    runLoad();
    tap("Build your own");
    runLoad();
    QList<bool> busy;
    // Connected only after the levels have opened, so the list holds just the changes caused by
    // the Add taps. The second tap must not emit another true.
    QObject::connect(nav.get(), &MenuNavigator::addingChanged, [&busy](bool b) { busy << b; });

    nav->onAdd();
    EXPECT_TRUE(nav->isAdding());
    nav->onAdd(); // a second tap while the first waits
    ASSERT_TRUE(timers->fire(MenuNavigator::actionDelay));
    EXPECT_FALSE(timers->fire(MenuNavigator::actionDelay)) << "one Add was queued";
    testing_support::spin();
    EXPECT_EQ(added, QStringList({ "Build your own" }));
    EXPECT_FALSE(nav->isAdding());
    EXPECT_EQ(busy, (QList<bool> { true, false }));
}

TEST_F(MenuNavigatorTest, BackReturnsToTheParentAndTheWaitingAddStillAdds)
{
    menu->options.insert("p2", { menu_test::side("s1", "Base", { 0, 1 }, {}) });
    openRoot();
    tap("Pizzas");
    runLoad();
    tap("Build your own");
    runLoad();
    // Back is tapped while the Add is still waiting. The Add must run for the product being left,
    // so it has to go out before the level changes.
    nav->onAdd();
    nav->onBack();
    EXPECT_EQ(nav->state().currentItem->name, "Pizzas");
    EXPECT_TRUE(nav->state().parentItems.isEmpty());
    EXPECT_FALSE(nav->state().hasSelectedSides);
    EXPECT_FALSE(timers->fire(MenuNavigator::actionDelay)) << "the Add ran as Back was tapped";
    runLoad();
    testing_support::spin();
    EXPECT_EQ(added, QStringList({ "Build your own" }));
    EXPECT_EQ(shown(), QStringList({ "Meal deal", "Margherita", "Build your own", "Pepperoni" }));
}

TEST_F(MenuNavigatorTest, BreadcrumbZeroThreeLevelsDownMakesTheCategoryCurrent)
{
    openRoot();
    tap("Pizzas");
    runLoad();
    tap("Pepperoni");
    runLoad();
    tap("Large");
    runLoad();
    // parentItems holds the levels above the current one: with Large current, these are Pizzas and
    // Pepperoni. Breadcrumb 0 therefore means Pizzas, and nothing remains above it.
    ASSERT_EQ(nav->state().parentItems.size(), 2);
    nav->onBreadcrumbTap(0);
    EXPECT_EQ(nav->state().currentItem->name, "Pizzas");
    EXPECT_TRUE(nav->state().parentItems.isEmpty());
    EXPECT_FALSE(nav->state().hasSelectedSides);
    runLoad();
    EXPECT_EQ(shown(), QStringList({ "Meal deal", "Margherita", "Build your own", "Pepperoni" }));
    EXPECT_EQ(nav->selectedRailId(), "c1");
}

TEST_F(MenuNavigatorTest, HomeAndBackAtTheTopDropTheDealAndTheEdit)
{
    int dealRequestsDropped = 0;
    int editsEnded = 0;
    // The counting callbacks go in before construction, so a new navigator takes the place of the
    // fixture's own.
    MenuNavigatorDeps deps = dependencies();
    deps.dropDealRequest = [&] { ++dealRequestsDropped; };
    deps.endEdit = [&] { ++editsEnded; };
    nav = std::make_unique<MenuNavigator>(deps);
    deals->lines.insert("d1", { menu_test::dealLine("l1", "Main") });

    for (const bool viaHome : { true, false }) {
        SCOPED_TRACE(viaHome ? "home" : "back");
        nav->onHomeTap();
        runLoad();
        tap("Deals");
        runLoad();
        tap("Meal deal");
        runLoad();
        ASSERT_TRUE(nav->state().deal.selectedDeal);
        nav->setEditMode(true);
        if (viaHome) {
            // Index -1 is the home crumb, ahead of the first parent at 0.
            nav->onBreadcrumbTap(-1);
        } else {
            // The first Back leaves the deal for the Deals level, the second leaves Deals for
            // home.
            nav->onBack();
            nav->onBack();
        }
        EXPECT_FALSE(nav->state().currentItem);
        EXPECT_FALSE(nav->state().deal.selectedDeal);
        EXPECT_TRUE(nav->state().deal.dealLines.isEmpty());
        EXPECT_FALSE(nav->state().editMode);
        runLoad();
        EXPECT_EQ(shown(), QStringList({ "Deals", "Pizzas", "Drinks" }));
    }
    // One edit per pass gives exactly two, so neither the opening home tap nor the extra Back may
    // end an edit again. Dropping a deal request may happen more often, hence only a lower bound.
    EXPECT_EQ(editsEnded, 2);
    EXPECT_GE(dealRequestsDropped, 2);
}

TEST_F(MenuNavigatorTest, AMenuUpdateAtAProductGoesHomeInACategoryReloadsTheRail)
{
    openRoot();
    tap("Pizzas");
    runLoad();
    menu->categories = { pizzas(), drinks(), menu_test::category("c3", "Sides") };
    // Within a category the place is kept, yet the new Sides category must still reach the rail.
    nav->onMenuUpdated();
    runLoad();
    EXPECT_EQ(nav->state().currentItem->name, "Pizzas");
    EXPECT_EQ(names(nav->state().rootItems), QStringList({ "Deals", "Pizzas", "Drinks", "Sides" }));

    tap("Build your own");
    runLoad();
    nav->onMenuUpdated();
    // Checked before the load runs: leaving the product happens at once, and only the tiles wait
    // for the read.
    EXPECT_FALSE(nav->state().currentItem);
    EXPECT_TRUE(nav->state().parentItems.isEmpty());
    runLoad();
    EXPECT_EQ(shown(), QStringList({ "Deals", "Pizzas", "Drinks", "Sides" }));
}

TEST_F(MenuNavigatorTest, AnAnswerAfterDisposeChangesNothing)
{
    openRoot();
    const auto gate = menu->gates.hold();
    tap("Pizzas");
    runLoad();
    // The read is open and its spinner delay is waiting at this point, so dispose has to disarm
    // the timer as well as make the late answer count for nothing.
    nav->dispose();
    gate->finish();
    testing_support::spin();
    EXPECT_EQ(shown(), QStringList({ "Deals", "Pizzas", "Drinks" }));
    EXPECT_TRUE(timers->armed().empty());
}

} // namespace
