// The header's controller with a recorded port: the shift check before the X and Z reads, the
// store times, the screen switches, the exit and the quick links, without a widget.
#include "shared/components/header/model/header_controller.h"
#include "shared/components/header/model/header_ui_port.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "services/diagnostics/prefs_diag_store.h"
#include "services/shift_status_service.h"
#include "services/store_service.h"
#include "shared/header/xz_reads_gate.h"
#include "shared/new_order_controller.h"
#include "shared/services/broadcast_service.h"

#include "config_asset.h"
#include "http_fixture.h"
#include "recording_screen_ui.h"
#include "row_name.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using testing_support::awaitTask;
using testing_support::FakeResponse;
using testing_support::waitUntil;

// Notes every question and the XZ reads screen as a line of text in calls, and answers from the
// fields below. A test sets the answers beforehand and compares the lines, which also fixes their
// order.
class RecordingHeaderUi final : public testing_support::RecordingScreenUi<HeaderUi>
{
public:
    QCoro::Task<std::optional<QString>> pickStoreTime(StoreTimePicker offer) override
    {
        calls << QStringLiteral("picker: ") + offer.title;
        const std::optional<QString> answer = pickerAnswer;
        co_return answer;
    }
    QCoro::Task<bool> askToExit() override
    {
        calls << QStringLiteral("exit?");
        const bool answer = exitAnswer;
        co_return answer;
    }
    QCoro::Task<std::optional<int>> chooseQuickLink(QList<QuickLink> links) override
    {
        calls << QStringLiteral("quick links: %1").arg(links.size());
        const std::optional<int> answer = linkAnswer;
        co_return answer;
    }
    void showXzReads(std::optional<Shift> shift) override
    {
        calls << QStringLiteral("xz reads: ") + (shift ? shift->id : QStringLiteral("none"));
    }

    // Empty stands for a picker that was dismissed without a choice.
    std::optional<QString> pickerAnswer;
    bool exitAnswer = false;
    // The position of the chosen link in the offered list; empty stands for a closed sheet.
    std::optional<int> linkAnswer;
};

Shift openShift()
{
    Shift s;
    s.id = QStringLiteral("s1");
    return s;
}

// A registered terminal whose store takes collection orders in 30 minutes and delivery in 40,
// neither paused, with the real store service against the fake back office.
class HeaderControllerTest : public http_test::HttpFixture
{
protected:
    // The config is read from a file written into the temporary folder, with the fake server's
    // address as apiUrl, so store updates end up at that server. The body uses dir, prefs and
    // server, which are all constructed before it runs.
    HeaderControllerTest()
    {
        config = testing_support::configFromAsset(dir.filePath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                .arg(server.baseUrl().toString())
                .toUtf8(),
            prefs);
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("12");
        terminal->apiKey = QStringLiteral("key");
        terminal->storeId = QStringLiteral("7");
        terminal->store = Store();
        terminal->store->id = QStringLiteral("7");
        terminal->store->collectionTimeEta = 30;
        terminal->store->deliveryTimeEta = 40;
        terminal->store->collectionTempDisabled = false;
        terminal->store->deliveryTempDisabled = false;
        awaitTask(config->registerTerminal(terminal));
    }

    // Builds a controller with a store service of its own but with the fixture's config, bus,
    // shift service and new-order mark, so two controllers in one test affect each other through
    // these. Exit codes and opened addresses are recorded instead of carried out.
    std::unique_ptr<HeaderController> header(bool onSettings = false)
    {
        HeaderServices services { config, bus, std::make_shared<StoreService>(sharedHttp()), shifts,
            newOrders, [this](int code) { exits.push_back(code); },
            [this](const QUrl &url) {
                opened << url.toString();
                return openSucceeds;
            } };
        return std::make_unique<HeaderController>(std::move(services), onSettings, ui, 0ms);
    }

    // Taps the shift control and waits for the check to end.
    void checkShift(HeaderController &c)
    {
        // The gate is found as a child object of the controller. The spy is attached before the
        // tap, because a check that ends at once would otherwise go unnoticed and the wait would
        // run out.
        auto *gate = c.findChild<XzReadsGate *>();
        ASSERT_NE(gate, nullptr);
        QSignalSpy checked(gate, &XzReadsGate::checked);
        c.tapShift();
        ASSERT_TRUE(waitUntil([&] { return checked.count() == 1; }));
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
    std::shared_ptr<BroadcastService> bus = std::make_shared<BroadcastService>();
    // What the back office answers about the shift; no open shift unless a test replaces it.
    std::function<QCoro::Task<std::optional<Shift>>()> loadShift
        = []() -> QCoro::Task<std::optional<Shift>> { co_return std::nullopt; };
    // Reads loadShift at the time of the call, so a test can replace the function after this
    // service has been built.
    std::shared_ptr<ShiftStatusService> shifts
        = std::make_shared<ShiftStatusService>([this] { return loadShift(); });
    std::shared_ptr<NewOrderController> newOrders = std::make_shared<NewOrderController>(false);
    RecordingHeaderUi ui;
    std::vector<int> exits;
    QStringList opened;
    // What the opener reports back; the address is recorded in either case.
    bool openSucceeds = true;
};

// One row of the shift table: the back office's answer, the manager's answer, and the exact calls
// expected on the port, in order.
struct ShiftCase
{
    const char *name;
    std::optional<Shift> shift; // the open shift the back office answers
    bool fails = false; // the back office cannot be read
    // Counts only where the manager is asked at all.
    bool managerAllows = true;
    QStringList calls;
};

// Has to stay beside ShiftCase for GoogleTest to find it; it makes a failing row show its name.
void PrintTo(const ShiftCase &c, std::ostream *os)
{
    *os << c.name;
}

class XzReads : public HeaderControllerTest, public ::testing::WithParamInterface<ShiftCase>
{
};

TEST_P(XzReads, OpenOnlyAfterTheShiftCheckAndAManagerForAnOpenShift)
{
    const ShiftCase &c = GetParam();
    // A coroutine lambda keeps its captures in the lambda object and not in the running coroutine.
    // Storing it in the fixture's member keeps the copied row alive until the check has ended.
    loadShift = [c]() -> QCoro::Task<std::optional<Shift>> {
        if (c.fails) {
            throw std::runtime_error("no shift data");
        }
        co_return c.shift;
    };
    ui.managerAnswer = c.managerAllows;
    const std::unique_ptr<HeaderController> h = header();

    checkShift(*h);

    EXPECT_EQ(ui.calls, c.calls);
    // The checking state must be cleared on every way out, a refusal and a failed read included.
    EXPECT_FALSE(h->facts().shiftChecking);
    // Limited to the failing row, whose toast guarantees that there is a notice for first() to
    // return.
    if (c.fails) {
        EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::error);
    }
}

// The manager's answer is set against the expected result where it should not matter. Without an
// open shift he would refuse, yet the reads open, so he was not asked; with an unreadable shift he
// would allow it, yet only the error toast appears.
INSTANTIATE_TEST_SUITE_P(Table, XzReads,
    ::testing::Values(ShiftCase { "open_shift_manager_refuses", openShift(), false, false,
                          { QStringLiteral("manager: Access XZ Reads") } },
        ShiftCase { "open_shift_manager_allows", openShift(), false, true,
            { QStringLiteral("manager: Access XZ Reads"), QStringLiteral("xz reads: s1") } },
        ShiftCase { "no_shift_needs_no_manager", std::nullopt, false, false,
            { QStringLiteral("xz reads: none") } },
        ShiftCase { "unreadable_shift", std::nullopt, true, true,
            { QStringLiteral("toast: ") + XzReadsGate::kUnreadable } }),
    testing_support::rowName);

// The picker's answer is left empty, so the flow has to stop after the question and before any
// request to the store.
TEST_F(HeaderControllerTest, ADismissedTimePickerSendsNothing)
{
    const std::unique_ptr<HeaderController> h = header();
    awaitTask(h->pickTime(StoreTimeKind::prep));
    EXPECT_EQ(ui.calls, QStringList { QStringLiteral("picker: Prep time") });
    EXPECT_TRUE(server.requestsTo("PATCH", QStringLiteral("/api/v3/stores")).isEmpty());
}

TEST_F(HeaderControllerTest, ATimeTheBackOfficeRefusesKeepsTheShownTimeAndSaysSo)
{
    // Queued before the controller acts, so the update meets a 500.
    server.enqueue("PATCH", QStringLiteral("/api/v3/stores"),
        FakeResponse::json(R"({"errors":[{"detail":"nope"}]})", 500));
    ui.pickerAnswer = QStringLiteral("Busy");
    const std::unique_ptr<HeaderController> h = header();

    awaitTask(h->pickTime(StoreTimeKind::delivery));

    // Delivery started as not paused, and a refused "Busy" must leave it so: the shown state may
    // not run ahead of the server.
    EXPECT_FALSE(h->facts().deliveryPaused);
    EXPECT_EQ(ui.calls,
        (QStringList { QStringLiteral("picker: Delivery time"),
            QStringLiteral("toast: ") + StoreTimesUpdater::kFailed }));
    EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::error);
}

TEST_F(HeaderControllerTest, ATimeTheBackOfficeTakesIsShownAndSaidSo)
{
    // The reply differs from the terminal's stored store in one value, delivery_temp_disabled,
    // while the times stay at 30 and 40. The paused state expected below therefore comes from that
    // change.
    server.enqueue("PATCH", QStringLiteral("/api/v3/stores"),
        FakeResponse::json(R"({"data":{"id":"7","type":"store","attributes":{)"
                           R"("collection_temp_disabled":false,"delivery_temp_disabled":true,)"
                           R"("collection_time_eta":30,"delivery_time_eta":40}}})"));
    ui.pickerAnswer = QStringLiteral("Busy");
    const std::unique_ptr<HeaderController> h = header();
    QSignalSpy changes(h.get(), &HeaderController::changed);

    awaitTask(h->pickTime(StoreTimeKind::delivery));

    EXPECT_TRUE(h->facts().deliveryPaused);
    EXPECT_EQ(ui.callsStartingWith(QStringLiteral("toast: ")),
        QStringList { QStringLiteral("toast: ") + StoreTimesUpdater::kUpdated });
    EXPECT_EQ(ui.notices.first().tone, ScreenNotice::Tone::success);
    // At least one signal is needed for a view to redraw; further ones do no harm, so the number
    // is left open.
    EXPECT_GE(changes.count(), 1);
}

TEST_F(HeaderControllerTest, ThePrimaryButtonSwitchesScreensAndOnlyOrderScreensLowerTheMark)
{
    QList<BroadcastMessage> sent;
    const auto listening = bus->subscribe([&sent](BroadcastMessage m) { sent << m; });
    // Waits for messages to arrive instead of expecting them within the call. It wants the exact
    // count, so a message too many fails the wait if it is already there.
    const auto delivered
        = [&sent](qsizetype count) { return waitUntil([&] { return sent.size() == count; }); };
    newOrders->setHasNewOrder(true);

    const std::unique_ptr<HeaderController> settings = header(true);
    // The mark is raised, but the header on the settings screen does not show it, and its primary
    // button leaves it raised for the order screens.
    EXPECT_FALSE(settings->facts().hasNewOrder);
    settings->primary();
    ASSERT_TRUE(delivered(1));
    EXPECT_EQ(sent.last(), BroadcastMessage::toggleSettings);
    EXPECT_TRUE(newOrders->hasNewOrder());

    // Shares the mark with the settings header above, which is still alive, and this time the
    // button lowers it.
    const std::unique_ptr<HeaderController> orders = header(false);
    EXPECT_TRUE(orders->facts().hasNewOrder);
    orders->primary();
    ASSERT_TRUE(delivered(2));
    EXPECT_EQ(sent.last(), BroadcastMessage::toggleOrderHub);
    EXPECT_FALSE(newOrders->hasNewOrder());

    orders->lock();
    ASSERT_TRUE(delivered(3));
    EXPECT_EQ(sent.last(), BroadcastMessage::lock);
}

TEST_F(HeaderControllerTest, OnlyAYesMarksACleanShutdownAndExits)
{
    // Stands for a session in progress, so that the test can see when the flag is cleared.
    prefs->setFlag(PrefsDiagStore::kSessionOpenKey, true);
    const std::unique_ptr<HeaderController> h = header();

    // The port answers no by default: nothing exits and the session stays marked as open.
    awaitTask(h->confirmExit());
    EXPECT_TRUE(exits.empty());
    EXPECT_EQ(prefs->flag(PrefsDiagStore::kSessionOpenKey), true);

    ui.exitAnswer = true;
    awaitTask(h->confirmExit());
    // A single exit with code 0, although the question was asked twice.
    EXPECT_EQ(exits, std::vector<int> { 0 });
    EXPECT_EQ(prefs->flag(PrefsDiagStore::kSessionOpenKey), false);
    EXPECT_EQ(ui.calls, (QStringList { QStringLiteral("exit?"), QStringLiteral("exit?") }));
}

TEST_F(HeaderControllerTest, AQuickLinkThatCannotOpenIsNotToasted)
{
    const std::unique_ptr<HeaderController> h = header();
    awaitTask(h->showQuickLinks());
    EXPECT_TRUE(opened.isEmpty()) << "a closed sheet opens nothing";

    ui.linkAnswer = 0;
    // The opener still records the address and then reports failure, so one entry in opened shows
    // that the link was tried, and the absence of a toast is down to the failure being kept quiet.
    openSucceeds = false;
    awaitTask(h->showQuickLinks());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(ui.callsStartingWith(QStringLiteral("toast: ")).isEmpty());
}

} // namespace
