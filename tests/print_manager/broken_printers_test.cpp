// Automatic printing through the print manager while printers misbehave: one that resets every
// connection, one that refuses, a run of labels cut short. Fake printers on 127.0.0.1.
#include "log_capture.h"
#include "manual_clock.h"
#include "receipt_orders.h"
#include "row_name.h"
#include "started_printing.h"
#include "transport_fixture.h"

#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"

#include <QRegularExpression>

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
// stations "r1" to "r<resettingStations>", whose printers reset every connection, with `labels`
// labels.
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
        const KitchenPrinter kitchen { .id = QStringLiteral("k1"),
            .name = QStringLiteral("Kitchen") };
        QList<KitchenPrinter> stations { kitchen };
        for (int r = 1; r <= resettingStations; ++r) {
            stations << KitchenPrinter { .id = QStringLiteral("r%1").arg(r),
                .name = QStringLiteral("Bar %1").arg(r) };
        }
        OrderProduct pizza = product(QStringLiteral("Margherita"), labels, 9.5);
        pizza.kitchenPrinters = stations;
        o.cartItems
            = QList<CartItem> { line(QStringLiteral("Margherita"), labels, 9.5, { pizza }) };
        co_return o;
    }

    qint64 labels = 1;
    int resettingStations = 1;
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
        ASSERT_NO_FATAL_FAILURE(startPrinting());
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
    }
    void TearDown() override
    {
        PrinterService::setPrintingToastPresenter({});
        TransportTest::TearDown();
    }

    // The print manager over the printed-receipt records and the print ledger stored so far, as
    // the program starts.
    void startPrinting()
    {
        service = makeService();
        startPrintManager(prefs, service, receipts, config, records, manager);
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

    // Stations r2..r<count> join r1, each at its own address of the resetting printer.
    void addResettingStations(int count)
    {
        receipts->resettingStations = count;
        for (int r = 2; r <= count; ++r) {
            const QString ip = QStringLiteral("10.6.1.%1").arg(r);
            prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(ip), 42);
            routes.insert(ip, Route { resetting.port(), closed.port() });
            awaitTask(config->setKitchenPrinterIp(QStringLiteral("r%1").arg(r), ip));
        }
    }

    // The orders a printing notice named as having lost copies that never printed.
    QSet<QString> ordersToldLost() const
    {
        QSet<QString> told;
        static const QRegularExpression order(QStringLiteral("order (\\w+)"));
        for (const QString &toast : toasts) {
            if (!toast.startsWith(QStringLiteral("Print history ran out of room"))) {
                continue;
            }
            for (const QRegularExpressionMatch &m : order.globalMatch(toast)) {
                told.insert(m.captured(1));
            }
        }
        return told;
    }

    // Each of the orders' kitchen copies for the `resetting` printers that reset is in Print
    // history (in doubt, or held for staff), or the log and a notice named its order as having
    // lost it.
    void expectNoCopyLostSilently(int orders, int resetting, const testing_support::LogCapture &log)
    {
        const QSet<QString> told = ordersToldLost();
        const QList<PrintDeliveryRecord> ledger = awaitTask(service->getPrintDeliveries());
        for (int n = 1; n <= orders; ++n) {
            const QString job
                = PrintManager::printJobId(QStringLiteral("o%1").arg(n), PrintType::Kitchen);
            const auto kept
                = std::count_if(ledger.begin(), ledger.end(), [&](const PrintDeliveryRecord &r) {
                      return r.job == job && r.target != kKitchenIp
                          && (r.status == PrintDeliveryStatus::uncertain || r.isHeld());
                  });
            if (kept < resetting) {
                EXPECT_TRUE(told.contains(QString::number(n)))
                    << "order " << n << " lost " << resetting - kept << " copies without a word";
                EXPECT_FALSE(log.linesWith(QStringLiteral("of order %1 for").arg(n)).isEmpty())
                    << n;
            }
        }
    }

    // What a kill in the middle of a 400-label run of order o7 leaves: 160 printed, the 161st in
    // doubt, the rest recorded and never sent.
    void killedInALabelRun()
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
    }

    // Copies in doubt at a printer that never answers fill the ledger: it lets the copies before
    // them go to make room, printed ones first, then those that never printed. A day on, they
    // may make room themselves for what staff print.
    void fillWithCopiesInDoubt()
    {
        const QString job = PrintDeliveryStore::newJobId();
        const PrintDeliveryStore::Send inDoubt = []() -> QCoro::Task<PrintDispatchOutcome> {
            co_return PrintDispatchOutcome::uncertain;
        };
        for (int i = 0; i < PrintDeliveryLimits().records; ++i) {
            PrintDeliveryRequest r;
            r.destination = QStringLiteral("label:silent:0:%1").arg(i);
            r.document = QStringLiteral("Label");
            r.job = job;
            r.payload = QStringLiteral("XkZEXkZT");
            r.printerName = QStringLiteral("Silent printer");
            r.scope = service->deliveryScope();
            r.target = QStringLiteral("10.6.0.9");
            awaitTask(service->ledger().deliver(r, inDoubt));
        }
        clock.advance(std::chrono::hours(25));
    }

    // The kitchen printer's connections that carried a ticket of the order.
    int ticketsFor(qint64 number) const
    {
        const QByteArray text = QByteArray::number(number);
        const QList<QByteArray> received = kitchen.connections();
        return int(std::count_if(received.begin(), received.end(),
            [&text](const QByteArray &bytes) { return bytes.contains(text); }));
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
// also when every order comes round again. The copies held for the paused printer that make room
// are named to staff.
TEST_F(BrokenPrinters, AResettingAndARefusingPrinterNeverStopTheWorkingOne)
{
    label.setMode(FakePrinter::Mode::Refuse);
    constexpr int kOrders = 1000;
    testing_support::LogCapture log;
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
    // Its held copies make room once the ledger is full: never without a word.
    expectNoCopyLostSilently(kOrders, 1, log);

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

// Several printers that reset every connection, beside a working one, 100 orders: the working
// printer prints every ticket once, and each copy for the others is in Print history (in doubt
// or held for staff) or was named to staff when the ledger had to let it go. Copies in doubt of
// all the printers together never fill the ledger.
TEST_F(BrokenPrinters, ResettingPrintersTogetherNeverStopTheWorkingOne)
{
    constexpr int kResetting = 8;
    constexpr int kOrders = 100;
    addResettingStations(kResetting);
    testing_support::LogCapture log;
    for (int n = 1; n <= kOrders; ++n) {
        awaitTask(manager->printReceipt(QStringLiteral("o%1").arg(n), PrintType::Kitchen));
        clock.advance(6s);
    }
    ASSERT_TRUE(waitUntil([&] { return kitchen.closedConnectionCount() == kOrders; }))
        << "closed " << kitchen.closedConnectionCount() << " of " << kitchen.connectionCount()
        << "; " << toasts.join('\n').toStdString();
    const QList<QByteArray> received = kitchen.connections();
    const QSet<QByteArray> tickets(received.begin(), received.end());
    EXPECT_EQ(tickets.size(), kOrders) << "one ticket of each order";
    EXPECT_TRUE(std::none_of(toasts.begin(), toasts.end(),
        [](const QString &t) { return t.contains(QStringLiteral("nearly full")); }));

    expectNoCopyLostSilently(kOrders, kResetting, log);
}

// A job of any size prints: its labels are not copies in doubt and hold no other printer up.
// After it, the next ticket for a working printer prints as well.
struct LabelJob
{
    const char *name;
    qint64 labels;
    // Every label still shows in Print history: more than the ledger's records are shown as long
    // as the ledger has room (printed ones make room for the next).
    bool wholeInHistory;
};
inline void PrintTo(const LabelJob &job, std::ostream *out)
{
    *out << job.name;
}

class LargeLabelJob : public BrokenPrinters, public ::testing::WithParamInterface<LabelJob>
{
};

TEST_P(LargeLabelJob, PrintsWholeAndTheNextTicketPrints)
{
    const qint64 count = GetParam().labels;
    receipts->labels = count;
    EXPECT_TRUE(awaitTask(manager->printReceipt("o7", PrintType::Label)))
        << toasts.join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return labelsReceived() == count; })) << labelsReceived();
    const QList<QByteArray> received = label.connections();
    QSet<QByteArray> distinct(received.begin(), received.end());
    distinct.remove(QByteArray());
    EXPECT_EQ(distinct.size(), count) << "each label once";
    const QList<PrintDeliveryRecord> labels = copiesOf("o7", PrintType::Label);
    if (GetParam().wholeInHistory) {
        EXPECT_EQ(labels.size(), count) << "Print history shows the whole job";
    }
    EXPECT_TRUE(std::all_of(labels.begin(), labels.end(),
        [](const PrintDeliveryRecord &r) { return r.status == PrintDeliveryStatus::dispatched; }));

    awaitTask(manager->printReceipt("o8", PrintType::Kitchen));
    ASSERT_TRUE(waitUntil([&] { return kitchen.closedConnectionCount() == 1; }));
    // And the job again sends nothing more.
    awaitTask(manager->printReceipt("o7", PrintType::Label));
    EXPECT_EQ(labelsReceived(), count);
    EXPECT_TRUE(std::none_of(toasts.begin(), toasts.end(),
        [](const QString &t) { return t.contains(QStringLiteral("nearly full")); }));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeLabelJob,
    ::testing::Values(
        LabelJob { "six_hundred", 600, true }, LabelJob { "a_thousand", 1000, false }),
    testing_support::rowName);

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

// After a kill in a run of labels, the next start sends the labels recorded and never sent from
// the ledger's own bytes, without waiting for the order to come round again: each prints once,
// and the copy in doubt waits for staff.
TEST_F(BrokenPrinters, LabelsNeverSentGoOutAtTheNextStart)
{
    killedInALabelRun();
    service = makeService();
    awaitTask(service->warnOnPendingDeliveries());
    ASSERT_TRUE(waitUntil([this] { return labelsReceived() == 239; })) << labelsReceived();
    const QList<PrintDeliveryRecord> labels = copiesOf("o7", PrintType::Label);
    ASSERT_EQ(labels.size(), 400);
    for (int i = 0; i < 400; ++i) {
        EXPECT_EQ(labels.at(i).status,
            i == 160 ? PrintDeliveryStatus::uncertain : PrintDeliveryStatus::dispatched)
            << i;
    }
    EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(),
        [](const QString &t) { return t.startsWith(QStringLiteral("Saved printing")); }));
    // Another start sends nothing more.
    awaitTask(makeService()->warnOnPendingDeliveries());
    EXPECT_EQ(labelsReceived(), 239);
}

// After a kill in the middle of a 400-label run: 160 printed, the 161st in doubt, the rest
// recorded and never sent. The next run prints the 239 others once, without the one in doubt,
// which waits for staff; closing it marks it closed, never printed.
TEST_F(BrokenPrinters, ACopyInDoubtHoldsOnlyItself)
{
    killedInALabelRun();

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

// A kitchen ticket printed at one station while another station's printer refused it: the job is
// unfinished, and a run of 600 labels makes the ledger let the printed copy go. When the order
// comes round again (in the same run, or after a restart) the refused copy is sent again, and the
// printed one is not made anew: the working printer receives the ticket once.
struct OrderAgain
{
    const char *name;
    bool restart;
};
inline void PrintTo(const OrderAgain &row, std::ostream *out)
{
    *out << row.name;
}

class PrintedCopyMadeRoom : public BrokenPrinters, public ::testing::WithParamInterface<OrderAgain>
{
};

TEST_P(PrintedCopyMadeRoom, TheWorkingStationGetsTheTicketOnce)
{
    resetting.setMode(FakePrinter::Mode::Refuse);
    receipts->labels = 600;
    EXPECT_FALSE(awaitTask(manager->printReceipt("o7001", PrintType::Kitchen)));
    ASSERT_TRUE(waitUntil([&] { return ticketsFor(7001) == 1; }));
    EXPECT_TRUE(awaitTask(manager->printReceipt("o7002", PrintType::Label)));
    const QList<PrintDeliveryRecord> left = copiesOf("o7001", PrintType::Kitchen);
    ASSERT_EQ(left.size(), 1) << "the labels made room from the printed copy";
    EXPECT_EQ(left.first().target, kResettingIp);
    EXPECT_EQ(left.first().status, PrintDeliveryStatus::notSent);

    if (GetParam().restart) {
        manager.reset();
        service.reset();
        PrinterService::forgetPrinterFailures();
        ASSERT_NO_FATAL_FAILURE(startPrinting());
    }
    EXPECT_FALSE(awaitTask(manager->printReceipt("o7001", PrintType::Kitchen)));
    const QList<PrintDeliveryRecord> again = copiesOf("o7001", PrintType::Kitchen);
    EXPECT_EQ(again.size(), 1) << "nothing of the printed copy is recorded again";
    for (const PrintDeliveryRecord &r : again) {
        if (r.target == kResettingIp) {
            EXPECT_EQ(r.attempts, 2) << "the refused copy is sent again";
        }
    }
    // The next ticket for the kitchen shows that the printer took everything sent before it.
    awaitTask(manager->printReceipt("o7003", PrintType::Kitchen));
    ASSERT_TRUE(waitUntil([&] {
        return ticketsFor(7003) == 1
            && kitchen.closedConnectionCount() == kitchen.connectionCount();
    }));
    EXPECT_EQ(ticketsFor(7001), 1) << "printed twice by itself";
}

INSTANTIATE_TEST_SUITE_P(Rows, PrintedCopyMadeRoom,
    ::testing::Values(OrderAgain { "same_run", false }, OrderAgain { "after_a_restart", true }),
    testing_support::rowName);

// A station's copy that never printed is let go to make room, and staff are told to print the
// order again: printed again from the order, the ticket goes to that station only, once; the
// station that printed it does not get it twice. Printed again after that, it goes everywhere.
TEST_F(BrokenPrinters, PrintingTheOrderAgainSendsOnlyTheCopyLostForRoom)
{
    resetting.setMode(FakePrinter::Mode::Refuse);
    EXPECT_FALSE(awaitTask(manager->printReceipt("o7001", PrintType::Kitchen)));
    ASSERT_TRUE(waitUntil([&] { return ticketsFor(7001) == 1; }));
    // The ledger fills and lets both of the ticket's copies go: the printed one, then the
    // refused one.
    fillWithCopiesInDoubt();
    ASSERT_TRUE(copiesOf("o7001", PrintType::Kitchen).isEmpty());
    resetting.setMode(FakePrinter::Mode::Accept);
    const auto ticketsAtTheBar = [this] {
        const QList<QByteArray> received = resetting.connections();
        return int(std::count_if(received.begin(), received.end(),
            [](const QByteArray &bytes) { return bytes.contains("7001"); }));
    };
    const Order order = awaitTask(receipts->getReceipt(QStringLiteral("o7001")));

    const KitchenPrintResult again = awaitTask(service->printKitchenWithResult(order));
    EXPECT_TRUE(again.allDispatched());
    EXPECT_TRUE(ordersToldLost().contains(QStringLiteral("7001")))
        << toasts.join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return ticketsAtTheBar() == 1; })) << ticketsAtTheBar();
    // The next ticket for the kitchen shows that the printer took everything sent before it.
    awaitTask(manager->printReceipt("o7003", PrintType::Kitchen));
    ASSERT_TRUE(waitUntil([&] {
        return ticketsFor(7003) == 1
            && kitchen.closedConnectionCount() == kitchen.connectionCount();
    }));
    EXPECT_EQ(ticketsFor(7001), 1) << "the station that printed got the ticket again";

    // The lost copy is printed: printing the order again is a plain reprint at every station.
    EXPECT_TRUE(awaitTask(service->printKitchenWithResult(order)).allDispatched());
    ASSERT_TRUE(waitUntil([&] { return ticketsFor(7001) == 2 && ticketsAtTheBar() == 2; }))
        << ticketsFor(7001) << " " << ticketsAtTheBar();
}

// The copies of many orders let go together: the notice names every order that lost one, for
// staff to print each again; none is left as a count.
TEST_F(BrokenPrinters, TheNoticeNamesEveryOrderThatLostACopyForRoom)
{
    resetting.setMode(FakePrinter::Mode::Refuse);
    constexpr int kOrders = 8;
    for (int n = 1; n <= kOrders; ++n) {
        EXPECT_FALSE(awaitTask(
            manager->printReceipt(QStringLiteral("o%1").arg(7100 + n), PrintType::Kitchen)));
    }
    fillWithCopiesInDoubt();
    awaitTask(manager->printReceipt("o7200", PrintType::Kitchen));
    const QSet<QString> told = ordersToldLost();
    for (int n = 1; n <= kOrders; ++n) {
        EXPECT_TRUE(told.contains(QString::number(7100 + n))) << n << "\n"
                                                              << toasts.join('\n').toStdString();
    }
}

// Of an order's three labels two printed and the third was refused, and the ledger let all three
// go to make room: printed again from the order, only the third label goes to the printer.
TEST_F(BrokenPrinters, PrintingLabelsAgainSendsOnlyTheLabelsLostForRoom)
{
    receipts->labels = 3;
    const QString job = PrintManager::printJobId("o7", PrintType::Label);
    for (int i = 0; i < 3; ++i) {
        PrintDeliveryRequest r;
        r.destination = QStringLiteral("label:__legacy__:0:%1").arg(i);
        r.document = QStringLiteral("Label");
        r.job = job;
        r.order = QStringLiteral("7");
        r.payload = QStringLiteral("XkZEXkZT");
        r.printerName = QStringLiteral("Label printer \u2014 label %1, copy 1").arg(i + 1);
        r.scope = service->deliveryScope();
        r.target = kLabelIp;
        const PrintDispatchOutcome outcome
            = i < 2 ? PrintDispatchOutcome::dispatched : PrintDispatchOutcome::notSent;
        const PrintDeliveryStore::Send send
            = [outcome]() -> QCoro::Task<PrintDispatchOutcome> { co_return outcome; };
        awaitTask(service->ledger().deliver(r, send));
    }
    fillWithCopiesInDoubt();
    ASSERT_TRUE(copiesOf("o7", PrintType::Label).isEmpty());
    const Order order = awaitTask(receipts->getReceipt(QStringLiteral("o7")));

    EXPECT_TRUE(awaitTask(service->printLabel(order)));
    ASSERT_TRUE(waitUntil([this] { return labelsReceived() == 1; })) << labelsReceived();
    EXPECT_TRUE(ordersToldLost().contains(QStringLiteral("7"))) << toasts.join('\n').toStdString();
    // Printed again once more, every label goes.
    EXPECT_TRUE(awaitTask(service->printLabel(order)));
    ASSERT_TRUE(waitUntil([this] { return labelsReceived() == 4; })) << labelsReceived();
    QList<QByteArray> received = label.connections();
    received.removeAll(QByteArray());
    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(received.first(), received.last()) << "the lost label is the third";
    EXPECT_NE(received.first(), received.at(1));
}

} // namespace broken_printers_test
