/*
 * Presses the buttons of a real header panel and checks the exit question, the quick links, the
 * new-order mark, the order mode segments and the bar's text when names and times are absent. The
 * fixture registers a terminal first; panel() then builds the header with process exit and link
 * opening replaced by recorders. Presses start asynchronous work, so the tests run the event loop
 * with waitUntil or spin before they look at results. The exit sequence and the link addresses are
 * also tested without a panel, by calling confirmExit and quickLinks directly.
 */
#include "shared/components/header_panel.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "server/dto/terminal_details.h"
#include "server/dto/user.h"
#include "services/diagnostics/prefs_diag_store.h"
#include "shared/components/design/pos_chip.h"
#include "shared/components/design/pos_segmented.h"
#include "shared/components/design/pos_sheet.h"
#include "shared/components/pos_dialog.h"
#include "shared/header/exit_flow.h"
#include "shared/header/quick_links.h"
#include "shared/new_order_controller.h"
#include "shared/services/broadcast_service.h"
#include "theme/pos_layout.h"
#include "utils/completion_signal.h"
#include "utils/logging_hooks.h"

#include "await.h"
#include "config_asset.h"
#include "row_name.h"
#include "temp_dir.h"

#include <QCoroSignal>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

// A header panel of a registered terminal in a window of its own; the program's exit and the
// desktop's browser are caught.
class HeaderActionsTest : public testing_support::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            R"({"apiUrl":"http://127.0.0.1:9","useWebSockets":false})", prefs);
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("12");
        terminal->apiKey = QStringLiteral("key");
        terminal->name = QStringLiteral("Till 2");
        // The store has to exist before its fields are set through the arrow on the next lines.
        terminal->store = Store();
        terminal->store->name = QStringLiteral("High St");
        terminal->store->collectionTimeEta = 20;
        // Waits for the registration to finish, so that panels built later see a registered
        // terminal.
        testing_support::awaitTask(config->registerTerminal(terminal));
        window.resize(1280, 800);
        // The layout attaches itself to the window; panel() adds to window.layout(), which would
        // be null without it.
        new QVBoxLayout(&window);
    }

    void TearDown() override
    {
        // A dialog still open answers its wait when it goes; let that happen while we exist.
        qDeleteAll(window.findChildren<PosDialogRoute *>());
        // Runs the event loop so that coroutines woken by the deleted dialogs finish while the
        // members they write to still exist.
        spin();
        TempDirTest::TearDown();
    }

    // The window owns the returned panel, so callers must not delete it. Calling this twice puts
    // two panels in the same window, which is why tests look up header widgets from the panel and
    // not from the window.
    HeaderPanel *panel(PosHeaderMode mode)
    {
        HeaderPanelServices s { config, bus, nullptr, nullptr };
        s.newOrders = newOrders;
        s.exitProcess = [this](int code) { exits.push_back(code); };
        s.openUrl = [this](const QUrl &url) {
            opened.push_back(url.toString());
            // Read when a link is opened, so a test may change it before or after it builds the
            // panel.
            return openSucceeds;
        };
        auto *p = new HeaderPanel(std::move(s), mode, &window);
        window.layout()->addWidget(p);
        // find() accepts visible widgets only, and children do not count as visible until their
        // window is shown.
        window.show();
        p->refresh();
        return p;
    }

    // Returns the first visible widget of that name, skipping hidden ones, or nullptr if there is
    // none. The waits use this both ways: not null means a dialog has appeared, null means it has
    // gone.
    template<typename T = PosPressable> T *find(const QString &name) const
    {
        for (T *candidate : window.findChildren<T *>(name)) {
            if (candidate->isVisible()) {
                return candidate;
            }
        }
        return nullptr;
    }

    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<BroadcastService> bus = std::make_shared<BroadcastService>();
    std::shared_ptr<NewOrderController> newOrders = std::make_shared<NewOrderController>(false);
    std::vector<int> exits;
    QStringList opened;
    bool openSucceeds = true;
    // Declared last and so destroyed first: the panels inside it hold callbacks that write to the
    // members above.
    QWidget window;
};

TEST_F(HeaderActionsTest, ExitAsksFirstAndOnlyYesMarksACleanShutdownAndExits)
{
    // Stands for a running session; only the answer yes may turn it to false.
    prefs->setFlag(PrefsDiagStore::kSessionOpenKey, true);
    HeaderPanel *p = panel(PosHeaderMode::create);
    p->findChild<PosPressable *>(QStringLiteral("headerExit"))->press();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("exitNo")) != nullptr; }));
    auto *question = window.findChild<PosDialogShell *>(QStringLiteral("exitDialog"));
    ASSERT_NE(question, nullptr);
    EXPECT_NE(question->findChild<QLabel *>(), nullptr);
    // Both answers are full touch targets both ways.
    for (const char *answer : { "exitNo", "exitYes" }) {
        EXPECT_GE(find(QLatin1String(answer))->height(), PosLayout::kMinTouchTarget) << answer;
        EXPECT_GE(find(QLatin1String(answer))->width(), PosLayout::kMinTouchTarget) << answer;
    }
    find(QStringLiteral("exitNo"))->press();
    // The dialog must be gone before the next check, so that the answer has taken effect when the
    // test looks for an exit.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("exitNo")) == nullptr; }));
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(prefs->flag(PrefsDiagStore::kSessionOpenKey), true) << "No leaves everything";

    // Asking again after a no shows that the first answer did not use up the button.
    p->findChild<PosPressable *>(QStringLiteral("headerExit"))->press();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("exitYes")) != nullptr; }));
    find(QStringLiteral("exitYes"))->press();
    ASSERT_TRUE(waitUntil([&] { return !exits.empty(); }));
    // Compares the whole list, so a second exit call would fail as well as a wrong code.
    EXPECT_EQ(exits, std::vector<int> { 0 });
    EXPECT_EQ(prefs->flag(PrefsDiagStore::kSessionOpenKey), false);
}

TEST_F(HeaderActionsTest, ExitGoesOnWhenTheMarkCannotBeWritten)
{
    // Set after SetUp has registered the terminal, so the failure meets only what the test does
    // from here on.
    prefs->setFailWrites(true);
    HeaderPanel *p = panel(PosHeaderMode::track);
    p->findChild<PosPressable *>(QStringLiteral("headerExit"))->press();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("exitYes")) != nullptr; }));
    find(QStringLiteral("exitYes"))->press();
    ASSERT_TRUE(waitUntil([&] { return !exits.empty(); }));
    EXPECT_EQ(exits, std::vector<int> { 0 });
}

// How the clean-shutdown step behaves: it finishes, throws, or waits until it is released.
enum class Mark { written, fails, hangs };

struct ExitCase
{
    const char *name;
    bool yes;
    Mark mark;
    // Whether the mark was made by the time confirmExit returned, not whether it is made later.
    bool marked;
    bool exits;
};
void PrintTo(const ExitCase &c, std::ostream *os)
{
    *os << c.name;
}

class ExitSequence : public ::testing::TestWithParam<ExitCase>
{
};

// Coroutine parameters are copied into its frame, so taking `release` by value keeps the signal
// alive while this is suspended. `marked` is a plain pointer, and its target has to outlive the
// coroutine.
QCoro::Task<void> markThat(Mark mark, std::shared_ptr<CompletionSignal> release, bool *marked)
{
    if (mark == Mark::hangs) {
        // Once released, this carries on past the next check and sets `marked` after all.
        co_await qCoro(release.get(), &CompletionSignal::done);
    }
    if (mark == Mark::fails) {
        // Thrown inside the coroutine, so it reaches whoever awaits the task and not the code that
        // started it.
        throw std::runtime_error("disk full");
    }
    *marked = true;
}

TEST_P(ExitSequence, ExitsWithZeroAfterAtMostTheMarksLimit)
{
    const ExitCase &c = GetParam();
    auto release = std::make_shared<CompletionSignal>();
    bool marked = false;
    std::vector<int> codes;
    ExitSteps steps;
    const bool yes = c.yes;
    steps.ask = [yes]() -> QCoro::Task<bool> { co_return yes; };
    steps.markCleanShutdown = [&c, release, &marked] { return markThat(c.mark, release, &marked); };
    steps.exitProcess = [&codes](int code) { codes.push_back(code); };
    // Kept short because the hanging row waits for the whole limit before the exit goes ahead.
    steps.markLimit = 30ms;
    testing_support::awaitTask(confirmExit(std::move(steps)));
    // Checked before the release below: in the hanging row `marked` is still false here and turns
    // true afterwards.
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(codes, c.exits ? std::vector<int> { 0 } : std::vector<int> {});
    // The hanging mark ends after all, as a store that finally answers would.
    release->finish();
    // Lets the resumed coroutine write to `marked` while that local still exists.
    spin();
}

// With a yes, neither a failing nor a silent store prevents the exit; they only leave the mark
// unmade. The row names hold spaces, which GoogleTest does not accept in a test name, so rowName
// has to give back a form without them.
INSTANTIATE_TEST_SUITE_P(Table, ExitSequence,
    ::testing::Values(ExitCase { "no", false, Mark::written, false, false },
        ExitCase { "yes", true, Mark::written, true, true },
        ExitCase { "yes with a failing store", true, Mark::fails, false, true },
        ExitCase { "yes with a store that does not answer", true, Mark::hangs, false, true }),
    testing_support::rowName);

TEST_F(HeaderActionsTest, LogoOpensTheQuickLinksAndATapOpensItsAddress)
{
    HeaderPanel *p = panel(PosHeaderMode::settings);
    p->findChild<PosPressable *>(QStringLiteral("headerLogo"))->press();
    ASSERT_TRUE(waitUntil([&] { return window.findChild<PosLinkGridSheetView *>() != nullptr; }));
    QStringList labels;
    // Tiles are numbered in the order of the link list, so link_2 is the third label, Delivery
    // map.
    for (int i = 0; i < 4; ++i) {
        auto *tile = find(QStringLiteral("link_%1").arg(i));
        ASSERT_NE(tile, nullptr);
        labels << tile->accessibleName();
    }
    EXPECT_EQ(labels,
        QStringList({ QStringLiteral("Kitchen display"), QStringLiteral("Collection display"),
            QStringLiteral("Delivery map"), QStringLiteral("Back office") }));
    find(QStringLiteral("link_2"))->press();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened,
        QStringList { QStringLiteral("https://backoffice.orvanta.example/v2/admin/dispatch") });
    // The address is recorded before the sheet is necessarily gone, so the event loop runs once
    // more before the check.
    spin();
    EXPECT_EQ(find(QStringLiteral("link_0")), nullptr) << "the sheet closed";
}

TEST(QuickLinks, TheBackOfficeFollowsTheApisHost)
{
    const auto addresses = [](const char *api) {
        QStringList out;
        for (const QuickLink &link : quickLinks(QString::fromUtf8(api))) {
            out << link.address;
        }
        return out;
    };
    // mid(2) drops the two display links and keeps the delivery map and the back office, whose
    // host depends on the API's host.
    EXPECT_EQ(addresses("https://staging-api.orvanta.example/api/v3/").mid(2),
        QStringList(
            { QStringLiteral("https://staging-backoffice.orvanta.example/v2/admin/dispatch"),
                QStringLiteral("https://staging-backoffice.orvanta.example") }));
    // An API host that is not recognised leads to the standard back office, not to one guessed
    // from that host.
    EXPECT_EQ(addresses("https://api.other.example/").mid(2),
        QStringList({ QStringLiteral("https://backoffice.orvanta.example/v2/admin/dispatch"),
            QStringLiteral("https://backoffice.orvanta.example") }));
    EXPECT_EQ(addresses("").size(), 4) << "no configured address still lists every link";
}

TEST_F(HeaderActionsTest, ALinkThatCannotOpenIsReportedWithoutAToast)
{
    QStringList reported;
    utils::LoggingHooks hooks;
    // Used as a listening point: it records the error's text and returns false, so the error
    // counts as not ignored and would go on to a toast if one were due.
    hooks.isIgnoredError = [&reported](const std::exception_ptr &error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            reported << QString::fromUtf8(e.what());
        }
        return false;
    };
    int toasts = 0;
    // Counts requests for a staff message; the count has to stay zero for a link that fails to
    // open.
    hooks.staffMessage = [&toasts](const std::exception_ptr &) {
        ++toasts;
        return QStringLiteral("shown");
    };
    hooks.showErrorToast = [](const QString &) {};
    utils::installLoggingHooks(hooks);
    openSucceeds = false;
    HeaderPanel *p = panel(PosHeaderMode::create);
    p->findChild<PosPressable *>(QStringLiteral("headerLogo"))->press();
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("link_3")) != nullptr; }));
    find(QStringLiteral("link_3"))->press();
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    // The hooks refer to locals of this test, so they are taken out again once the error has been
    // recorded.
    utils::installLoggingHooks({});
    EXPECT_EQ(reported,
        QStringList { QStringLiteral("Could not launch https://backoffice.orvanta.example") });
    EXPECT_EQ(toasts, 0);
}

struct NewOrderCase
{
    const char *name;
    PosHeaderMode mode;
    // Whether this mode shows the mark while a new order is waiting.
    bool dotShown;
    BroadcastMessage primary;
    // Whether the primary button also resets the new-order flag.
    bool clearsMark;
};
void PrintTo(const NewOrderCase &c, std::ostream *os)
{
    *os << c.name;
}

// WithParamInterface adds the parameter to a fixture that already has a base of its own;
// TestWithParam would bring in a second testing::Test.
class HeaderNewOrder : public HeaderActionsTest, public ::testing::WithParamInterface<NewOrderCase>
{
};

TEST_P(HeaderNewOrder, TheMarkFollowsTheFlagAndThePrimaryButtonClearsIt)
{
    const NewOrderCase &c = GetParam();
    HeaderPanel *p = panel(c.mode);
    // findChild finds hidden widgets too, so this requires the mark to be absent, not merely
    // invisible.
    EXPECT_EQ(p->findChild<QWidget *>(QStringLiteral("headerNewOrder")), nullptr);
    newOrders->setHasNewOrder(true);
    spin();
    EXPECT_EQ(p->findChild<QWidget *>(QStringLiteral("headerNewOrder")) != nullptr, c.dotShown);

    std::vector<BroadcastMessage> heard;
    const auto subscription = bus->subscribe([&heard](BroadcastMessage m) { heard.push_back(m); });
    p->findChild<PosPressable *>(QStringLiteral("headerPrimary"))->press();
    spin();
    // Exactly one message per press, and the one that belongs to the mode.
    EXPECT_EQ(heard, std::vector<BroadcastMessage> { c.primary });
    EXPECT_EQ(newOrders->hasNewOrder(), !c.clearsMark);
    // The mark has to follow the flag back down. In settings mode it was never shown, although the
    // flag stays set.
    EXPECT_EQ(p->findChild<QWidget *>(QStringLiteral("headerNewOrder")) != nullptr,
        c.dotShown && !c.clearsMark);
}

// Create and track behave alike. Settings shows no mark, sends its own message and leaves the flag
// for the other modes to clear.
INSTANTIATE_TEST_SUITE_P(Table, HeaderNewOrder,
    ::testing::Values(NewOrderCase { "create", PosHeaderMode::create, true,
                          BroadcastMessage::toggleOrderHub, true },
        NewOrderCase {
            "track", PosHeaderMode::track, true, BroadcastMessage::toggleOrderHub, true },
        NewOrderCase {
            "settings", PosHeaderMode::settings, false, BroadcastMessage::toggleSettings, false }),
    testing_support::rowName);

struct ModeCase
{
    const char *name;
    // Can be empty, a known type, or a code the program does not know.
    std::optional<EnumValue<OrderType>> type;
    std::optional<PosOrderMode> mode;
    // The label of the segment that should be selected; it is given even where no mode is
    // expected.
    const char *segment;
};
void PrintTo(const ModeCase &c, std::ostream *os)
{
    *os << c.name;
}

class HeaderOrderMode : public HeaderActionsTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(HeaderOrderMode, TheCartsTypeChoosesTheSegment)
{
    const ModeCase &c = GetParam();
    EXPECT_EQ(orderModeOf(c.type), c.mode);
    HeaderPanel *p = panel(PosHeaderMode::create);
    std::vector<PosOrderMode> chosen;
    HeaderPanelSettings settings;
    settings.orderType = c.type;
    settings.onOrderModeChanged = [&chosen](PosOrderMode m) { chosen.push_back(m); };
    p->setSettings(settings);
    auto *segments = p->findChild<PosSegmentedBase *>(QStringLiteral("headerOrderMode"));
    ASSERT_NE(segments, nullptr);
    auto *selected = segments->segment(segments->selectedIndex());
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->accessibleName(), QString::fromUtf8(c.segment));
    // A press must report its mode even if that segment is already selected, as in the "table
    // order" row. The list holding one entry also shows that applying the settings reported
    // nothing.
    segments->segment(2)->press();
    EXPECT_EQ(chosen, std::vector<PosOrderMode> { PosOrderMode::table });
}

// No type gives no mode, yet the bar still selects Takeaway. An unknown code does give a mode,
// takeaway, and delivery and collection share Phone.
INSTANTIATE_TEST_SUITE_P(Table, HeaderOrderMode,
    ::testing::Values(ModeCase { "none", std::nullopt, std::nullopt, "Takeaway" },
        ModeCase { "delivery", OrderType::delivery, PosOrderMode::phone, "Phone" },
        ModeCase { "collection", OrderType::collection, PosOrderMode::phone, "Phone" },
        ModeCase { "table order", OrderType::tableOrder, PosOrderMode::table, "Table" },
        ModeCase { "eat in", OrderType::eatIn, PosOrderMode::takeaway, "Takeaway" },
        ModeCase { "take away", OrderType::takeAway, PosOrderMode::takeaway, "Takeaway" },
        ModeCase { "unknown code", EnumValue<OrderType>::fromCode(QStringLiteral("drone")),
            PosOrderMode::takeaway, "Takeaway" }),
    testing_support::rowName);

// Values the back office or the sign-in may leave empty do not break the bar: empty names are
// left out, absent times read as a dash.
TEST_F(HeaderActionsTest, EmptyNamesAndAbsentTimesStillDrawTheBar)
{
    auto user = std::make_shared<User>();
    user->id = QStringLiteral("9");
    user->name = QString();
    user->profile = Profile();
    config->setUser(user);
    // Changes a copy and registers it again, so the details the config already holds are not
    // altered underneath it.
    auto terminal = std::make_shared<TerminalDetails>(*config->terminalDetails());
    terminal->name = QString();
    terminal->store->name = QString();
    terminal->store->collectionTimeEta.reset();
    terminal->store->deliveryTimeEta.reset();
    testing_support::awaitTask(config->registerTerminal(terminal));

    HeaderPanel *settings = panel(PosHeaderMode::settings);
    // With nothing to show, the label is not created at all, so no empty gap is left in the bar.
    EXPECT_EQ(settings->findChild<QLabel *>(QStringLiteral("headerPlace")), nullptr);
    auto *title = settings->findChild<QLabel *>(QStringLiteral("headerTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Settings"));

    HeaderPanel *create = panel(PosHeaderMode::create);
    auto *prep = create->findChild<PosChip *>(QStringLiteral("headerPrepTime"));
    ASSERT_NE(prep, nullptr);
    EXPECT_EQ(prep->label(), QStringLiteral("– min"));
    // The spoken name says "unknown" where the visible label has a dash, which a screen reader
    // could skip or misread.
    EXPECT_EQ(prep->announcedName(), QStringLiteral("Prep time unknown minutes"));
}

} // namespace
