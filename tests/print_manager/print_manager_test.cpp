// Automatic printing through the print manager against fake printers on 127.0.0.1.
#include "hand_timers.h"
#include "manual_clock.h"
#include "receipt_orders.h"
#include "transport_fixture.h"

#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/printing/print_delivery_store.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"
#include "utils/completion_signal.h"

#include <QCoroSignal>

#include <gtest/gtest.h>

namespace {

using namespace receipt_orders;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

const QString kKitchenIp = QStringLiteral("10.6.0.1");

// Receipts from memory: counts fetches, can hold them until released, or fail them.
class FakeReceipts final : public OrderService
{
public:
    FakeReceipts()
        : OrderService(nullptr, nullptr)
    { }

    QCoro::Task<Order> getReceipt(QString orderId) override
    {
        ++fetches;
        if (held) {
            if (!release.finished()) {
                co_await qCoro(&release, &CompletionSignal::done);
            }
        }
        if (fail) {
            throw std::runtime_error("receipt fetch failed");
        }
        Order o = paidByCard();
        o.id = orderId;
        const KitchenPrinter kitchen { .id = QStringLiteral("k1"),
            .name = QStringLiteral("Kitchen") };
        OrderProduct pizza = product(QStringLiteral("Margherita"), 1, 9.5);
        pizza.kitchenPrinters = QList<KitchenPrinter> { kitchen };
        o.cartItems = QList<CartItem> { line(QStringLiteral("Margherita"), 1, 9.5, { pizza }) };
        if (withBarAndLabels) {
            // A bar station no printer of this terminal serves, and two labels.
            const KitchenPrinter bar { .id = QStringLiteral("b1"), .name = QStringLiteral("Bar") };
            OrderProduct drink = product(QStringLiteral("Cola"), 2, 2.5);
            drink.kitchenPrinters = QList<KitchenPrinter> { bar };
            o.cartItems->append(line(QStringLiteral("Cola"), 2, 5.0, { drink }));
        }
        co_return o;
    }

    int fetches = 0;
    bool withBarAndLabels = false;
    bool held = false;
    bool fail = false;
    CompletionSignal release; // lets held fetches go on once finished
};

class PrintManagerTest : public TransportTest
{
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T1");
        terminal->storeId = QStringLiteral("S1");
        terminal->apiKey = QStringLiteral("key");
        terminal->kitchen = true;
        awaitTask(config->registerTerminal(terminal));
        prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(kKitchenIp), 42);
        routes.insert(kKitchenIp, Route { kitchen.port(), closed.port() });
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), kKitchenIp));
        records = std::make_shared<TrackReceiptsController>(prefs);
        records->onInit();
        service = makeService();
    }

    std::shared_ptr<PrintManager> manager(std::shared_ptr<TrackReceiptsController> using_)
    {
        return std::make_shared<PrintManager>(
            service, receipts, config, [using_] { return using_; });
    }
    std::shared_ptr<PrintManager> manager() { return manager(records); }

    FakePrinter kitchen;
    std::shared_ptr<FakeReceipts> receipts = std::make_shared<FakeReceipts>();
    std::shared_ptr<TrackReceiptsController> records;
    std::shared_ptr<PrinterService> service;
};

TEST_F(PrintManagerTest, JobIdNamesOrderAndDocument)
{
    EXPECT_EQ(PrintManager::printJobId("731", PrintType::Kitchen),
        R"(["receipt","731","Kitchen","Auto"])");
    EXPECT_EQ(manager()->printScope(), R"(["https://api.example.test/","S1","T1"])");
}

TEST_F(PrintManagerTest, TwoPrintsOfOneDocumentAtOnceFetchAndPrintOnce)
{
    receipts->held = true;
    const auto pm = manager();
    QCoro::Task<bool> first = pm->printReceipt("731", PrintType::Kitchen);
    QCoro::Task<bool> second = manager()->printReceipt("731", PrintType::Kitchen);
    EXPECT_FALSE(awaitTask(std::move(second)));
    receipts->held = false;
    QTimer::singleShot(0, &receipts->release, &CompletionSignal::finish);
    EXPECT_TRUE(awaitTask(std::move(first)));
    EXPECT_EQ(receipts->fetches, 1);
    ASSERT_TRUE(waitUntil([this] { return kitchen.closedConnectionCount() == 1; }));

    const QList<PrintDeliveryRecord> ledger = awaitTask(service->getPrintDeliveries());
    ASSERT_EQ(ledger.size(), 1);
    EXPECT_EQ(ledger.first().job, R"(["receipt","731","Kitchen","Auto"])");
    EXPECT_TRUE(pm->hasBeenPrinted("731", PrintType::Kitchen));
    EXPECT_FALSE(pm->hasBeenPrinted("731", PrintType::Dispatch));

    // After a restart the stored record keeps the document from printing again.
    auto fresh = std::make_shared<TrackReceiptsController>(prefs);
    fresh->onInit();
    EXPECT_FALSE(manager(fresh)->hasBeenPrinted("731", PrintType::Kitchen)) << "not loaded yet";
    EXPECT_FALSE(awaitTask(manager(fresh)->printReceipt("731", PrintType::Kitchen)));
    EXPECT_EQ(receipts->fetches, 1);
    EXPECT_EQ(kitchen.connectionCount(), 1);
}

// A print the printer did not confirm is not recorded: the next request prints it again.
TEST_F(PrintManagerTest, UnconfirmedPrintIsNotRecordedAndTriesAgain)
{
    kitchen.setMode(FakePrinter::Mode::Refuse);
    EXPECT_FALSE(awaitTask(manager()->printReceipt("8", PrintType::Kitchen)));
    EXPECT_FALSE(manager()->hasBeenPrinted("8", PrintType::Kitchen));
    kitchen.setMode(FakePrinter::Mode::Accept);
    EXPECT_TRUE(awaitTask(manager()->printReceipt("8", PrintType::Kitchen)));
    EXPECT_TRUE(manager()->hasBeenPrinted("8", PrintType::Kitchen));
    EXPECT_EQ(receipts->fetches, 2);
}

TEST_F(PrintManagerTest, FailedPrintIsNotRecordedAndTriesAgain)
{
    receipts->fail = true;
    EXPECT_THROW(awaitTask(manager()->printReceipt("9", PrintType::Kitchen)), std::runtime_error);
    EXPECT_FALSE(manager()->hasBeenPrinted("9", PrintType::Kitchen));
    receipts->fail = false;
    EXPECT_TRUE(awaitTask(manager()->printReceipt("9", PrintType::Kitchen)));
    EXPECT_EQ(receipts->fetches, 2);
}

TEST_F(PrintManagerTest, CustomerReceiptMarkedByAnotherScreenIsNotPrinted)
{
    awaitTask(records->ready());
    Order order = paidByCard();
    records->mark(order.id, PrintType::Customer, PrintSource::Auto);
    EXPECT_FALSE(awaitTask(manager()->printReceiptFromCachedOrder(order)));
    EXPECT_TRUE(awaitTask(service->getPrintDeliveries()).isEmpty());
}

// A receipt printer that takes connections and never reads: the first receipt someone waits on
// gives up at the limit, its copy is in doubt (never "sent": the printer read none of it), and
// the printer stays known dead, so the receipts of the next pushes do not wait for it again.
TEST_F(PrintManagerTest, PrinterThatNeverReadsIsWaitedForOnceAndItsCopyIsInDoubt)
{
    testing_support::ManualClock clock;
    FakePrinter stalled;
    stalled.setMode(FakePrinter::Mode::Stall);
    const QString ip = QStringLiteral("10.6.0.9");
    prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(ip), 42);
    routes.insert(ip, Route { stalled.port(), closed.port() });
    awaitTask(config->setCustomerPrinter(ip));
    awaitTask(records->ready());
    PrintManagerOptions options;
    options.automaticReceiptLimit = 300ms;
    const auto kept = records;
    const auto waiting = std::make_shared<PrintManager>(
        service, receipts, config, [kept] { return kept; }, options);

    const auto copyOf = [this](const QString &orderId) {
        const QString job = PrintManager::printJobId(orderId, PrintType::Customer);
        for (const PrintDeliveryRecord &r : awaitTask(service->getPrintDeliveries())) {
            if (r.job == job) {
                return std::optional<PrintDeliveryRecord>(r);
            }
        }
        return std::optional<PrintDeliveryRecord>();
    };
    Order first = paidByCard();
    first.id = QStringLiteral("w1");
    EXPECT_FALSE(awaitTask(waiting->printReceiptFromCachedOrder(first)));
    ASSERT_TRUE(waitUntil([&] {
        const auto copy = copyOf(first.id);
        return copy && copy->status != PrintDeliveryStatus::sending;
    }));
    EXPECT_EQ(copyOf(first.id)->status, PrintDeliveryStatus::uncertain);

    for (int n = 2; n <= 4; ++n) {
        clock.advance(6s);
        Order next = paidByCard();
        next.id = QStringLiteral("w%1").arg(n);
        EXPECT_FALSE(awaitTask(waiting->printReceiptFromCachedOrder(next))) << n;
        ASSERT_TRUE(copyOf(next.id).has_value()) << "kept in Print history";
    }
    EXPECT_EQ(stalled.stalledConnectionCount(), 1) << "no later receipt waited for it again";
}

// A fixture for a customer printer of its own on 127.0.0.1, and the receipts' copies.
class CustomerPrinterTest : public PrintManagerTest
{
protected:
    void SetUp() override
    {
        PrintManagerTest::SetUp();
        prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(kCustomerIp), 42);
        routes.insert(kCustomerIp, Route { customer.port(), closed.port() });
        awaitTask(config->setCustomerPrinter(kCustomerIp));
        awaitTask(records->ready());
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
    }
    void TearDown() override
    {
        PrinterService::setPrintingToastPresenter({});
        PrintManagerTest::TearDown();
    }

    std::shared_ptr<PrintManager> waitingManager(std::shared_ptr<Timers> timers)
    {
        PrintManagerOptions options;
        options.automaticReceiptLimit = kLimit;
        options.timers = std::move(timers);
        const auto kept = records;
        return std::make_shared<PrintManager>(
            service, receipts, config, [kept] { return kept; }, options);
    }
    static Order order(const QString &id)
    {
        Order o = paidByCard();
        o.id = id;
        return o;
    }
    std::optional<PrintDeliveryRecord> copyOf(const QString &orderId)
    {
        const QString job = PrintManager::printJobId(orderId, PrintType::Customer);
        for (const PrintDeliveryRecord &r : awaitTask(service->getPrintDeliveries())) {
            if (r.job == job) {
                return r;
            }
        }
        return std::nullopt;
    }

    static constexpr std::chrono::milliseconds kLimit { 4000 };
    const QString kCustomerIp = QStringLiteral("10.6.0.9");
    testing_support::ManualClock clock;
    FakePrinter customer;
    QStringList toasts;
};

// Receipts skipped while their printer was known dead wait for staff in Print history: the next
// start prints none of them by itself (orders up to a day old, unasked), and staff hear that
// saved printing needs attention.
TEST_F(CustomerPrinterTest, ReceiptsSkippedForADeadPrinterDoNotPrintByThemselvesAtTheNextStart)
{
    customer.setMode(FakePrinter::Mode::Refuse);
    const auto pm = waitingManager(Timers::eventLoop());
    EXPECT_FALSE(awaitTask(pm->printReceiptFromCachedOrder(order("w1"))));
    // w1's receipt asked for again: refused before, now held like the others.
    for (const char *id : { "w2", "w3", "w1" }) {
        clock.advance(2s);
        EXPECT_FALSE(awaitTask(pm->printReceiptFromCachedOrder(order(id)))) << id;
        const std::optional<PrintDeliveryRecord> copy = copyOf(id);
        ASSERT_TRUE(copy.has_value()) << id;
        EXPECT_TRUE(copy->isHeld())
            << id << " is " << printDeliveryStatusName(copy->status).toStdString();
    }
    toasts.removeDuplicates();
    EXPECT_EQ(toasts,
        QStringList { "Printing needs attention. Check paper, then reprint from Print history." });

    // The printer is back; an hour later the program starts again.
    customer.setMode(FakePrinter::Mode::Accept);
    clock.advance(1h);
    PrinterService::forgetPrinterFailures();
    toasts.clear();
    awaitTask(makeService()->warnOnPendingDeliveries());
    EXPECT_EQ(customer.connectionCount(), 0) << "no receipt printed unasked";
    EXPECT_EQ(toasts,
        QStringList {
            "Saved printing needs attention. Check paper, then retry from Print history." });
    for (const char *id : { "w1", "w2", "w3" }) {
        EXPECT_TRUE(copyOf(id)->isHeld()) << id;
    }
    // Their orders come round again (the last orders are printed again after a start): still
    // none prints unasked.
    for (const char *id : { "w1", "w2", "w3" }) {
        EXPECT_FALSE(awaitTask(pm->printReceiptFromCachedOrder(order(id)))) << id;
    }
    EXPECT_EQ(customer.connectionCount(), 0) << "no receipt printed unasked";

    // Staff print one from Print history.
    EXPECT_EQ(awaitTask(makeService()->retryPrintDelivery(*copyOf("w2"))).status,
        PrintDeliveryStatus::dispatched);
    ASSERT_TRUE(waitUntil([this] { return customer.closedConnectionCount() == 1; }));
}

// A receipt printer that takes connections and never reads: once its known-dead mark has run out,
// the next receipt does not wait for it again. The printer is checked in the background instead,
// and known alive once it reads again, so the receipts after that print.
TEST_F(CustomerPrinterTest, AStalledPrinterIsCheckedInTheBackgroundNotByMakingAReceiptWait)
{
    customer.setMode(FakePrinter::Mode::Stall);
    // A send to it ends (in doubt) only well after a receipt could be answered without it.
    options.printerCloseWait = 2s;
    service = makeService();
    const auto timers = std::make_shared<testing_support::HandTimers>();
    const auto pm = waitingManager(timers);
    // Runs the receipt of the order; `done` is set when its caller has its answer.
    bool done = false;
    bool printed = false;
    const auto receipt = [&](QString id) -> QCoro::Task<void> {
        done = false;
        printed = co_await pm->printReceiptFromCachedOrder(order(id));
        done = true;
    };

    auto first = receipt(QStringLiteral("w1"));
    ASSERT_TRUE(waitUntil([&] { return timers->isArmed(kLimit); }));
    ASSERT_TRUE(timers->fire(kLimit)) << "the first receipt is waited for up to the limit";
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(printed);
    ASSERT_TRUE(waitUntil([&] {
        const auto copy = copyOf(QStringLiteral("w1"));
        return copy && copy->status == PrintDeliveryStatus::uncertain;
    }));

    clock.advance(PrinterService::kKnownDeadFor + 1s);
    auto second = receipt(QStringLiteral("w2"));
    const bool answeredAtOnce = waitUntil([&] { return done; }, 1s);
    if (!answeredAtOnce) {
        timers->fire(kLimit);
        waitUntil([&] { return done; });
    }
    EXPECT_TRUE(answeredAtOnce) << "the receipt after the mark ran out waited for the printer";
    EXPECT_FALSE(printed);
    EXPECT_TRUE(copyOf(QStringLiteral("w2"))->isHeld()) << "it waits for staff, unsent";
    // The check takes a connection the printer does not read either.
    ASSERT_TRUE(waitUntil([&] { return customer.stalledConnectionCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !PrinterService::printerBeingChecked(kCustomerIp); }));
    EXPECT_TRUE(PrinterService::printerKnownDead(kCustomerIp));

    // The printer reads again; the receipt that finds the mark run out starts the check.
    customer.setMode(FakePrinter::Mode::Accept);
    clock.advance(PrinterService::kKnownDeadFor + 1s);
    auto third = receipt(QStringLiteral("w3"));
    ASSERT_TRUE(waitUntil([&] { return done; }, 1s));
    ASSERT_TRUE(waitUntil([&] { return !PrinterService::printerKnownDead(kCustomerIp); }))
        << "the check found it reading";
    EXPECT_EQ(customer.connections(), QList<QByteArray> { QByteArrayLiteral("\x1b@") })
        << "the check prints nothing";

    auto fourth = receipt(QStringLiteral("w4"));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(printed);
    EXPECT_EQ(customer.connectionCount(), 2);
    EXPECT_EQ(copyOf(QStringLiteral("w4"))->status, PrintDeliveryStatus::dispatched);
}

// A copy in doubt waits for staff, and one staff closed counts as done: neither is fetched,
// rendered or sent again by the next push, kitchen pass or reconciliation.
TEST_F(PrintManagerTest, CopyInDoubtWaitsForStaffAndAClosedOneCountsAsDone)
{
    PrintDeliveryRequest copy;
    copy.destination = QStringLiteral("kitchen:k1:0");
    copy.document = QStringLiteral("Kitchen");
    copy.job = PrintManager::printJobId("21", PrintType::Kitchen);
    copy.order = QStringLiteral("21");
    copy.payload = QStringLiteral("dGlja2V0");
    copy.scope = service->deliveryScope();
    copy.target = kKitchenIp;
    const PrintDeliveryStore::Send inDoubt
        = []() -> QCoro::Task<PrintDispatchOutcome> { co_return PrintDispatchOutcome::uncertain; };
    const PrintDeliveryRecord uncertain = awaitTask(service->ledger().deliver(copy, inDoubt));
    ASSERT_EQ(uncertain.status, PrintDeliveryStatus::uncertain);

    for (int pass = 0; pass < 3; ++pass) {
        EXPECT_FALSE(awaitTask(manager()->printReceipt("21", PrintType::Kitchen)));
    }
    EXPECT_EQ(receipts->fetches, 0);
    EXPECT_EQ(kitchen.connectionCount(), 0);
    // Its automatic print is over, and its records say so: the ledger may let the job's copies
    // go in time, and the job must not print anew then.
    EXPECT_TRUE(manager()->hasBeenPrinted("21", PrintType::Kitchen));

    // Staff chose "No print needed".
    awaitTask(service->resolvePrintDelivery(uncertain));
    EXPECT_FALSE(awaitTask(manager()->printReceipt("21", PrintType::Kitchen)));
    EXPECT_TRUE(manager()->hasBeenPrinted("21", PrintType::Kitchen));
    EXPECT_FALSE(awaitTask(manager()->printReceipt("21", PrintType::Kitchen)));
    EXPECT_EQ(receipts->fetches, 0);
    EXPECT_EQ(kitchen.connectionCount(), 0);
}

// Two prints side by side on one printer service, with a wait between the start of one and the
// next: each copy is recorded under its own run's job id.
TEST_F(PrintManagerTest, PrintsSideBySideKeepTheirOwnJobIds)
{
    auto terminal = std::make_shared<TerminalDetails>(*config->terminalDetails());
    terminal->labelPrinter = true;
    awaitTask(config->registerTerminal(terminal));
    awaitTask(config->setLabelPrinter(kKitchenIp));
    receipts->held = true;
    const auto pm = manager();
    QCoro::Task<bool> kitchenRun = pm->printReceipt("41", PrintType::Kitchen);
    QCoro::Task<bool> labelRun = pm->printReceipt("42", PrintType::Label);
    receipts->held = false;
    QTimer::singleShot(0, &receipts->release, &CompletionSignal::finish);
    awaitTask(std::move(labelRun));
    awaitTask(std::move(kitchenRun));
    const QList<PrintDeliveryRecord> ledger = awaitTask(service->getPrintDeliveries());
    ASSERT_FALSE(ledger.isEmpty());
    for (const PrintDeliveryRecord &r : ledger) {
        const PrintType type
            = r.document == QLatin1String("Label") ? PrintType::Label : PrintType::Kitchen;
        const QString order
            = type == PrintType::Label ? QStringLiteral("42") : QStringLiteral("41");
        EXPECT_EQ(r.job, PrintManager::printJobId(order, type)) << r.destination.toStdString();
    }
}

// A long service: 1,000 orders, each with a kitchen ticket, a station no printer here serves and
// labels for a printer that refuses every connection, run twice over as the pushes and the
// kitchen passes would. The ledger never refuses a copy, and the kitchen gets every ticket once.
TEST_F(PrintManagerTest, ThousandOrdersGiveTheKitchenEveryTicketOnce)
{
    constexpr int kOrders = 1000;
    auto terminal = std::make_shared<TerminalDetails>(*config->terminalDetails());
    terminal->labelPrinter = true;
    awaitTask(config->registerTerminal(terminal));
    const QString labelIp = QStringLiteral("10.6.0.9");
    awaitTask(config->setLabelPrinter(labelIp));
    routes.insert(labelIp, Route { closed.port(), closed.port() });
    closed.setMode(FakePrinter::Mode::Refuse);
    receipts->withBarAndLabels = true;
    const auto pm = manager();
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 0; n < kOrders; ++n) {
            const QString id = QString::number(5000 + n);
            EXPECT_EQ(awaitTask(pm->printReceipt(id, PrintType::Kitchen)), pass == 0)
                << id.toStdString();
            EXPECT_FALSE(awaitTask(pm->printReceipt(id, PrintType::Label))) << id.toStdString();
        }
    }
    ASSERT_TRUE(waitUntil(
        [this] { return kitchen.closedConnectionCount() == kitchen.connectionCount(); }, 10s));
    QList<QByteArray> tickets = kitchen.connections();
    tickets.removeIf([](const QByteArray &bytes) { return bytes.isEmpty(); });
    EXPECT_EQ(tickets.size(), kOrders) << "every ticket exactly once";
    for (int n = 0; n < kOrders; ++n) {
        EXPECT_TRUE(pm->hasBeenPrinted(QString::number(5000 + n), PrintType::Kitchen));
    }
    const QList<PrintDeliveryRecord> ledger = awaitTask(service->getPrintDeliveries());
    EXPECT_LE(ledger.size(), 500);
    for (const PrintDeliveryRecord &r : ledger) {
        EXPECT_FALSE(r.destination.startsWith("kitchen:b1:")) << r.destination.toStdString();
    }
}

} // namespace
