#pragma once

// The running program's root view against the seeded demo shop on loopback (orders in every tab,
// drivers, groups, payments, refunds, web orders pushed on the orders channel), and a crawler
// that presses every control a screen shows through its own mouse events.
#include "config/app_config.h"
#include "config/preferences_store.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/http_hooks.h"
#include "main/service_container.h"
#include "main/service_entries.h"
#include "root/controller_setup.h"
#include "root/logging_setup.h"
#include "root/my_app.h"
#include "server/dto/terminal_details.h"
#include "server/http_client.h"
#include "server/json/server_document.h"
#include "services/terminal_settings_safety.h"
#include "shared/controllers/store_status_controller.h"
#include "utils/logging_hooks.h"

#include "platform/crash_report_recorder.h"
#include "platform/presentation_display.h"

#include "demo_back_office.h"

#include "await.h"
#include "config_asset.h"
#include "fake_printer.h"
#include "temp_dir.h"

#include "warning_watch.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace tap_test {

using namespace std::chrono_literals;

// One screen to crawl: how to bring it up from wherever the last tap left the program, and
// whether it is what shows.
struct TapScreen
{
    std::function<void()> open;
    std::function<bool()> showing;
    // Brings the screen up afresh, as first shown (another screen, then this one).
    std::function<void()> reset;
    // Which of the controls shown first the crawl starts from (by key); none: all of them.
    std::function<bool(const QString &)> startsFrom;
    // How many taps deep the crawl follows controls that a tap brought up (a dialog's, a
    // sub-menu's, a panel's).
    int depth = 2;
    // At most this many taps in all.
    int maxTaps = 400;
};

class TapEverything : public testing_support::TempDirTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    MyAppState &state() { return app->state(); }
    // Signs in with the manager's PIN; returns once the order-taking screen shows.
    void signIn();
    // Brings up the home screen (signing in again when a tap locked the terminal).
    void goHome(MyAppState::Home home);
    // A screen that is one of the home screens, shown as it first shows.
    TapScreen homeScreen(MyAppState::Home home);
    // Closes every dialog, sheet and pop-up window over the program.
    void closeOverlays();
    // Lets what the last input queued run, with a short wait for the network to quieten.
    // Closes a customer form or list a tap left over the menu and chooses a takeaway.
    void backToATakeaway();
    // Waits (a while) for the requests on their way to end: a till reset a tap started lands.
    void waitUntilRequestsEnd();
    void settleTaps();

    // The visible, enabled controls with a clicked signal, by a key that names them across
    // rebuilds.
    QList<std::pair<QString, QPointer<QWidget>>> controls() const;
    // Presses every control of the screen one at a time, and those the presses bring up, up to
    // the screen's depth; returns to the screen after each.
    void crawl(const TapScreen &screen);

    QPointer<QWidget> shown(const QString &objectName) const;
    // The keys of the controls on show, one a line, for a failure's message.
    std::string controlsShown() const;
    // The menu tile with this title on show; null when none.
    QPointer<QWidget> tile(const QString &title) const;
    // Clicks the control named `objectName` once it shows (a failure when it does not).
    void tapShown(const QString &objectName);
    // Back to the menu's first level through its "Home" crumb, from a category, a product's
    // options or a deal.
    void menuToFirstLevel();
    // Answers the opening-drawer dialog, when one shows, with an opening amount.
    void answerOpeningDrawer();
    // From wherever the program is: an order with a product on the payment screen.
    void openPayment();
    // From wherever the program is: an order paid in cash, with the complete screen on show.
    void payInCash();

    std::optional<testing_support::WarningWatch> warnings;
    std::optional<testing_support::FakePrinter> printer;
    std::unique_ptr<demo::DemoBackOffice> office;
    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<platform::RecordingPresentationDisplay> display
        = std::make_shared<platform::RecordingPresentationDisplay>(true);
    // The customer display's window the program drives, when set before SetUp; the recording
    // stand-in above otherwise.
    std::shared_ptr<platform::PresentationDisplay> customerWindow;
    std::unique_ptr<MyApp> app;
    QByteArray dataHome;
    int exitRequests = 0;
    int tapCount = 0;
    // The path of taps being pressed, for the failure's message.
    QStringList path;
};

} // namespace tap_test
