// Automatic printing through the print manager while printers misbehave: one that resets every
// connection, one that refuses, a run of labels cut short. Fake printers on 127.0.0.1.
#include "manual_clock.h"
#include "receipt_orders.h"
#include "transport_fixture.h"

#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"

#include <gtest/gtest.h>

namespace broken_printers_test {

using namespace receipt_orders;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

const QString kKitchenIp = QStringLiteral("10.6.0.1");
const QString kResettingIp = QStringLiteral("10.6.0.2");
const QString kLabelIp = QStringLiteral("10.6.0.3");

// Receipts from memory: order n is a pizza for the working kitchen station "k1" and for the
// station "r1", whose printer resets every connection, with `labels` labels.
class StationReceipts final : public OrderService
{
public:
    StationReceipts()
        : OrderService(nullptr, nullptr)
    { }

    QCoro::Task<Order> getReceipt(QString orderId) override
    {
        Order o = paidByCard();
        o.id = orderId;
        o.orderId = orderId.mid(1).toLongLong();
        KitchenPrinter kitchen;
        kitchen.id = QStringLiteral("k1");
        kitchen.name = QStringLiteral("Kitchen");
        KitchenPrinter bar;
        bar.id = QStringLiteral("r1");
        bar.name = QStringLiteral("Bar");
        OrderProduct pizza = product(QStringLiteral("Margherita"), labels, 9.5);
        pizza.kitchenPrinters = QList<KitchenPrinter> { kitchen, bar };
        o.cartItems
            = QList<CartItem> { line(QStringLiteral("Margherita"), labels, 9.5, { pizza }) };
        co_return o;
    }

    qint64 labels = 1;
};

class BrokenPrinters : public TransportTest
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
        terminal->labelPrinter = true;
        awaitTask(config->registerTerminal(terminal));
        resetting.setMode(FakePrinter::Mode::ResetOnData);
        for (const auto &[ip, printer] : { std::pair { kKitchenIp, &kitchen },
                 std::pair { kResettingIp, &resetting }, std::pair { kLabelIp, &label } }) {
            prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(ip), 42);
            routes.insert(ip, Route { printer->port(), closed.port() });
        }
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), kKitchenIp));
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("r1"), kResettingIp));
        awaitTask(config->setLabelPrinter(kLabelIp));
        records = std::make_shared<TrackReceiptsController>(prefs);
        records->onInit();
        service = makeService();
        const auto kept = records;
        manager
            = std::make_shared<PrintManager>(service, receipts, config, [kept] { return kept; });
        ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
    }
    void TearDown() override
    {
        PrinterService::setPrintingToastPresenter({});
        TransportTest::TearDown();
    }

    QList<PrintDeliveryRecord> copiesOf(const QString &orderId, PrintType type)
    {
        QList<PrintDeliveryRecord> copies;
        for (const PrintDeliveryRecord &r : awaitTask(service->getPrintDeliveries())) {
            if (r.job == PrintManager::printJobId(orderId, type)) {
                copies << r;
            }
        }
        return copies;
    }

    // Labels the label printer received whole (its transport's probe sends nothing).
    int labelsReceived() const
    {
        int n = 0;
        for (const QByteArray &bytes : label.connections()) {
            n += bytes.isEmpty() ? 0 : 1;
        }
        return label.closedConnectionCount() == label.connectionCount() ? n : -1;
    }

    FakePrinter kitchen;
    FakePrinter resetting;
    FakePrinter label;
    std::shared_ptr<StationReceipts> receipts = std::make_shared<StationReceipts>();
    std::shared_ptr<TrackReceiptsController> records;
    std::shared_ptr<PrinterService> service;
    std::shared_ptr<PrintManager> manager;
    testing_support::ManualClock clock;
    QStringList toasts;
};

// The soak: 1,000 orders with a ticket for the working kitchen printer and one for a printer
// that resets every connection, and a label for a label printer that refuses. Copies in doubt
// at the resetting printer can never be evicted; once it holds its share it is paused and staff
// are told, and the ledger never fills: the kitchen printer receives every ticket exactly once,
// also when every order comes round again.
TEST_F(BrokenPrinters, AResettingAndARefusingPrinterNeverStopTheWorkingOne)
{
    label.setMode(FakePrinter::Mode::Refuse);
    constexpr int kOrders = 1000;
    for (int round = 0; round < 2; ++round) {
        for (int n = 1; n <= kOrders; ++n) {
            const QString id = QStringLiteral("o%1").arg(n);
            awaitTask(manager->printReceipt(id, PrintType::Kitchen));
            awaitTask(manager->printReceipt(id, PrintType::Label));
            // Past the printing toast's pause, so that each notice can show.
            clock.advance(6s);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return kitchen.closedConnectionCount() == kOrders; }))
        << "closed " << kitchen.closedConnectionCount() << " of " << kitchen.connectionCount();
    EXPECT_EQ(kitchen.connectionCount(), kOrders);
    QSet<QByteArray> tickets;
    for (const QByteArray &ticket : kitchen.connections()) {
        tickets.insert(ticket);
    }
    EXPECT_EQ(tickets.size(), kOrders) << "one ticket of each order";

    const QList<PrintDeliveryRecord> ledger = awaitTask(service->getPrintDeliveries());
    int inDoubt = 0;
    for (const PrintDeliveryRecord &r : ledger) {
        inDoubt += r.target == kResettingIp && r.status == PrintDeliveryStatus::uncertain ? 1 : 0;
    }
    const PrintDeliveryLimits limits;
    EXPECT_EQ(inDoubt, limits.inDoubtPerPrinter);
    EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(), [](const QString &t) {
        return t.startsWith(QStringLiteral("Printing to 10.6.0.2 is paused"));
    })) << toasts.join('\n').toStdString();
    EXPECT_TRUE(std::none_of(toasts.begin(), toasts.end(),
        [](const QString &t) { return t.contains(QStringLiteral("nearly full")); }));

    // The next order's copy for the paused printer shows in Print history, held, and staff can
    // still send it.
    const QString next = QStringLiteral("o%1").arg(kOrders + 1);
    awaitTask(manager->printReceipt(next, PrintType::Kitchen));
    const QList<PrintDeliveryRecord> last = copiesOf(next, PrintType::Kitchen);
    const auto heldCopy = std::find_if(
        last.begin(), last.end(), [](const PrintDeliveryRecord &r) { return r.isHeld(); });
    ASSERT_NE(heldCopy, last.end());
    EXPECT_EQ(heldCopy->target, kResettingIp);
    resetting.setMode(FakePrinter::Mode::Accept);
    EXPECT_EQ(
        awaitTask(service->retryPrintDelivery(*heldCopy)).status, PrintDeliveryStatus::dispatched);
}

// Every label of a job is in Print history before the first is sent, printed or not.
TEST_F(BrokenPrinters, HistoryShowsEveryLabelOfTheJob)
{
    label.setMode(FakePrinter::Mode::Refuse);
    receipts->labels = 400;
    EXPECT_FALSE(awaitTask(manager->printReceipt("o7", PrintType::Label)));
    const QList<PrintDeliveryRecord> labels = copiesOf("o7", PrintType::Label);
    EXPECT_EQ(labels.size(), 400);
    EXPECT_TRUE(std::all_of(labels.begin(), labels.end(),
        [](const PrintDeliveryRecord &r) { return r.status == PrintDeliveryStatus::notSent; }));
}

// After a kill in the middle of a 400-label run: 160 printed, the 161st in doubt, the rest
// recorded and never sent. The next run prints the 239 others once, without the one in doubt,
// which waits for staff; closing it marks it closed, never printed.
TEST_F(BrokenPrinters, ACopyInDoubtHoldsOnlyItself)
{
    receipts->labels = 400;
    const QString job = PrintManager::printJobId("o7", PrintType::Label);
    QList<PrintCopyBytes> copies;
    for (int i = 0; i < 400; ++i) {
        PrintDeliveryRequest r;
        r.destination = QStringLiteral("label:__legacy__:0:%1").arg(i);
        r.document = QStringLiteral("Label");
        r.job = job;
        r.order = QStringLiteral("7");
        r.printerName = QStringLiteral("Label printer \u2014 label %1, copy 1").arg(i + 1);
        r.scope = service->deliveryScope();
        r.target = kLabelIp;
        copies.append({ QByteArrayLiteral("^XA^FDlabel^FS^XZ"), r });
    }
    const QList<PrintDeliveryRecord> prepared = awaitTask(service->prepareDeliveries(copies));
    for (int i = 0; i <= 160; ++i) {
        const PrintDispatchOutcome outcome
            = i < 160 ? PrintDispatchOutcome::dispatched : PrintDispatchOutcome::uncertain;
        const PrintDeliveryStore::Send send
            = [outcome]() -> QCoro::Task<PrintDispatchOutcome> { co_return outcome; };
        PrintDeliveryRequest again = copies.at(i).request;
        again.payload = prepared.at(i).payload;
        awaitTask(service->ledger().deliver(again, send));
    }

    awaitTask(manager->printReceipt("o7", PrintType::Label));
    ASSERT_TRUE(waitUntil([this] { return labelsReceived() == 239; })) << labelsReceived();
    QList<PrintDeliveryRecord> labels = copiesOf("o7", PrintType::Label);
    ASSERT_EQ(labels.size(), 400);
    EXPECT_EQ(labels.at(160).status, PrintDeliveryStatus::uncertain);
    for (int i = 0; i < 400; ++i) {
        if (i != 160) {
            EXPECT_EQ(labels.at(i).status, PrintDeliveryStatus::dispatched) << i;
        }
    }
    // Run again: nothing more prints; staff close the copy in doubt.
    awaitTask(manager->printReceipt("o7", PrintType::Label));
    EXPECT_EQ(awaitTask(service->resolveAllPrintDeliveries()), 1);
    awaitTask(manager->printReceipt("o7", PrintType::Label));
    EXPECT_EQ(labelsReceived(), 239);
    labels = copiesOf("o7", PrintType::Label);
    EXPECT_EQ(labels.at(160).status, PrintDeliveryStatus::resolved);
}

} // namespace broken_printers_test
