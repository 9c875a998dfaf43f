/*
 * Drives the order hub inside the whole app against a fake server, covering driver shifts, cash
 * collection, delivery groups, and the dialogs for completing and failing orders. The base fixture
 * registers good answers for the hub's requests. A test replaces the ones it cares about, opens
 * the hub, presses named widgets and then checks the view models and the bodies of the recorded
 * requests. Work in the app is asynchronous, so steps are joined by waits on visible state or on
 * request counts. Answers the hub reads as it opens have to be registered before it is opened.
 * Expected times come from a fixed clock, and expected sums from the few orders built by the
 * helpers.
 */
#include "root_fixture.h"

#include "driver_documents.h"
#include "hand_timers.h"
#include "manual_clock.h"
#include "record_cases.h"
#include "row_name.h"

#include "cache/cache_order_service.h"
#include "pages/order_hub/drivers/assign_driver_dialog.h"
#include "pages/order_hub/drivers/collect_shift_dialog.h"
#include "pages/order_hub/drivers/driver_shift_dialogs.h"
#include "pages/order_hub/drivers/pos_confirm_dialogs.h"
#include "pages/order_hub/drivers/pos_drivers_view.h"
#include "pages/order_hub/drivers/pos_order_hub_dialogs.h"
#include "pages/order_hub/model/order_hub_page_state.h"
#include "pages/order_hub/order_hub_page.h"
#include "pages/order_hub/widgets/order_list.h"
#include "pages/order_hub/widgets/pos_track_list_view.h"
#include "pages/order_hub/widgets/pos_track_row_view.h"
#include "root/order_hub_setup.h"
#include "shared/components/design/pos_button.h"
#include "shared/components/design/pos_keypad.h"
#include "shared/components/design/pos_pressable.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/manager_pin_dialog.h"
#include "shared/components/order_panel/pos_order_panel_view.h"
#include "shared/services/broadcast_service.h"
#include "utils/completion_signal.h"

#include <nlohmann/json.hpp>

#include <QLabel>

namespace {

using namespace root_test;
using namespace driver_documents;
using hub_documents::HubOrder;
using hub_documents::hubPage;
using hub_documents::hubStatusFilters;
using testing_support::HandTimers;
using testing_support::ManualClock;

const QString kDrvOrders = QStringLiteral("/api/v3/orders");
const QString kDrvDrivers = QStringLiteral("/api/v3/drivers");
const QString kDrvShifts = QStringLiteral("/api/v3/driver_shifts");
const QString kDrvGroups = QStringLiteral("/api/v3/delivery_groups");
const QString kDrvBulk = QStringLiteral("/api/v3/orders/bulk_payments");
// The query the hub sends for the first page of its pending list. Answers registered with it
// replace that list and leave requests for a single order, such as /api/v3/orders/5, to their own
// entries.
const QString kDrvFirstPending
    = QStringLiteral("status=pending&sort_attribute=due_time&sort_order=asc");
const QByteArray kDrvCashAndCard = R"({"data":[
    {"id":"1","type":"payment_method","attributes":{"id":1,"payment_name":"Cash","payment_type":"cash"}},
    {"id":"2","type":"payment_method","attributes":{"id":2,"payment_name":"Card","payment_type":"card"}}]})";

// Sets no payment, which is what makes the order unpaid; pickable() builds on this and overwrites
// that one field. The default status is delivered, so a driver's cash for it can be collected.
HubOrder unpaidDelivery(
    const char *id, qint64 number, double total, const char *status = "delivered")
{
    HubOrder o;
    o.id = id;
    o.number = number;
    o.type = "delivery";
    o.status = status;
    o.total = total;
    o.firstName = "Ann";
    o.lastName = "Lee";
    o.postCode = "AB1 2CD";
    return o;
}

// A paid order that is still in the kitchen unless told otherwise. The status matters to the
// assign dialog: with inkitchen it locks the drivers and offers grouping alone, while
// readytodispatch lets a driver be picked.
HubOrder pickable(const char *id, qint64 number, const char *status = "inkitchen")
{
    HubOrder o = unpaidDelivery(id, number, 10.0, status);
    o.payment = "paid";
    return o;
}

// Bodies are compared as JSON values, so key order and spacing do not matter and 20.0 equals 20.
// Text that is not JSON throws, which fails the test.
Json parsed(const QByteArray &body)
{
    return Json::parse(body.toStdString());
}

// Base for the hub tests: a signed-in app whose hub has an empty pending list, three drivers and
// one readable shift, 900. A test that needs other data registers its own answer for the same
// path, and the later registration takes over.
class DriversInRoot : public RootViewTest
{
protected:
    void SetUp() override
    {
        RootViewTest::SetUp();
        CacheOrderService::resetForTests();
        // The hub gets hand-driven timers in place of its own, so timed work does not start by
        // itself in the middle of a test. The other entries are left empty.
        app_main::overrideOrderHub({ timers, nullptr, nullptr, nullptr, nullptr, std::nullopt });
        server.on("GET", QStringLiteral("/api/v3/order_statuses_filters"),
            FakeResponse::json(hubStatusFilters()));
        server.on(
            "GET", QStringLiteral("/api/v3/order_sources"), FakeResponse::json(R"({"data": []})"));
        server.on("GET", QStringLiteral("/api/v3/shifts"),
            FakeResponse::json(
                testing_support::fixtureBytes(QStringLiteral("shifts/shift_flat_open.json"))));
        server.on("GET", kDrvOrders, kDrvFirstPending, FakeResponse::json(hubPage({})));
        server.on("GET", kDrvDrivers, FakeResponse::json(driversDocument(threeDrivers())));
        server.on(
            "GET", QStringLiteral("/api/v3/payment_methods"), FakeResponse::json(kDrvCashAndCard));
        server.on("GET", kDrvShifts + QStringLiteral("/900"),
            FakeResponse::json(shiftDocument(joShift())));
    }
    // The base teardown comes first, so the timer override and the order cache are reset only
    // after the base fixture has finished with the app. The resets keep one test's timers and
    // cached orders from reaching the next.
    void TearDown() override
    {
        RootViewTest::TearDown();
        app_main::overrideOrderHub({});
        CacheOrderService::resetForTests();
    }

    // Jo Brown's open shift, started 67 minutes before the fixed clock, at 16:53. Two orders are
    // delivered and 103 is still on the way, so it is the one the collect dialog names as out for
    // delivery. The totals are 12.34 + 5.00 + 9.99 = 27.33, the figure threeDrivers() gives as
    // this driver's unpaid total.
    DocShift joShift() const
    {
        DocShift s;
        s.start = clock.now().addSecs(-67 * 60);
        s.unpaid = { unpaidDelivery("101", 1234, 12.34), unpaidDelivery("102", 1235, 5.0),
            unpaidDelivery("103", 1236, 9.99, "ontheway") };
        return s;
    }

    // One driver for each state a card can show: 50 has no shift, 51 is on shift, and 52 worked
    // from 13:00 to 17:00 by the fixed clock. Tests rely on this order when they index cards[0] to
    // cards[2]. If joShift()'s totals change, "27.33" has to change with them.
    std::vector<DocDriver> threeDrivers() const
    {
        DocDriver idle { "50", std::string("Sam Idle"), std::nullopt, 0, 0, 0, "0.0" };
        DocDriver out { "51", std::string("Jo Brown"), joShift(), 1, 1, 3, "27.33" };
        DocShift ended;
        ended.id = "901";
        ended.start = clock.now().addSecs(-5 * 3600);
        ended.end = clock.now().addSecs(-3600);
        DocDriver done { "52", std::string("Dev Patel"), ended, 0, 0, 4, "12.5" };
        return { idle, out, done };
    }

    // Signs in, asks for the hub by broadcast, and waits twice: first for the hub to become the
    // home screen, then for its first load. The second wait reads hubState(), which needs the hub
    // to exist. It returns a value, so it uses EXPECT rather than ASSERT, which works only in void
    // functions.
    OrderHubPage *openHub()
    {
        signInToOrderTaking();
        services().get<BroadcastService>()->broadcast(BroadcastMessage::toggleOrderHub);
        EXPECT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::orderHub; }, 5s));
        EXPECT_TRUE(waitUntil([&] { return !hubState().isLoading(); }, 5s));
        return hub();
    }
    // Null while another screen is home. hubState() and symbol() use the result without a check,
    // so they belong after openHub().
    OrderHubPage *hub() const { return qobject_cast<OrderHubPage *>(app->homeScreen()); }
    OrderHubPageState &hubState() const { return hub()->state(); }
    QString symbol() const { return hubState().currencySymbol(); }

    // Waits for exactly three cards, so it suits the standard driver list. Tests that serve a
    // failing list or a single driver call openHub() and press trackDrivers themselves.
    void openDrivers()
    {
        openHub();
        press(hub(), QStringLiteral("trackDrivers"));
        ASSERT_TRUE(waitUntil([&] { return driversModel().cards.size() == 3; }, 5s));
    }
    const PosDriversViewModel &driversModel() const { return hub()->driversView()->model(); }

    // Taps the visible pressable of that name under the widget.
    static void press(QWidget *under, const QString &name)
    {
        // The search is repeated on each poll and starts from null, because widgets may be rebuilt
        // or shown between polls. If several visible widgets share the name, the last one found is
        // pressed. On a timeout the ASSERT leaves just this helper; the test is marked failed but
        // goes on with its next line.
        PosPressable *found = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                found = nullptr;
                for (PosPressable *p : under->findChildren<PosPressable *>(name)) {
                    if (p->isVisible()) {
                        found = p;
                    }
                }
                return found != nullptr;
            },
            5s))
            << name.toStdString();
        found->press();
    }
    // Buttons have the same name on different cards, so the search starts from the card of the
    // wanted driver, found by the id in its object name.
    void pressOnCard(const QString &driverId, const QString &button)
    {
        QWidget *card = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            card = hub()->driversView()->findChild<QWidget *>(
                QStringLiteral("driverCard_") + driverId);
            return card && card->isVisible();
        }));
        press(card, button);
    }
    // Waits for a dialog of this type to appear, since dialogs open some time after the press. It
    // returns null when none came in time, so callers check the result before using it. It would
    // also return an old dialog that is still closing, which is why tests wait for one to go
    // before opening the next.
    template<class T> T *dialog() const
    {
        T *found = nullptr;
        waitUntil([&] {
            found = app->findChild<T *>();
            return found != nullptr;
        });
        return found;
    }
    // Presses one key per character. Amount keypads count in the smallest unit, so "2000" means
    // 20.00 and "5" typed after 2000 gives 20005, or 200.05.
    static void type(PosKeypad *pad, const QString &keys)
    {
        for (const QChar key : keys) {
            pad->keyNamed(QString(key))->press();
        }
    }
    QString toastText() const
    {
        for (PosToast *t : app->findChildren<PosToast *>()) {
            if (t->isVisible()) {
                return t->message();
            }
        }
        return {};
    }
    // Hidden toasts count too, unlike in toastText(), so a message is still found when its toast
    // is no longer visible.
    bool toastShows(const QString &text) const
    {
        for (PosToast *t : app->findChildren<PosToast *>()) {
            if (t->message() == text) {
                return true;
            }
        }
        return false;
    }

    // Fixed at 18:00 UTC on 5 January 2026. The shift times in the test data are offsets from it,
    // and the start_time and end_time expected in request bodies are this same instant, so
    // changing it means changing those literals.
    ManualClock clock { QDateTime(QDate(2026, 1, 5), QTime(18, 0), Qt::UTC) };
    std::shared_ptr<HandTimers> timers = std::make_shared<HandTimers>();
};

TEST_F(DriversInRoot, DriversShowEachShiftStateAndStartAndEndShifts)
{
    openDrivers();
    // A copy, so the checks below read one consistent list even if the view's model is replaced
    // meanwhile.
    const QList<PosDriverCard> cards = driversModel().cards;
    EXPECT_EQ(cards[0].state, PosDriverShiftState::notStarted);
    EXPECT_EQ(cards[1].state, PosDriverShiftState::onShift);
    EXPECT_EQ(cards[1].cashDue, symbol() + QStringLiteral("27.33"));
    EXPECT_EQ(cards[1].outWith.size(), 3);
    EXPECT_EQ(cards[2].state, PosDriverShiftState::ended);
    // More than one label can carry this name, so hidden ones are left out and the visible texts
    // are compared as a list. A second visible summary would therefore fail the check as well.
    const auto summaries = [&] {
        QStringList texts;
        for (QLabel *label :
            hub()->driversView()->findChildren<QLabel *>(QStringLiteral("driversSummary"))) {
            if (label->isVisible()) {
                texts.append(label->text());
            }
        }
        return texts;
    };
    // The view shows the model it was given once it has been laid out again.
    const QStringList expected { QStringLiteral("3 drivers · 1 on shift") };
    waitUntil([&] { return summaries() == expected; });
    EXPECT_EQ(summaries(), expected) << "the ready tab was never cached: no waiting part";
    EXPECT_NE(hub()
                  ->driversView()
                  ->findChild<QWidget *>(QStringLiteral("driverCard_52"))
                  ->findChild<PosButton *>(QStringLiteral("driverStartShift")),
        nullptr)
        << "an ended shift can start again";

    // Start with 20.00: one shift, then the drivers and the tab load again.
    const int driverLoads = server.requestsTo("GET", kDrvDrivers).size();
    server.on("POST", kDrvShifts, FakeResponse::json(shiftDocument(joShift())));
    pressOnCard(QStringLiteral("50"), QStringLiteral("driverStartShift"));
    auto *start = dialog<StartShiftDialog>();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->confirmButton()->label(),
        QStringLiteral("Start shift · ") + symbol() + QStringLiteral("0.00"));
    // The four digits fill from the right, 0.02, 0.20, 2.00, 20.00, and the button label follows
    // the amount. It showed 0.00 before, so no float is suggested.
    type(start->keypad(), QStringLiteral("2000"));
    EXPECT_EQ(start->confirmButton()->label(),
        QStringLiteral("Start shift · ") + symbol() + QStringLiteral("20.00"));
    // A second tap on the same driver before the first dialog is confirmed. The count of one POST
    // below shows that it opened no second start.
    pressOnCard(QStringLiteral("50"), QStringLiteral("driverStartShift"));
    start->confirmButton()->press();
    ASSERT_TRUE(
        waitUntil([&] { return server.requestsTo("GET", kDrvDrivers).size() > driverLoads; }, 5s));
    const auto posts = server.requestsTo("POST", kDrvShifts);
    ASSERT_EQ(posts.size(), 1) << "a second tap while the dialog was open started nothing";
    EXPECT_EQ(parsed(posts[0].body),
        Json::parse(
            R"({"driver_shift":{"user_id":50,"start_time":"2026-01-05T18:00:00.000Z","float":20.0}})"));

    // Cancelling sends nothing.
    ASSERT_TRUE(waitUntil([&] {
        return app->findChild<StartShiftDialog *>() == nullptr
            && !hubState().isDriverBusy(QStringLiteral("50"));
    }));
    pressOnCard(QStringLiteral("50"), QStringLiteral("driverStartShift"));
    ASSERT_NE(dialog<StartShiftDialog>(), nullptr);
    dialog<StartShiftDialog>()->cancelButton()->press();
    ASSERT_TRUE(waitUntil([&] { return app->findChild<StartShiftDialog *>() == nullptr; }));

    // End: the dialog opens at the float; a digit taken back and typed again hands in 20.00.
    server.on(
        "PUT", kDrvShifts + QStringLiteral("/900"), FakeResponse::json(shiftDocument(joShift())));
    // The shift ended here is driver 51's, id 900, which is why the PUT is registered and counted
    // under that id.
    pressOnCard(QStringLiteral("51"), QStringLiteral("driverEndShift"));
    auto *end = dialog<driver_list_end_shift_dialog::EndShiftDialog>();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->amount(), 2000);
    // The second extra row holds the difference between the amount entered and the float. At
    // opening both are 20.00, so it reads 0.00 without a sign.
    EXPECT_EQ(end->model().extraRows.at(1).value, symbol() + QStringLiteral("0.00"));
    // Backspace turns 2000 into 200, and typing 0 makes it 2000 again. The amount is edited but
    // ends at the same value, so the body must carry 20.0.
    end->keypad()->keyNamed(QStringLiteral("Backspace"))->press();
    type(end->keypad(), QStringLiteral("0"));
    end->confirmButton()->press();
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("PUT", kDrvShifts + QStringLiteral("/900")).isEmpty(); },
        5s));
    EXPECT_EQ(parsed(server.requestsTo("PUT", kDrvShifts + QStringLiteral("/900"))[0].body),
        Json::parse(R"({"driver_shift":{"end_time":"2026-01-05T18:00:00.000Z","float":20.0}})"));
    // Still the single POST from the confirmed start, which shows that the cancelled dialog sent
    // nothing.
    EXPECT_EQ(server.requestsTo("POST", kDrvShifts).size(), 1);
}

// Takes pictures of the drivers view and the end-shift dialog at a narrower and a wider window,
// and checks on the way that cancelling leaves the shift alone.
TEST_F(DriversInRoot, ShiftDialogsAtBothWidths)
{
    for (const int width : { 1100, 1280 }) {
        // The app is opened on the first pass and then kept, so the second width shows a resize of
        // a running hub and not a fresh start.
        if (!app) {
            openDrivers();
        }
        app->resize(width, 800);
        ASSERT_TRUE(waitUntil([&] { return hub()->driversView()->width() > 0; }));
        // The load is a coroutine; connecting it with an empty callback starts it without blocking
        // the test. Its end is seen through the loading flag, so the picture is taken of loaded
        // cards.
        QCoro::connect(hubState().loadDrivers(), hub(), [] {});
        ASSERT_TRUE(waitUntil([&] { return !hubState().driversLoad().loading; }));
        screenshot(QStringLiteral("drivers_view_%1").arg(width));
        pressOnCard(QStringLiteral("51"), QStringLiteral("driverEndShift"));
        auto *end = dialog<driver_list_end_shift_dialog::EndShiftDialog>();
        ASSERT_NE(end, nullptr);
        // The dialog opens at 2000, so one more digit makes 20005. That is 200.05, and 200.05 -
        // 20.00 gives the +180.05 expected in the difference row.
        type(end->keypad(), QStringLiteral("5"));
        EXPECT_EQ(end->model().extraRows.at(1).value,
            QStringLiteral("+") + symbol() + QStringLiteral("180.05"));
        screenshot(QStringLiteral("drivers_end_shift_%1").arg(width));
        end->cancelButton()->press();
        ASSERT_TRUE(waitUntil([&] {
            return app->findChild<driver_list_end_shift_dialog::EndShiftDialog *>() == nullptr;
        }));
    }
    EXPECT_TRUE(server.requestsTo("PUT", kDrvShifts + QStringLiteral("/900")).isEmpty());
}

TEST_F(DriversInRoot, CashCollectionRecordsTheDueAmountOfTheTickedOrders)
{
    openDrivers();
    server.on("POST", kDrvBulk, FakeResponse::json(R"({"data": []})"));
    // The shift's read held: the dialog as staff see it while it loads.
    const auto shiftRead = std::make_shared<CompletionSignal>();
    // A queued answer is used for one request, ahead of the standing one from SetUp. It is held
    // back until shiftRead finishes, which keeps the dialog in its loading state for as long as
    // the checks need.
    server.enqueue("GET", kDrvShifts + QStringLiteral("/900"),
        FakeResponse::json(shiftDocument(joShift())).until(shiftRead));
    pressOnCard(QStringLiteral("51"), QStringLiteral("driverCollect"));
    auto *collect = dialog<CollectShiftDialog>();
    ASSERT_NE(collect, nullptr);
    // Reads the inputs again on each call. The view gets a new model after each change, so a copy
    // taken once would go stale.
    const auto model = [&] { return collect->view()->inputs().model; };
    // Waits until the request has reached the server, so that loading below means a read in
    // progress and not one yet to begin.
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("GET", kDrvShifts + QStringLiteral("/900")).isEmpty(); }));
    EXPECT_TRUE(model().loading);
    EXPECT_EQ(collect->view()->width(), qRound(PosCollectCashView::kMaxWidth))
        << "sized for the window it shows in, not for none";
    EXPECT_FALSE(
        collect->view()->findChild<PosButton *>(QStringLiteral("collectConfirm"))->isEnabled());
    for (const int width : { 1100, 1280 }) {
        app->resize(width, 800);
        screenshot(QStringLiteral("drivers_collect_loading_%1").arg(width));
    }
    // Releases the held answer; from here the dialog can fill in.
    shiftRead->finish();
    ASSERT_TRUE(waitUntil([&] { return !collect->view()->inputs().model.loading; }, 5s));
    // Nothing is ticked in advance, so there is no amount to confirm yet. Order 103 appears in the
    // hint by its number, 1236, since it is still on the way.
    EXPECT_EQ(model().toCollectLabel, QStringLiteral("To collect (0 orders)"));
    EXPECT_FALSE(model().canConfirm);
    EXPECT_EQ(model().hint,
        QStringLiteral("Tap an order to include it · #1236 is still out for delivery"));
    // Rows are named by order id, 101 and 102, while the texts show the numbers 1234 and 1235.
    press(collect, QStringLiteral("collectRow_101"));
    press(collect, QStringLiteral("collectRow_102"));
    ASSERT_TRUE(waitUntil(
        [&] { return model().toCollectLabel == QStringLiteral("To collect (2 orders)"); }));
    EXPECT_EQ(model().dueText, symbol() + QStringLiteral("17.34"));
    EXPECT_EQ(model().confirmLabel,
        QStringLiteral("Record ") + symbol() + QStringLiteral("17.34 collected"));

    // 15.00 against 17.34 due. The dialog states the gap of 2.34 and refuses to confirm, so part
    // of the due sum cannot be recorded.
    type(collect->view()->findChild<PosKeypad *>(QStringLiteral("collectKeypad")),
        QStringLiteral("1500"));
    ASSERT_TRUE(waitUntil([&] { return model().shortText.has_value(); }));
    EXPECT_EQ(*model().shortText, symbol() + QStringLiteral("2.34 short"));
    EXPECT_FALSE(model().canConfirm);
    for (const QString &size : { QStringLiteral("1100"), QStringLiteral("1280") }) {
        app->resize(size.toInt(), 800);
        screenshot(QStringLiteral("drivers_collect_short_") + size);
    }

    // Takes back the four digits of 1500 one at a time. The keypad is looked up anew for each
    // press and events run in between, so each step acts on the view as it stands after the last
    // one.
    for (int i = 0; i < 4; ++i) {
        collect->view()
            ->findChild<PosKeypad *>(QStringLiteral("collectKeypad"))
            ->keyNamed(QStringLiteral("Backspace"))
            ->press();
        testing_support::spin();
    }
    type(collect->view()->findChild<PosKeypad *>(QStringLiteral("collectKeypad")),
        QStringLiteral("2000"));
    // 20.00 - 17.34 = 2.66. Handing in more than is due is allowed: the surplus shows as change,
    // the shortfall text goes, and confirming opens up.
    ASSERT_TRUE(waitUntil([&] { return model().changeText == symbol() + QStringLiteral("2.66"); }));
    EXPECT_FALSE(model().shortText);
    EXPECT_TRUE(model().canConfirm);
    // The reload of the drivers after the payment serves as the sign that the whole exchange is
    // over, so the count is taken just before confirming.
    const int driverLoads = server.requestsTo("GET", kDrvDrivers).size();
    press(collect, QStringLiteral("collectConfirm"));
    ASSERT_TRUE(
        waitUntil([&] { return server.requestsTo("GET", kDrvDrivers).size() > driverLoads; }, 5s));
    const auto payments = server.requestsTo("POST", kDrvBulk);
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(parsed(payments[0].body),
        Json::parse(
            R"({"orders_payment":{"order_ids":[101,102],"payment_type":"cash","amount":17.34}})"))
        << "the due amount is recorded, not the cash handed in";
    EXPECT_TRUE(waitUntil([&] {
        return toastShows(
            QStringLiteral("Recorded ") + symbol() + QStringLiteral("17.34 from Jo Brown"));
    }));
}

// One row of the table: how the server answers the payment, and whether that answer leaves it open
// if the money was recorded.
struct CollectFault
{
    const char *name;
    FakeResponse answer;
    // True when the payment may have been recorded despite the failure. The test then expects the
    // warning and a reload; when false, it expects an ordinary error and no reload.
    bool unknown;
};
// GoogleTest calls this to print a parameter. The short name keeps failure messages readable, in
// place of a dump of the object's bytes.
void PrintTo(const CollectFault &c, std::ostream *os)
{
    *os << c.name;
}

class CollectFaults : public DriversInRoot, public testing::WithParamInterface<CollectFault>
{
};

// Runs the same collection for each row of the table and splits only at the outcome. A lost answer
// must not be reported as a failure, because staff might then take the same cash twice; a clear
// refusal must not raise that doubt.
TEST_P(CollectFaults, ARefusalIsShownAndALostAnswerIsNeitherFailedNorSentAgain)
{
    openDrivers();
    server.on("POST", kDrvBulk, GetParam().answer);
    pressOnCard(QStringLiteral("51"), QStringLiteral("driverCollect"));
    auto *collect = dialog<CollectShiftDialog>();
    ASSERT_NE(collect, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !collect->view()->inputs().model.loading; }, 5s));
    press(collect, QStringLiteral("collectRow_101"));
    // With an order ticked and no cash entered, confirming is still closed. Waiting for this state
    // also makes sure the tick has been taken in before digits are typed.
    ASSERT_TRUE(waitUntil([&] {
        return collect->view()->inputs().model.canConfirm == false
            && collect->view()->inputs().model.toCollectLabel.contains(QStringLiteral("(1 order)"));
    }));
    // These digits are the amount 12.34, the exact total of order 101. That they match its number,
    // 1234, is a coincidence of the test data.
    type(collect->view()->findChild<PosKeypad *>(QStringLiteral("collectKeypad")),
        QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([&] { return collect->view()->inputs().model.canConfirm; }));
    const int driverLoads = server.requestsTo("GET", kDrvDrivers).size();
    press(collect, QStringLiteral("collectConfirm"));
    // Names the driver, the amount and the order number, so staff can look up the right order
    // before they try again.
    const QString unknownText = QStringLiteral("Cash collection status unknown for Jo Brown — ")
        + symbol()
        + QStringLiteral("12.34 for #1234 may have been recorded. Check Jo Brown's unpaid "
                         "orders before recording again.");
    if (GetParam().unknown) {
        ASSERT_TRUE(waitUntil([&] { return toastShows(unknownText); }, 10s));
        EXPECT_TRUE(waitUntil(
            [&] { return server.requestsTo("GET", kDrvDrivers).size() > driverLoads; }, 5s))
            << "the drivers load again to show what the server holds";
    } else {
        ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }, 10s));
        EXPECT_FALSE(toastShows(unknownText));
        // An absence can be checked only once nothing is under way, so the network has to go quiet
        // before the driver loads are counted.
        ASSERT_TRUE(waitForQuietNetwork());
        EXPECT_EQ(server.requestsTo("GET", kDrvDrivers).size(), driverLoads)
            << "the view is unchanged";
    }
    // Holds for each row of the table: whatever the answer, the payment is sent once and not
    // repeated by the app.
    EXPECT_EQ(server.requestsTo("POST", kDrvBulk).size(), 1);
}

// The 422 is a definite no from the server. A reset connection and a 502 say nothing certain about
// what happened behind them, so both rows are marked unknown. The reset is built by a lambda
// called on the spot, because the action has to be set on a ready object.
INSTANTIATE_TEST_SUITE_P(Table, CollectFaults,
    testing::Values(CollectFault { "refused",
                        FakeResponse::json(R"({"error":"Order already paid"})", 422), false },
        CollectFault { "reset",
            [] {
                FakeResponse r;
                r.action = FakeResponse::Action::Reset;
                return r;
            }(),
            true },
        // A gateway failure may come after the server recorded it.
        CollectFault { "badGateway", FakeResponse::json(R"({"error":"Bad gateway"})", 502), true }),
    testing_support::rowName);

// Takes three failures in turn: the drivers' list, the start of a shift and the read of a shift.
// The answers are swapped while the hub is running, so the test also shows that the view recovers
// from the first error once the list loads.
TEST_F(DriversInRoot, BadAnswersLeaveClearErrorsAndLoseNothing)
{
    // The drivers' list fails: its text in the view.
    server.on("GET", kDrvDrivers, FakeResponse::json(R"({"error":"boom"})", 500));
    openHub();
    press(hub(), QStringLiteral("trackDrivers"));
    ASSERT_TRUE(waitUntil([&] { return driversModel().error.has_value(); }, 5s));
    EXPECT_TRUE(
        hub()->driversView()->findChild<QLabel *>(QStringLiteral("driversMessage"))->isVisible());

    // A start refused: shown, no refresh, figures unchanged. (A server failure is not a refusal:
    // the shift may have started, so that outcome is unknown.)
    server.on("GET", kDrvDrivers, FakeResponse::json(driversDocument(threeDrivers())));
    // Asks for the list again now that a good answer is registered. The hub stays open, so the
    // three cards have to replace the error in the same view.
    QCoro::connect(hubState().loadDrivers(), hub(), [] {});
    ASSERT_TRUE(waitUntil([&] { return driversModel().cards.size() == 3; }, 5s));
    server.on("POST", kDrvShifts, FakeResponse::json(R"({"error":"down"})", 422));
    const int loads = server.requestsTo("GET", kDrvDrivers).size();
    pressOnCard(QStringLiteral("50"), QStringLiteral("driverStartShift"));
    auto *start = dialog<StartShiftDialog>();
    ASSERT_NE(start, nullptr);
    // Confirmed without typing, so the shift is sent with a float of 0.00. The request must go out
    // for the server to refuse it.
    start->confirmButton()->press();
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }, 5s));
    EXPECT_EQ(server.requestsTo("GET", kDrvDrivers).size(), loads);
    EXPECT_FALSE(hubState().isDriverBusy(QStringLiteral("50"))) << "the driver can be tried again";

    // A shift that does not read: the error in the collect dialog, and no way to confirm.
    server.on(
        "GET", kDrvShifts + QStringLiteral("/900"), FakeResponse::json(R"({"data":{"id":"900"}})"));
    // The answer has an id but no attributes, so it is valid JSON that cannot be read as a shift.
    // The dialog still opens and shows the error in place of the orders.
    pressOnCard(QStringLiteral("51"), QStringLiteral("driverCollect"));
    auto *collect = dialog<CollectShiftDialog>();
    ASSERT_NE(collect, nullptr);
    ASSERT_TRUE(waitUntil([&] { return collect->view()->inputs().model.error.has_value(); }, 5s));
    EXPECT_FALSE(collect->view()->inputs().model.canConfirm);
    screenshot(QStringLiteral("drivers_collect_failed"));
    press(collect, QStringLiteral("collectCancel"));
    ASSERT_TRUE(waitUntil([&] { return app->findChild<CollectShiftDialog *>() == nullptr; }));
    EXPECT_TRUE(server.requestsTo("POST", kDrvBulk).isEmpty());
}

// Jo's shift still has three unpaid orders, but the card takes its cash due from the driver's own
// total. "abc" cannot be read as a number, so the card shows 0.00 and the collect button is off.
TEST_F(DriversInRoot, AnUnpaidTotalThatIsNotANumberCannotBeCollected)
{
    DocDriver odd { "51", std::string("Jo Brown"), joShift(), 0, 0, 0, "abc" };
    server.on("GET", kDrvDrivers, FakeResponse::json(driversDocument({ odd })));
    openHub();
    press(hub(), QStringLiteral("trackDrivers"));
    ASSERT_TRUE(waitUntil([&] { return driversModel().cards.size() == 1; }, 5s));
    EXPECT_EQ(driversModel().cards[0].cashDue, symbol() + QStringLiteral("0.00"));
    // One driver is served, so the first button of this name is the right one and no card needs to
    // be looked up.
    auto *collect = hub()->driversView()->findChild<PosButton *>(QStringLiteral("driverCollect"));
    ASSERT_NE(collect, nullptr);
    EXPECT_FALSE(collect->isEnabled());
}

// --- Groups and assignment
// ------------------------------------------------------------------------

class GroupsInRoot : public DriversInRoot
{
protected:
    void SetUp() override
    {
        DriversInRoot::SetUp();
        HubOrder grouped1 = pickable("1", 811);
        HubOrder grouped2 = pickable("2", 812);
        server.on("GET", kDrvOrders, kDrvFirstPending,
            FakeResponse::json(hubPage({ grouped1, grouped2, pickable("3", 813) })));
        server.on("GET", kDrvGroups,
            FakeResponse::json(groupsDocument({ { "31", std::vector<qint64> { 1, 7 }, "#ff8800" },
                { "32", std::nullopt, "#3366cc" } })));
        server.on("GET", kDrvGroups + QStringLiteral("/31"),
            FakeResponse::json(groupDocument({ "31", std::vector<qint64> { 1, 7 }, "#ff8800" })));
        server.on("POST", kDrvGroups,
            FakeResponse::json(groupDocument({ "40", std::vector<qint64> {}, "#ff8800" })));
        // The replies to changes carry empty order lists, so expected ids in the tests come from
        // the request bodies and not from these answers.
        server.on("PUT", kDrvGroups + QStringLiteral("/31"),
            FakeResponse::json(groupDocument({ "31", std::vector<qint64> {}, "#ff8800" })));
    }

    // Selects from the orders the hub has loaded, in list order. An id that is not loaded is
    // passed over without an error, so tests wait for the expected number of orders first.
    void pickOrders(const QStringList &ids)
    {
        for (const Order &o : hubState().orders()) {
            if (ids.contains(o.id)) {
                hubState().addToSelection(o.id, o);
            }
        }
    }
    // Opens the dialog through the bulk action, so a selection has to be in place. It returns once
    // the groups and drivers have been read or have failed, since both outcomes end loading.
    AssignDriverDialog *openAssign()
    {
        press(hub(), QStringLiteral("trackBulkAction"));
        AssignDriverDialog *d = dialog<AssignDriverDialog>();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(waitUntil([&] { return !d->view()->inputs().model.loading; }, 5s));
        return d;
    }
    // Called after each closing press. Without it, the next openAssign() could get the old dialog
    // back.
    void closed()
    {
        ASSERT_TRUE(waitUntil([&] { return app->findChild<AssignDriverDialog *>() == nullptr; }));
    }
};

// Groups orders 1 and 3 first, then adds order 1 to a group that already holds it. The first sends
// a POST with the picked ids, the second a PUT with the group's ids unchanged.
TEST_F(GroupsInRoot, GroupingTheSelectionCreatesExtendsAndShrinksGroups)
{
    openHub();
    ASSERT_TRUE(waitUntil([&] { return hubState().orders().size() == 3; }, 5s));
    pickOrders({ QStringLiteral("1"), QStringLiteral("3") });
    AssignDriverDialog *d = openAssign();
    // A snapshot of the inputs; later changes in the dialog do not show up in it. Below, where the
    // state is expected to change, the inputs are read again on each poll.
    const PosAssignDriverViewInputs in = d->view()->inputs();
    // The picked orders are in the kitchen, so drivers are listed but locked. The main button
    // therefore offers to group without one.
    ASSERT_TRUE(in.lockedReason.has_value());
    EXPECT_EQ(*in.lockedReason,
        QStringLiteral("Drivers can be assigned once every order is ready to "
                       "dispatch. You can group them now."));
    EXPECT_TRUE(in.model.drivers.size() == 3 && in.model.groups.size() == 2);
    EXPECT_EQ(PosAssignDriverView::primaryLabel(in), QStringLiteral("Group without driver"));
    EXPECT_FALSE(in.onRemoveFromGroup) << "the picked orders are in no common group";
    for (const int width : { 1100, 1280 }) {
        app->resize(width, 800);
        screenshot(QStringLiteral("drivers_assign_locked_%1").arg(width));
    }
    press(d, QStringLiteral("assignPrimary"));
    closed();
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("POST", kDrvGroups).size() == 1; }, 5s));
    EXPECT_EQ(parsed(server.requestsTo("POST", kDrvGroups)[0].body),
        Json::parse(R"({"delivery_group":{"order_ids":[1,3]}})"));

    // Adding orders the group already holds sends its ids unchanged.
    ASSERT_TRUE(waitUntil([&] { return !hubState().isLoading(); }, 5s));
    hubState().clearSelection();
    pickOrders({ QStringLiteral("1") });
    d = openAssign();
    // The chip's label is a position, not an id: "Group 1" is the first group served, id 31, as
    // the PUT below confirms. The cast is unchecked, so a widget named assignGroupChip has to be a
    // PosPressable.
    for (QWidget *chip : d->findChildren<QWidget *>(QStringLiteral("assignGroupChip"))) {
        if (chip->accessibleName().startsWith(QStringLiteral("Group 1"))) {
            static_cast<PosPressable *>(chip)->press();
        }
    }
    ASSERT_TRUE(waitUntil([&] {
        return PosAssignDriverView::primaryLabel(d->view()->inputs())
            == QStringLiteral("Add to group");
    }));
    press(d, QStringLiteral("assignPrimary"));
    closed();
    ASSERT_TRUE(waitUntil(
        [&] { return server.requestsTo("PUT", kDrvGroups + QStringLiteral("/31")).size() == 1; },
        5s));
    // Group 31 holds 1 and 7, and order 1 is added again. The result is [1,7] and not [1,7,1], so
    // an id is not repeated.
    EXPECT_EQ(parsed(server.requestsTo("PUT", kDrvGroups + QStringLiteral("/31"))[0].body),
        Json::parse(R"({"delivery_group":{"order_ids":[1,7]}})"));
    EXPECT_TRUE(server.requestsTo("POST", kDrvGroups).size() == 1);
}

// Removing sends the remaining ids of the group as a full list. With 1 and 7 in group 31 and order
// 1 picked, the body must hold just 7.
TEST_F(GroupsInRoot, RemovingPickedOrdersFromTheirCommonGroupSendsTheRest)
{
    HubOrder a = pickable("1", 811);
    a.groupColor = "#ff8800";
    HubOrder b = pickable("7", 817);
    b.groupColor = "#ff8800";
    Json included = Json::array();
    Json pa = hub_documents::hubOrderResource(a, included);
    Json pb = hub_documents::hubOrderResource(b, included);
    // The group's id is written straight into the attributes, as the helper's order is given only
    // a colour here. This id ties both orders to group 31, and it is what lets the dialog offer
    // removal.
    pa["attributes"]["delivery_group_id"] = 31;
    pb["attributes"]["delivery_group_id"] = 31;
    server.on("GET", kDrvOrders, kDrvFirstPending,
        FakeResponse::json(
            dumpJson(Json { { "data", Json::array({ pa, pb }) }, { "included", included } })));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return hubState().orders().size() == 2; }, 5s));
    pickOrders({ QStringLiteral("1") });
    AssignDriverDialog *d = openAssign();
    // Present here because the picked order belongs to a group. In the grouping test the same
    // callback is empty.
    ASSERT_TRUE(d->view()->inputs().onRemoveFromGroup);
    press(d, QStringLiteral("assignRemoveFromGroup"));
    closed();
    ASSERT_TRUE(waitUntil(
        [&] { return server.requestsTo("PUT", kDrvGroups + QStringLiteral("/31")).size() == 1; },
        5s));
    EXPECT_EQ(parsed(server.requestsTo("PUT", kDrvGroups + QStringLiteral("/31"))[0].body),
        Json::parse(R"({"delivery_group":{"order_ids":[7]}})"));
}

// Covers the path from an order's own next step instead of the bulk action. One press leads to two
// requests: the order gets its new status and driver, then the group gets the driver and the
// order's id.
TEST_F(GroupsInRoot, AReadyOrderGivenToADriverAdvancesWithTheDriverThenJoinsTheGroup)
{
    HubOrder ready = pickable("5", 815, "readytodispatch");
    ready.nextStatus = "assigned";
    server.on("GET", kDrvOrders, kDrvFirstPending, FakeResponse::json(hubPage({ ready })));
    server.on("GET", kDrvOrders + QStringLiteral("/5"),
        FakeResponse::json(hub_documents::hubOrderDocument(ready)));
    server.on("PUT", kDrvOrders + QStringLiteral("/5"),
        FakeResponse::json(hub_documents::hubOrderDocument(ready)));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return hubState().orders().size() == 1; }, 5s));
    // A copy, so a reload of the list while the action runs cannot change the order under the
    // test.
    const Order order = hubState().orders().first();
    // The action waits for the dialog's answer, so it is started as a coroutine and the test goes
    // on to play the user.
    QCoro::connect(hubState().primaryAction(order), hub(), [] {});
    AssignDriverDialog *d = dialog<AssignDriverDialog>();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !d->view()->inputs().model.loading; }, 5s));
    // Grouping alone would leave this order where it is, so the choice is not offered when the
    // dialog was opened to move the order on.
    EXPECT_FALSE(d->view()->inputs().onGroupOnly);
    EXPECT_EQ(
        PosAssignDriverView::primaryLabel(d->view()->inputs()), QStringLiteral("Assign driver"));
    press(d, QStringLiteral("assignDriverRow_50"));
    // Lets the press take full effect before checking that nothing was picked; checked at once,
    // the test could pass too early.
    settleApp();
    EXPECT_FALSE(d->view()->inputs().model.selectedDriver())
        << "a driver not on shift cannot be picked";
    press(d, QStringLiteral("assignDriverRow_51"));
    ASSERT_TRUE(waitUntil([&] {
        return PosAssignDriverView::primaryLabel(d->view()->inputs())
            == QStringLiteral("Assign to Jo Brown");
    }));
    for (QWidget *chip : d->findChildren<QWidget *>(QStringLiteral("assignGroupChip"))) {
        if (chip->accessibleName().startsWith(QStringLiteral("Group 1"))) {
            static_cast<PosPressable *>(chip)->press();
        }
    }
    // The chip's press has to reach the model before the main button is used, or the order would
    // go to the driver without joining the group.
    ASSERT_TRUE(waitUntil([&] { return !d->view()->inputs().model.noGroupChosen; }));
    for (const int width : { 1100, 1280 }) {
        app->resize(width, 800);
        screenshot(QStringLiteral("drivers_assign_%1").arg(width));
    }
    press(d, QStringLiteral("assignPrimary"));
    closed();
    // Waits on the group's PUT because it comes last. Once it is there, the order's PUT has been
    // sent as well and can be checked without a wait of its own.
    ASSERT_TRUE(waitUntil(
        [&] { return server.requestsTo("PUT", kDrvGroups + QStringLiteral("/31")).size() == 1; },
        5s));
    const auto updates = server.requestsTo("PUT", kDrvOrders + QStringLiteral("/5"));
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(parsed(updates[0].body),
        Json::parse(R"({"order":{"order_status":"assigned","driver_id":51}})"));
    // Order 5 is appended to the ids the group already had, [1,7], giving [1,7,5]. Driver 51 is
    // set on the group in the same body.
    EXPECT_EQ(parsed(server.requestsTo("PUT", kDrvGroups + QStringLiteral("/31"))[0].body),
        Json::parse(R"({"delivery_group":{"driver_id":51,"order_ids":[1,7,5]}})"));
}

// The drivers' answer is good here and only the groups fail, yet the dialog lists no drivers
// either. One failed read is enough to leave nothing to assign.
TEST_F(GroupsInRoot, AGroupListThatFailsLeavesOnlyCancel)
{
    server.on("GET", kDrvGroups, FakeResponse::json(R"({"error":"not found"})", 404));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return hubState().orders().size() == 3; }, 5s));
    pickOrders({ QStringLiteral("1") });
    AssignDriverDialog *d = openAssign();
    const PosAssignDriverViewInputs in = d->view()->inputs();
    ASSERT_TRUE(in.model.error.has_value());
    EXPECT_TRUE(in.model.drivers.isEmpty());
    press(d, QStringLiteral("assignCancel"));
    closed();
    EXPECT_TRUE(server.requestsTo("POST", kDrvGroups).isEmpty());
}

// --- Confirmations
// --------------------------------------------------------------------------------

TEST_F(DriversInRoot, CompleteAllAndFailAskThroughTheirDialogs)
{
    // Two paid orders and one unpaid, each with the same next status. The dialog must name the
    // paid ones by number and just count the unpaid one, which stays where it is.
    HubOrder paid1 = pickable("1", 811);
    paid1.nextStatus = "readytodispatch";
    HubOrder paid2 = pickable("2", 812);
    paid2.nextStatus = "readytodispatch";
    HubOrder unpaid = unpaidDelivery("3", 813, 5.0, "inkitchen");
    unpaid.nextStatus = "readytodispatch";
    server.on(
        "GET", kDrvOrders, kDrvFirstPending, FakeResponse::json(hubPage({ paid1, paid2, unpaid })));
    openHub();
    ASSERT_TRUE(waitUntil([&] { return hubState().orders().size() == 3; }, 5s));
    // Started without waiting for its end, since it goes on only after the dialog has been
    // answered below.
    QCoro::connect(hubState().completeAllOrders(), hub(), [] {});
    auto *complete = dialog<PosCompleteAllDialog>();
    ASSERT_NE(complete, nullptr);
    auto *body = complete->findChild<QLabel *>(QStringLiteral("confirmBody"));
    EXPECT_EQ(body->text(),
        QStringLiteral("#811 and #812 will be marked complete. 1 unpaid order stays in Pending."));
    for (const int width : { 1100, 1280 }) {
        app->resize(width, 800);
        screenshot(QStringLiteral("drivers_complete_all_%1").arg(width));
    }
    press(complete, QStringLiteral("confirmKeep"));
    ASSERT_TRUE(waitUntil([&] { return app->findChild<PosCompleteAllDialog *>() == nullptr; }));
    // Gives a wrongly sent update time to arrive before the check that there is none.
    ASSERT_TRUE(waitForQuietNetwork());
    EXPECT_TRUE(server.requestsTo("PUT", kDrvOrders + QStringLiteral("/1")).isEmpty());

    // The fail confirmation the hub's failing opens, over the hub: keeping answers no.
    PosOrderHubDialogs dialogs(hub(), services().get<AppConfig>(), nullptr, nullptr);
    // Three states: empty until the dialog is answered, then true or false. That separates "no"
    // from "not answered yet". The callback shares ownership, so the value stays valid for as long
    // as the callback does.
    auto answer = std::make_shared<std::optional<bool>>();
    QCoro::connect(dialogs.confirmFail(QStringLiteral("#811")), hub(),
        [answer](bool fail) { *answer = fail; });
    auto *fail = dialog<PosFailOrderDialog>();
    ASSERT_NE(fail, nullptr);
    screenshot(QStringLiteral("drivers_fail_order"));
    press(fail, QStringLiteral("confirmKeep"));
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    // The first star reaches through the shared pointer, the second through the optional, which
    // the wait above has shown to be filled.
    EXPECT_FALSE(**answer);
}

// Failing an order from its panel, as a staff member signed in: a manager's PIN is asked; a
// wrong one is refused with its message and fails nothing, the right one opens the confirmation,
// and failing takes the order off the list.
TEST_F(DriversInRoot, FailingAnOrderFromItsPanelTakesAManagersPin)
{
    const HubOrder doomed = pickable("1", 811);
    const HubOrder kept = pickable("2", 812);
    server.on("GET", kDrvOrders, kDrvFirstPending, FakeResponse::json(hubPage({ doomed, kept })));
    server.on("GET", kDrvOrders + QStringLiteral("/1"),
        FakeResponse::json(hub_documents::hubOrderDocument(doomed)));
    HubOrder failed = doomed;
    failed.status = "failed";
    server.on("PUT", kDrvOrders + QStringLiteral("/1"),
        FakeResponse::json(hub_documents::hubOrderDocument(failed)));
    const QString pinCheck = QStringLiteral("/api/v3/users/sign_in_with_pin");
    // Reads the list as displayed, from the view's own model, so it shows when an order has left
    // the screen and not just the state behind it.
    const auto rows = [&] { return hub()->orderList()->view()->model().rows.size(); };
    openHub();
    ASSERT_TRUE(waitUntil([&] { return rows() == 2; }, 5s));
    auto *row = hub()->findChild<PosTrackRowView *>(PosTrackListView::rowKey(QStringLiteral("1")));
    ASSERT_NE(row, nullptr);
    // Opens the order's panel, which holds the fail button. The button can be pressed only once
    // the panel is visible.
    row->posAccessiblePress();
    ASSERT_TRUE(waitUntil([&] { return hub()->detailPanel()->isVisible(); }, 5s));

    server.on("POST", pinCheck, FakeResponse::json(R"({"error": "Invalid PIN"})", 401));
    press(hub(), QStringLiteral("orderPanelFail"));
    auto *pin = dialog<ManagerPinDialog>();
    ASSERT_NE(pin, nullptr);
    // Works on the dialog found above, so it may be used only while that dialog is open. It serves
    // both tries.
    const auto typePin = [&](const QString &digits) {
        for (const QChar digit : digits) {
            pin->keypad()->keyNamed(QString(digit))->press();
        }
    };
    // No confirm key is pressed after the digits, so the fourth one has to send the PIN by itself.
    typePin(QStringLiteral("9999"));
    ASSERT_TRUE(waitUntil([&] { return pin->statusText() == QStringLiteral("Invalid PIN"); }, 5s))
        << pin->statusText().toStdString();
    // The message alone does not prove that nothing follows, so the network must be quiet before
    // checking that no confirmation opened and no order was changed.
    ASSERT_TRUE(waitForQuietNetwork());
    screenshot(QStringLiteral("drivers_fail_order_wrong_pin"));
    EXPECT_EQ(app->findChild<PosFailOrderDialog *>(), nullptr);
    EXPECT_TRUE(server.requestsTo("PUT", kDrvOrders + QStringLiteral("/1")).isEmpty());

    server.on("POST", pinCheck, FakeResponse::json(R"({"data": {"id": "4", "type": "user",
            "attributes": {"name": "Mo", "is_manager": true}, "relationships": {}}})"));
    // Typed into the same dialog, which stayed open after the refusal. The body checked below
    // holds 4826 alone, so the four wrong digits were cleared first.
    typePin(QStringLiteral("4826"));
    auto *confirm = dialog<PosFailOrderDialog>();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(app->findChild<ManagerPinDialog *>(), nullptr);
    QStringList texts;
    // The question may be in any of the dialog's labels, so the texts are gathered and searched,
    // and printed together if it is not found.
    for (const QLabel *label : confirm->findChildren<QLabel *>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Fail order #811?")))
        << texts.join('|').toStdString();
    EXPECT_EQ(server.requestsTo("POST", pinCheck).last().body, QByteArray(R"({"pin":"4826"})"));

    // The shorter list is registered before confirming, because the hub may load its orders again
    // as soon as the update is answered.
    server.on("GET", kDrvOrders, kDrvFirstPending, FakeResponse::json(hubPage({ kept })));
    press(confirm, QStringLiteral("confirmGo"));
    ASSERT_TRUE(waitUntil(
        [&] { return !server.requestsTo("PUT", kDrvOrders + QStringLiteral("/1")).isEmpty(); },
        5s));
    const auto puts = server.requestsTo("PUT", kDrvOrders + QStringLiteral("/1"));
    ASSERT_EQ(puts.size(), 1);
    // Checks the status alone, so other fields in the body do not affect this test.
    EXPECT_EQ(parsed(puts[0].body)["order"]["order_status"], "failed");
    ASSERT_TRUE(waitUntil([&] { return rows() == 1; }, 5s)) << "the failed order leaves the list";
    // The count could also drop to one by losing the wrong order, so the one that is left is
    // checked by its id.
    EXPECT_EQ(hubState().orders().first().id, QStringLiteral("2"));
}

} // namespace
