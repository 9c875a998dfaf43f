// Due orders fired to the kitchen through the real print manager, against fake printers on
// 127.0.0.1.
#include "printing_fixture.h"

#include "main/controller_registry.h"
#include "platform/notification_sound.h"
#include "shared/new_order_controller.h"
#include "utils/completion_signal.h"

#include "log_capture.h"
#include "row_name.h"

#include <gtest/gtest.h>

namespace kitchen_firing_test {

using namespace order_engine_test;
using namespace std::chrono_literals;

// An order of the scheduled tab as the server writes it, due in the kitchen at `sendTime`.
std::string dueOrder(
    const char *id, const char *status, const char *sendTime, const char *payment = "paid")
{
    return std::string(R"({"id":")") + id
        + R"(","type":"order","attributes":{"order_id":7,"created_at":"2026-01-05T10:00:00Z",)"
        + R"("order_status":")" + status + R"(","payment_status":")" + payment
        + R"(","kitchen_send_time":")" + sendTime + R"("},"relationships":{}})";
}

// The scheduled tab with the due order made by a kiosk, its payment as given.
std::string kioskPage(const char *payment)
{
    const std::string order = dueOrder("k7", "toprepare", "2026-01-05T12:01:00Z", payment);
    return R"({"data":[)" + order.substr(0, order.size() - 3)
        + R"({"order_source":{"data":{"id":"s1","type":"order_source"}}}}],"included":[{"id":"s1","type":"order_source","attributes":{"code":"kiosk","name":"Kiosk"}}]})";
}

class KitchenFiringTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        registerTerminal([](TerminalDetails &t) {
            t.kitchenAutoPrint = true;
            t.autoFireWebOrders = true;
            t.kitchen = true;
            t.dispatchPrinter = true;
        });
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), kKitchenIp));
        awaitTask(config->setDispatchPrinter(kDispatchIp));
        scheduled(dueOrder("k7", "toprepare", "2026-01-05T12:01:00Z"));
        server.on("PUT", kOrdersPath + "/k7",
            FakeResponse::json(
                R"({"data":)" + dueOrder("k7", "inkitchen", "2026-01-05T12:01:00Z") + "}"));
        // No push channel: its first connection would start a reconciliation pass of its own.
        apiKey.clear();
        // As the server does: once set in the kitchen, the order is listed so, or, where the
        // test says, no longer listed in the scheduled tab at all.
        QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived, &server,
            [this](const testing_support::RecordedRequest &request) {
                if (request.method != "PUT") {
                    return;
                }
                if (leavesTabWhenFired) {
                    server.on("GET", kOrdersPath, FakeResponse::json(orderPage({})));
                } else {
                    scheduled(dueOrder("k7", "inkitchen", "2026-01-05T12:01:00Z"));
                }
            });
        server.on("GET", kOrdersPath + "/k7",
            FakeResponse::json(
                R"({"data":)" + dueOrder("k7", "inkitchen", "2026-01-05T12:01:00Z") + "}"));
    }

    // The scheduled tab's page: one order's resource, or a whole page document.
    void scheduled(const std::string &body, bool wholePage = false)
    {
        server.on("GET", kOrdersPath,
            FakeResponse::json(wholePage ? body : R"({"data":[)" + body + "]}"));
    }

    int updates() const { return int(server.requestsTo("PUT", kOrdersPath + "/k7").size()); }

    bool leavesTabWhenFired = false;

    // The next pass prints the owed ticket and slip, a pass after it nothing more, and nothing
    // is owed any more.
    void printsTheOwedDocumentsOnce()
    {
        awaitTask(engine->processKitchenOrders());
        ASSERT_TRUE(firedOnce());
        awaitTask(engine->processKitchenOrders());
        ASSERT_TRUE(engineIdle());
        EXPECT_EQ(kitchen.connectionCount(), 1);
        EXPECT_EQ(dispatch.connectionCount(), 1);
        EXPECT_TRUE(records->owed().isEmpty());
    }

    bool firedOnce()
    {
        return waitUntil([this] {
            return kitchen.closedConnectionCount() == 1 && dispatch.closedConnectionCount() == 1;
        });
    }
};

// Not before its send time; after it, the status change and one ticket and one slip, however
// often the order comes round again.
TEST_F(KitchenFiringTest, ADueOrderIsSetInTheKitchenWithOneTicketAndOneSlip)
{
    closed.setMode(FakePrinter::Mode::Refuse);
    startEngine(printManager());
    awaitTask(engine->processKitchenOrders());
    EXPECT_EQ(updates(), 0) << "not due yet";

    clock.advance(2min);
    ASSERT_TRUE(timers->fire(OrderProcessor::kKitchenPeriod));
    ASSERT_TRUE(firedOnce());
    EXPECT_EQ(updates(), 1);

    // Announced again, passed again, and after a restart with the stored records.
    awaitTask(engine->processKitchenOrders());
    awaitTask(engine->processOrders());
    engine.reset();
    startEngine(printManager());
    ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(kitchen.connectionCount(), 1);
    EXPECT_EQ(dispatch.connectionCount(), 1);
    EXPECT_EQ(updates(), 1);
}

// The engine is let go (the program closing) while the order's status change is on its way:
// the answer that comes back afterwards finds nothing of it, so no ticket is printed by it.
TEST_F(KitchenFiringTest, AnEngineLetGoWhileTheStatusChangeIsOnItsWayPrintsNothing)
{
    const auto answer = std::make_shared<CompletionSignal>();
    server.on("PUT", kOrdersPath + "/k7",
        FakeResponse::json(
            R"({"data":)" + dueOrder("k7", "inkitchen", "2026-01-05T12:01:00Z") + "}")
            .until(answer));
    startEngine(printManager());
    clock.advance(2min);
    ASSERT_TRUE(timers->fire(OrderProcessor::kKitchenPeriod));
    ASSERT_TRUE(waitUntil([this] { return updates() == 1; }));

    engine.reset();
    answer->finish();
    testing_support::spin(300ms);
    EXPECT_EQ(kitchen.connectionCount(), 0);
    EXPECT_EQ(dispatch.connectionCount(), 0);
}

// A kitchen printer that refuses leaves the ticket unrecorded: the next kitchen pass prints it
// once the printer is back, without setting the order in the kitchen again.
TEST_F(KitchenFiringTest, ARefusedTicketIsPrintedByTheNextPass)
{
    closed.setMode(FakePrinter::Mode::Refuse);
    kitchen.setMode(FakePrinter::Mode::Refuse);
    clock.advance(2min);
    startEngine(printManager());
    ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(waitUntil([this] { return dispatch.closedConnectionCount() == 1; }));
    EXPECT_EQ(updates(), 1);
    EXPECT_FALSE(records->has(QStringLiteral("k7"), PrintType::Kitchen, PrintSource::Auto));

    kitchen.setMode(FakePrinter::Mode::Accept);
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(waitUntil([this] { return kitchen.closedConnectionCount() == 1; }));
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(dispatch.connectionCount(), 1);
    EXPECT_EQ(updates(), 1);
}

// An order whose only kitchen station has no printer on this terminal has nothing to print here:
// once its receipt has shown that, it is not fetched again on every pass.
TEST_F(KitchenFiringTest, AnOrderWithNothingToPrintHereIsNotFetchedOnEveryPass)
{
    closed.setMode(FakePrinter::Mode::Refuse);
    receipts->station = QStringLiteral("k9");
    clock.advance(2min);
    startEngine(printManager());
    ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(engineIdle());
    ASSERT_TRUE(waitUntil([this] { return dispatch.closedConnectionCount() == 1; }));
    const int fetches = receipts->fetches;
    EXPECT_GE(fetches, 1);
    for (int pass = 0; pass < 3; ++pass) {
        awaitTask(engine->processKitchenOrders());
    }
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(receipts->fetches, fetches);
    EXPECT_EQ(kitchen.connectionCount(), 0);
    EXPECT_EQ(dispatch.connectionCount(), 1);
    EXPECT_EQ(updates(), 1);
    EXPECT_TRUE(printManager()->owed().isEmpty()) << "nothing is owed for the kitchen here";
}

// The new-order flag in the controller registry and a recording sound, as the running program
// has them, for one test.
struct NewOrderAlarm
{
    NewOrderAlarm() { platform::NotificationSound::install(&sound); }
    ~NewOrderAlarm()
    {
        platform::NotificationSound::install(nullptr);
        ControllerRegistry::global().clear();
    }
    platform::RecordingNotificationSound sound;
    std::shared_ptr<NewOrderController> flag
        = ControllerRegistry::global().put(std::make_shared<NewOrderController>());
};

// A web order whose customer receipt has not been printed raises the new-order flag and plays
// the sound once, and is confirmed; its repeat does neither again.
TEST_F(KitchenFiringTest, ANewWebOrderRaisesTheFlagWithItsSound)
{
    NewOrderAlarm alarm;
    platform::RecordingNotificationSound &sound = alarm.sound;
    const std::shared_ptr<NewOrderController> flag = alarm.flag;
    testing_support::LogCapture console;
    server.on(
        "POST", kOrdersPath + "/w9/confirm", FakeResponse::json(oneOrder({ "w9", "pending" })));
    closed.setMode(FakePrinter::Mode::Refuse);
    apiKey = QStringLiteral("key");
    startEngine(printManager());
    ASSERT_TRUE(channelOpen());
    const QByteArray web = QByteArray::fromStdString(
        R"({"body":{"data":{"id":"w9","type":"order","attributes":{"order_id":9,"created_at":"2026-01-05T10:00:00Z","order_status":"unconfirmed","is_weborder":true},"relationships":{}}}})");
    // The reconciliation on connecting counts its orders too: let it end first, so that what the
    // count gains next is the pushed order's own (a push handled before it made the count 1 only
    // for a moment).
    ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") >= 1; }));
    const int reconciled = metric("totalProcessedOrders");
    server.cable().broadcast(kOrdersChannel, web);
    ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") > reconciled; }));
    ASSERT_TRUE(waitUntil([&] { return confirmCalls("w9") == 1; }));
    server.cable().broadcast(kOrdersChannel, web);
    // The repeat has reached the engine and its handling has ended.
    ASSERT_TRUE(waitUntil([&] {
        return console.linesWith(QStringLiteral("Received incoming order 9 ")).size() == 2;
    }));
    ASSERT_TRUE(engineIdle());

    EXPECT_TRUE(flag->hasNewOrder());
    EXPECT_EQ(sound.played.size(), 1);
    EXPECT_EQ(confirmCalls("w9"), 1);
}

// The alarm is once per order: the same web order pushed again under each new status (its
// customer receipt never printed automatically, as "customer_receipt" is off) neither sounds again
// nor raises the flag that staff lowered.
TEST_F(KitchenFiringTest, AWebOrderSoundsOnceThroughItsStatusPushes)
{
    NewOrderAlarm alarm;
    platform::RecordingNotificationSound &sound = alarm.sound;
    const std::shared_ptr<NewOrderController> flag = alarm.flag;
    server.on(
        "POST", kOrdersPath + "/w9/confirm", FakeResponse::json(oneOrder({ "w9", "pending" })));
    apiKey = QStringLiteral("key");
    startEngine(printManager());
    ASSERT_TRUE(channelOpen());
    const auto web = [](const char *status) {
        return QByteArray::fromStdString(
            std::string(
                R"({"body":{"data":{"id":"w9","type":"order","attributes":{"order_id":9,"created_at":"2026-01-05T10:00:00Z","order_status":")")
            + status + R"(","is_weborder":true},"relationships":{}}}})");
    };
    // The reconciliation on connecting counts its orders too: let it end first.
    ASSERT_TRUE(waitUntil([&] { return metric("totalProcessedOrders") >= 1; }));
    const auto pushAndWait = [&](const char *status) {
        const int before = metric("totalProcessedOrders");
        server.cable().broadcast(kOrdersChannel, web(status));
        return waitUntil([&] { return metric("totalProcessedOrders") > before; });
    };
    ASSERT_TRUE(pushAndWait("unconfirmed"));
    EXPECT_TRUE(flag->hasNewOrder());
    flag->setHasNewOrder(false);
    ASSERT_TRUE(pushAndWait("pending"));
    ASSERT_TRUE(pushAndWait("inkitchen"));

    EXPECT_EQ(sound.played.size(), 1);
    EXPECT_FALSE(flag->hasNewOrder());
    EXPECT_EQ(confirmCalls("w9"), 1);
}

// The server failing the status change ends the firing before any receipt. A refusal changed
// nothing and owes nothing; a server failure may have come after the change, so the documents
// stay owed. Either way the order still listed to be prepared is fired whole by the next pass,
// once.
struct FailedChangeRow
{
    const char *name;
    int status;
    bool owed;
};
inline void PrintTo(const FailedChangeRow &row, std::ostream *out)
{
    *out << row.name;
}

class FailedStatusChange : public KitchenFiringTest,
                           public ::testing::WithParamInterface<FailedChangeRow>
{
};

TEST_P(FailedStatusChange, PrintsNothingAndIsTriedAgain)
{
    closed.setMode(FakePrinter::Mode::Refuse);
    server.enqueue("PUT", kOrdersPath + "/k7",
        FakeResponse::json(R"({"errors":[{"detail":"Server error"}]})", GetParam().status));
    clock.advance(2min);
    startEngine(printManager());
    ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(kitchen.connectionCount() + dispatch.connectionCount(), 0);
    EXPECT_EQ(records->owes(QStringLiteral("k7"), PrintType::Kitchen), GetParam().owed);

    // The change was not made: the order is still listed to be prepared.
    scheduled(dueOrder("k7", "toprepare", "2026-01-05T12:01:00Z"));
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(firedOnce());
    EXPECT_EQ(updates(), 2);
    EXPECT_TRUE(records->owed().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, FailedStatusChange,
    ::testing::Values(FailedChangeRow { "refused", 422, false },
        FailedChangeRow { "server_failure", 500, true },
        FailedChangeRow { "bad_gateway", 502, true }),
    testing_support::rowName);

// How a firing breaks off after the order may have been set in the kitchen.
enum class BreakOff {
    receiptFetchFails, // the status change answered, the receipt could not be read
    restartBeforePrinting, // the same, and the terminal restarted before the next pass
    statusChangeUnanswered, // the server made the change, its answer was lost
};
struct BreakOffRow
{
    const char *name;
    BreakOff breakOff;
};
inline void PrintTo(const BreakOffRow &row, std::ostream *out)
{
    *out << row.name;
}

class OwedTicketTest : public KitchenFiringTest, public ::testing::WithParamInterface<BreakOffRow>
{
};

// Once set in the kitchen the order leaves the scheduled tab, so that tab never brings it back:
// its documents are owed from before the status change, and the next kitchen pass prints them
// once each, without setting the order in the kitchen again.
TEST_P(OwedTicketTest, TheNextPassPrintsTheOwedDocumentsOnce)
{
    closed.setMode(FakePrinter::Mode::Refuse);
    leavesTabWhenFired = true;
    const BreakOff breakOff = GetParam().breakOff;
    if (breakOff == BreakOff::statusChangeUnanswered) {
        server.enqueue("PUT", kOrdersPath + "/k7", FakeResponse::reset());
    } else {
        // The firing, and the one its own status change announces at once.
        receipts->failing = 2;
    }
    clock.advance(2min);
    startPrinting();
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(engineIdle());
    ASSERT_EQ(updates(), 1);
    ASSERT_EQ(kitchen.connectionCount() + dispatch.connectionCount(), 0);
    ASSERT_TRUE(records->owes(QStringLiteral("k7"), PrintType::Kitchen));

    if (breakOff == BreakOff::restartBeforePrinting) {
        engine.reset();
        startPrinting();
    }
    printsTheOwedDocumentsOnce();
    EXPECT_EQ(updates(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, OwedTicketTest,
    ::testing::Values(BreakOffRow { "receipt_fetch_fails", BreakOff::receiptFetchFails },
        BreakOffRow { "restart_before_printing", BreakOff::restartBeforePrinting },
        BreakOffRow { "status_change_unanswered", BreakOff::statusChangeUnanswered }),
    testing_support::rowName);

// The switches of a terminal that a kitchen advance from the order hub ran on.
struct OwedOnTerminalRow
{
    const char *name;
    bool kitchenAutoPrint;
    bool autoFireWebOrders;
    bool kitchen;
    bool dispatchPrinter;
};
inline void PrintTo(const OwedOnTerminalRow &row, std::ostream *out)
{
    *out << row.name;
}

class OwedByHandTest : public KitchenFiringTest,
                       public ::testing::WithParamInterface<OwedOnTerminalRow>
{
};

// Documents owed by a status change whose answer never came (an advance from the order hub) are
// printed only once a read shows the server did move the order to the kitchen; until then they
// stay owed and the order is read afresh on each pass. The kitchen pass settles them whether or
// not the terminal fires orders by itself: the tills that send orders to the kitchen by hand are
// the ones that advance them from the hub.
TEST_P(OwedByHandTest, OwedDocumentsWaitUntilTheServerHasTheOrderInTheKitchen)
{
    const OwedOnTerminalRow row = GetParam();
    registerTerminal([&row](TerminalDetails &t) {
        t.kitchenAutoPrint = row.kitchenAutoPrint;
        t.autoFireWebOrders = row.autoFireWebOrders;
        t.kitchen = row.kitchen;
        t.dispatchPrinter = row.dispatchPrinter;
    });
    closed.setMode(FakePrinter::Mode::Refuse);
    server.on("GET", kOrdersPath, FakeResponse::json(orderPage({})));
    server.on("GET", kOrdersPath + "/k7",
        FakeResponse::json(
            R"({"data":)" + dueOrder("k7", "pending", "2026-01-05T12:01:00Z") + "}"));
    // Owed before the change was sent, and stored: the engine finds them as they were kept.
    awaitTask(
        printManager()->owe(QStringLiteral("k7"), { PrintType::Dispatch, PrintType::Kitchen }));
    startPrinting();

    // Never applied (yet): the kitchen must not cook it.
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(kitchen.connectionCount() + dispatch.connectionCount(), 0);
    EXPECT_TRUE(records->owes(QStringLiteral("k7"), PrintType::Kitchen));

    server.on("GET", kOrdersPath + "/k7",
        FakeResponse::json(
            R"({"data":)" + dueOrder("k7", "inkitchen", "2026-01-05T12:01:00Z") + "}"));
    // A terminal whose kitchen or slip printing is off prints none, and owes none after.
    const int tickets = row.kitchen ? 1 : 0;
    const int slips = row.dispatchPrinter ? 1 : 0;
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(waitUntil([&] {
        return kitchen.closedConnectionCount() == tickets
            && dispatch.closedConnectionCount() == slips;
    }));
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(kitchen.connectionCount(), tickets);
    EXPECT_EQ(dispatch.connectionCount(), slips);
    EXPECT_TRUE(records->owed().isEmpty());
    EXPECT_EQ(updates(), 0) << "the engine does not set it in the kitchen itself";
}

INSTANTIATE_TEST_SUITE_P(Table, OwedByHandTest,
    ::testing::Values(OwedOnTerminalRow { "fires_by_itself", true, true, true, true },
        OwedOnTerminalRow { "auto_print_off", false, true, true, true },
        OwedOnTerminalRow { "auto_fire_off", true, false, true, true },
        OwedOnTerminalRow { "both_off", false, false, true, true },
        OwedOnTerminalRow { "both_off_slip_off", false, false, true, false },
        OwedOnTerminalRow { "both_off_kitchen_printing_off", false, false, false, true }),
    testing_support::rowName);

// A stop while a kitchen pass waits for the server: the pass gives up without firing.
TEST_F(KitchenFiringTest, StopDuringAPassFiresNothing)
{
    closed.setMode(FakePrinter::Mode::Refuse);
    clock.advance(2min);
    startEngine(printManager());
    ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
    QCoro::Task<void> pass = engine->processKitchenOrders();
    engine->stop();
    awaitTask(std::move(pass));
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(updates(), 0);
    EXPECT_EQ(kitchen.connectionCount(), 0);
}

struct KioskRow
{
    const char *name;
    const char *payment;
    bool fired;
};
inline void PrintTo(const KioskRow &row, std::ostream *out)
{
    *out << row.name;
}

class KioskOrderTest : public KitchenFiringTest, public ::testing::WithParamInterface<KioskRow>
{
};

// A kiosk order goes to the kitchen only once paid.
TEST_P(KioskOrderTest, IsFiredOnlyWhenPaid)
{
    closed.setMode(FakePrinter::Mode::Refuse);
    scheduled(kioskPage(GetParam().payment), true);
    clock.advance(2min);
    startEngine(printManager());
    ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
    awaitTask(engine->processKitchenOrders());
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(updates(), GetParam().fired ? 1 : 0);
    EXPECT_EQ(kitchen.connectionCount(), GetParam().fired ? 1 : 0);
}

// Held while unpaid, however many passes see it; fired by the first pass after payment.
TEST_F(KitchenFiringTest, AHeldKioskOrderIsFiredOncePaid)
{
    closed.setMode(FakePrinter::Mode::Refuse);
    scheduled(kioskPage("unpaid"), true);
    clock.advance(2min);
    startEngine(printManager());
    ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
    awaitTask(engine->processKitchenOrders());
    awaitTask(engine->processOrders());
    ASSERT_TRUE(engineIdle());
    EXPECT_EQ(updates(), 0);

    scheduled(kioskPage("paid"), true);
    awaitTask(engine->processKitchenOrders());
    ASSERT_TRUE(firedOnce());
    EXPECT_EQ(updates(), 1);
}

// The hold is logged once however often the order comes round, and once more after a restart.
TEST_F(KitchenFiringTest, AHeldKioskOrderIsLoggedOncePerRun)
{
    scheduled(kioskPage("unpaid"), true);
    clock.advance(2min);
    testing_support::LogCapture console;
    startPrinting();
    awaitTask(engine->processKitchenOrders());
    awaitTask(engine->processKitchenOrders());
    awaitTask(engine->processOrders());
    const QString held = QStringLiteral("Holding unpaid kiosk order 7 from kitchen until paid");
    EXPECT_EQ(console.linesWith(held).size(), 1);

    engine->stop();
    engine->start();
    awaitTask(engine->processKitchenOrders());
    EXPECT_EQ(console.linesWith(held).size(), 2);
    EXPECT_EQ(updates(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, KioskOrderTest,
    ::testing::Values(
        KioskRow { "unpaid_held", "unpaid", false }, KioskRow { "paid_fired", "paid", true }),
    testing_support::rowName);

} // namespace kitchen_firing_test
