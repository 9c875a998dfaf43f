// Automatic printing through the print manager against fake printers on 127.0.0.1.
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
