// The Menu section's rebuild of the offline menu cache with a recorded port: against a cached
// menu service over a store of its own and the fake back office, without a widget.
#include "cache/menu_sync_service.h"
#include "pages/settings/model/menu_settings_controller.h"
#include "pages/settings/model/settings_ui_port.h"
#include "utils/completion_signal.h"

#include "menu_fixture_server.h"
#include "recording_screen_ui.h"
#include "row_name.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using http_test::FakeResponse;
using testing_support::awaitTask;
using SettingsRecording = testing_support::RecordingScreenUi<SettingsUi>;

// The change answer carries this version, and the same number is expected as the applied one once
// a synchronised rebuild has succeeded.
constexpr int kServerVersion = 21;

// Fixture for the rebuild tests: the base supplies the menu service and the fake server, this
// class adds the sync service and the port. The default answers let a refresh succeed; a test that
// needs another outcome registers a new answer before it starts the refresh.
class MenuSettingsRefresh : public menu_reads::MenuReadsTest
{
protected:
    void SetUp() override
    {
        MenuReadsTest::SetUp();
        // A fatal failure in the base only leaves the base's own SetUp, so without this check the
        // lines below would go on with a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        sync = std::make_shared<MenuSyncService>(
            sharedHttp(), [] { return true; }, menu, [] {},
            [] { return std::optional<QString>(); });
        // The answer offers version 21 and names no changed category, so what happens to the menu
        // in these tests hangs on the categories read below.
        server.on("GET", "/api/v3/menu_changes",
            FakeResponse::json(
                QStringLiteral(R"({"data": {"version": %1, "full": false, "categories": []}})")
                    .arg(kServerVersion)
                    .toUtf8()));
        server.on("GET", "/api/v3/categories",
            FakeResponse::json(
                menu_reads::listBody(Json::array({ menu_reads::categoryJson("12", "Pizza") }))));
    }
    void TearDown() override
    {
        // Stop first, then wait: a sync still under way uses the fixture's services and has to end
        // before they are destroyed.
        sync->stop();
        ASSERT_TRUE(testing_support::waitUntil([this] { return !sync->isSyncing(); }));
    }

    // The section as the settings page gives it its services.
    std::unique_ptr<MenuSettingsController> section(bool caching, bool synchronising)
    {
        MenuSettingsController::Services services;
        // Without caching the getter is still set but gives a null menu service. Without
        // synchronising, menuSync itself stays an empty function. The controller has to tell these
        // two apart.
        const std::shared_ptr<MenuService> cached = caching ? menu : nullptr;
        services.menu = [cached] { return cached; };
        if (synchronising) {
            services.menuSync = [this] { return sync; };
        }
        return std::make_unique<MenuSettingsController>(std::move(services), ui);
    }

    std::shared_ptr<MenuSyncService> sync;
    SettingsRecording ui;
};

struct MenuRefreshCase
{
    // Also the row's name in the failure output, through PrintTo.
    const char *name;
    bool caching;
    bool synchronising;
    // Makes the categories read answer with status 500; the menu_changes answer still succeeds.
    bool serverFails;
    // What the tab shows afterwards: the whole text, or its start for a failure.
    QString message;
    bool failed;
    // The notice: none, or its tone, its text (its start for a failure) and its time.
    std::optional<ScreenNotice> notice;
    // Empty when no version may be recorded, either because the rebuild failed or because no sync
    // took part.
    std::optional<int> appliedVersion;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const MenuRefreshCase &c, std::ostream *os)
{
    *os << c.name;
}

class MenuRefreshOutcome : public MenuSettingsRefresh,
                           public ::testing::WithParamInterface<MenuRefreshCase>
{
};

TEST_P(MenuRefreshOutcome, IsKeptForTheTabAndToldInItsNotice)
{
    const MenuRefreshCase &c = GetParam();
    if (c.serverFails) {
        // Takes the place of the good categories answer from SetUp, so it must be registered
        // before the refresh reads it.
        server.on("GET", "/api/v3/categories", FakeResponse::json(R"({"error": "down"})", 500));
    }
    const std::unique_ptr<MenuSettingsController> menuTab = section(c.caching, c.synchronising);
    // Connected before the refresh starts, or the first of the two signals would be missed.
    QSignalSpy changes(menuTab.get(), &MenuSettingsController::changed);

    awaitTask(menuTab->refresh());

    EXPECT_FALSE(menuTab->refreshing());
    EXPECT_EQ(changes.count(), 2); // refreshing, then its outcome
    // Fatal, because the next checks dereference the message.
    ASSERT_TRUE(menuTab->message().has_value());
    EXPECT_TRUE(menuTab->message()->startsWith(c.message)) << menuTab->message()->toStdString();
    EXPECT_EQ(menuTab->failed(), c.failed);
    if (!c.notice) {
        EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join(QLatin1Char('|')).toStdString();
    } else {
        // Fatal, because first() on an empty list is undefined. The joined calls show what the
        // port was asked instead.
        ASSERT_EQ(ui.notices.size(), 1) << ui.calls.join(QLatin1Char('|')).toStdString();
        const ScreenNotice &shown = ui.notices.first();
        EXPECT_EQ(shown.tone, c.notice->tone);
        EXPECT_EQ(shown.duration, c.notice->duration);
        // The table holds only the start of a failure text, so the notice is compared with the
        // tab's full message, which was checked against that start above.
        if (c.failed) {
            EXPECT_EQ(shown.text, *menuTab->message()) << "the notice says what the tab says";
        } else {
            EXPECT_EQ(shown.text, c.notice->text);
        }
    }
    // The fixture's sync service exists even in rows whose section does not get it, so this also
    // shows that such a refresh leaves the version alone.
    EXPECT_EQ(sync->appliedVersion(), c.appliedVersion);
}

const ScreenNotice kRefreshedNotice { ScreenNotice::Tone::success,
    MenuSettingsController::kCacheRefreshed, std::chrono::milliseconds(3000) };
const ScreenNotice kFailedNotice { ScreenNotice::Tone::error, MenuSettingsController::kFailed,
    std::chrono::milliseconds(5000) };

// In the not_caching row the sync service is given and the server is well, yet no version is
// applied: without a cached menu the refresh does not get as far as a sync.
INSTANTIATE_TEST_SUITE_P(Table, MenuRefreshOutcome,
    ::testing::Values(
        MenuRefreshCase { "sync_succeeds", true, true, false, MenuSettingsController::kRefreshed,
            false, kRefreshedNotice, kServerVersion },
        // Categories that do not reload fail the refresh: no version without the menu behind it.
        MenuRefreshCase { "sync_fails", true, true, true, MenuSettingsController::kFailed, true,
            kFailedNotice, std::nullopt },
        MenuRefreshCase { "reload_without_sync", true, false, false,
            MenuSettingsController::kRefreshed, false, kRefreshedNotice, std::nullopt },
        MenuRefreshCase { "reload_fails", true, false, true, MenuSettingsController::kFailed, true,
            kFailedNotice, std::nullopt },
        // Said on the tab only: there is nothing to celebrate or to worry about.
        MenuRefreshCase { "not_caching", false, true, false, MenuSettingsController::kNotCaching,
            false, std::nullopt, std::nullopt }),
    testing_support::rowName);

// The categories the refresh reads wait until the test lets them go.
class StalledMenuRefresh : public MenuSettingsRefresh
{
protected:
    // The base goes first because it registers its own categories answer, which the stalled one
    // has to replace.
    void SetUp() override
    {
        MenuSettingsRefresh::SetUp();
        server.on("GET", "/api/v3/categories",
            FakeResponse::json(menu_reads::listBody(Json::array())).until(release));
    }

    // Shared with the server's pending answer; made anew for each test, so every test starts with
    // the read held back.
    std::shared_ptr<CompletionSignal> release = std::make_shared<CompletionSignal>();
};

TEST_F(StalledMenuRefresh, ASecondTapWhileRefreshingRunsNoSecondRefresh)
{
    const std::unique_ptr<MenuSettingsController> menuTab = section(true, true);
    QCoro::Task<void> first = menuTab->refresh();
    // Once the read has reached the server the refresh is certainly halfway, held by the signal,
    // and the checks below do not depend on timing.
    ASSERT_TRUE(testing_support::waitUntil([&] { return getsTo("categories") == 1; }));
    EXPECT_TRUE(menuTab->refreshing());
    EXPECT_EQ(menuTab->message(), std::nullopt);

    QCoro::Task<void> again = menuTab->refresh();
    EXPECT_TRUE(again.isReady()) << "a tap while refreshing ends at once";
    // Released only after the second tap was checked, so that tap really met a running refresh.
    release->finish();
    awaitTask(std::move(first));

    EXPECT_EQ(getsTo("categories"), 1);
    EXPECT_EQ(menuTab->message(), MenuSettingsController::kRefreshed);
    // The whole call list is compared, so a second notice from the ignored tap would show up here.
    EXPECT_EQ(ui.calls,
        QStringList { QStringLiteral("toast: ") + MenuSettingsController::kCacheRefreshed });
}

TEST_F(StalledMenuRefresh, ASectionClosedMidRefreshIsToldNothing)
{
    auto menuTab = section(true, true);
    QCoro::Task<void> running = menuTab->refresh();
    ASSERT_TRUE(testing_support::waitUntil([&] { return getsTo("categories") == 1; }));

    // Destroys the controller while its refresh is suspended on the server; the test still holds
    // the task, so it can be awaited to its end.
    menuTab.reset();
    release->finish();
    awaitTask(std::move(running));

    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sync->appliedVersion(), kServerVersion) << "the rebuild itself went on";
}

} // namespace
