// The printer service's ledger operations against fake printers on 127.0.0.1.
#include "disk_syncs.h"
#include "ledger_fixture.h"
#include "transport_fixture.h"

#include "server/dto/terminal_details.h"

namespace {

using testing_support::FakePrinter;
using testing_support::waitUntil;

const QString kPrinterA = QStringLiteral("10.0.0.5");
const QString kPrinterB = QStringLiteral("10.0.0.6");
const QByteArray kTicket = QByteArrayLiteral("\x1b@ticket\n");

class PrinterLedger : public TransportTest
{
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        options.flushTimeout = 300ms;
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T1");
        terminal->storeId = QStringLiteral("S9");
        terminal->apiKey = QStringLiteral("key");
        awaitTask(config->registerTerminal(terminal));
        PrinterService::setPrintingToastPresenter(
            { [this] { return screenShown; }, [this](const QString &m) { toasts << m; } });
    }
    void TearDown() override
    {
        PrinterService::setPrintingToastPresenter({});
        TransportTest::TearDown();
    }

    PrintDeliveryRequest request(const std::shared_ptr<PrinterService> &service,
        const QString &destination, const QString &target)
    {
        PrintDeliveryRequest r = copyRequest(PrinterService::jobFor({}), destination);
        r.scope = service->scopeFor({});
        r.target = target;
        return r;
    }

    PrintDeliveryRecord sendingRecord(const std::shared_ptr<PrinterService> &service,
        const QString &target, const QByteArray &bytes)
    {
        PrintDeliveryRecord r = storedRecord(
            PrinterService::jobFor({}), PrintDeliveryStatus::prepared, clock.now(), 0);
        r.scope = service->deliveryScope();
        r.target = target;
        r.payload = QString::fromLatin1(bytes.toBase64());
        return r;
    }

    testing_support::ManualClock clock;
    bool screenShown = true;
    QStringList toasts;
};

TEST_F(PrinterLedger, ScopeNamesApiStoreAndTerminal)
{
    const auto service = makeService();
    EXPECT_EQ(service->deliveryScope(), R"(["https://api.example.test/","S9","T1"])");
    const PrintContext context { QStringLiteral("abc"), QStringLiteral("other") };
    EXPECT_EQ(service->scopeFor(context), "other");
    EXPECT_EQ(PrinterService::jobFor(context), "abc");
    EXPECT_EQ(service->scopeFor({}), service->deliveryScope());
    EXPECT_EQ(PrinterService::jobFor({}).size(), 32);
}

TEST_F(PrinterLedger, BatchSendsEveryPreparedCopyAndRecordsIt)
{
    FakePrinter printer;
    routes.insert(kPrinterA, Route { printer.port(), closed.port() });
    const auto service = makeService();
    const PrintDeliveryRecord a
        = awaitTask(service->prepareDelivery(kTicket, request(service, "kitchen:4:0", kPrinterA)));
    const PrintDeliveryRecord b
        = awaitTask(service->prepareDelivery(kTicket, request(service, "kitchen:4:1", kPrinterA)));
    EXPECT_EQ(printer.connectionCount(), 0) << "preparing sends nothing";

    EXPECT_TRUE(awaitTask(service->dispatchBatch({ a, b })));
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 2; }));
    EXPECT_EQ(printer.connections(), QList<QByteArray>({ kTicket + kBeep, kTicket + kBeep }));
    for (const auto &r : awaitTask(service->getPrintDeliveries())) {
        EXPECT_EQ(r.status, PrintDeliveryStatus::dispatched);
        EXPECT_FALSE(r.payload.has_value());
    }
    EXPECT_TRUE(toasts.isEmpty());

    // The same job again finds its copies dispatched: nothing more is sent.
    EXPECT_TRUE(awaitTask(service->dispatchBatch({ a, b })));
    EXPECT_EQ(printer.connectionCount(), 2);
}

TEST_F(PrinterLedger, FailedCopyShowsTheToastAndRetryRebindsToANewPrinter)
{
    FakePrinter printer;
    routes.insert(kPrinterB, Route { printer.port(), closed.port() });
    const auto service = makeService();
    const PrintDeliveryRecord r
        = awaitTask(service->prepareDelivery(kTicket, request(service, "kitchen:K1:0", kPrinterA)));
    EXPECT_FALSE(awaitTask(service->dispatchBatch({ r })));
    EXPECT_EQ(toasts,
        QStringList { "Printing needs attention. Check paper, then reprint from Print history." });
    EXPECT_EQ(
        awaitTask(service->getPrintDeliveries()).first().status, PrintDeliveryStatus::notSent);

    awaitTask(config->setKitchenPrinterIp("K1", kPrinterB));
    const PrintDeliveryRecord after = awaitTask(makeService()->retryPrintDelivery(r));
    EXPECT_EQ(after.status, PrintDeliveryStatus::dispatched);
    EXPECT_EQ(after.target, kPrinterB);
    EXPECT_EQ(after.attempts, 2);
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 1; }));
    EXPECT_EQ(printer.allBytes(), kTicket + kBeep);
}

TEST_F(PrinterLedger, RetryWithoutAnyPrinterAddressIsRefusedAndSendsNothing)
{
    const auto service = makeService();
    const PrintDeliveryRecord r
        = awaitTask(service->prepareDelivery(kTicket, request(service, "dispatch", QString())));
    try {
        awaitTask(service->retryPrintDelivery(r));
        FAIL() << "retry without a printer must be refused";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "Select a printer in Settings before retrying.");
    }
    const auto stored = awaitTask(service->getPrintDeliveries());
    EXPECT_EQ(stored.first().status, PrintDeliveryStatus::prepared);
    EXPECT_EQ(stored.first().attempts, 0);
    EXPECT_EQ(resolved, 0);
}

TEST_F(PrinterLedger, AnotherTerminalsRecordIsRefusedEverywhere)
{
    FakePrinter printer;
    routes.insert(kPrinterA, Route { printer.port(), closed.port() });
    const auto service = makeService();
    PrintDeliveryRecord mine
        = awaitTask(service->prepareDelivery(kTicket, request(service, "customer", kPrinterA)));
    PrintDeliveryRecord foreign = mine;
    foreign.scope = R"(["https://api.example.test/","S9","T2"])";
    const auto refusal = [](auto task, const char *text) {
        try {
            awaitTask(std::move(task));
            ADD_FAILURE() << "expected: " << text;
        } catch (const StateError &e) {
            EXPECT_STREQ(e.what(), text);
        }
    };
    refusal(service->resolvePrintDelivery(foreign), "This print job belongs to another terminal.");
    refusal(service->retryPrintDelivery(foreign), "This print job belongs to another terminal.");
    refusal(service->dispatchPrepared(foreign), "Terminal changed while preparing this print job.");
    PrintDeliveryRecord gone = mine;
    gone.job = "feedfeedfeedfeedfeedfeedfeedfeed";
    refusal(service->retryPrintDelivery(gone), "This print job is no longer available.");
    EXPECT_EQ(awaitTask(service->sendRecord(foreign)), PrintDispatchOutcome::notSent);
    EXPECT_EQ(printer.connectionCount(), 0);
    EXPECT_EQ(
        awaitTask(service->getPrintDeliveries()).first().status, PrintDeliveryStatus::prepared);
}

TEST_F(PrinterLedger, SendsToOnePrinterTakeTurnsAcrossServices)
{
    // The printer never drains, so each send holds its connection until the flush time runs out.
    // Every connection attempt asks the fixture for the printer's endpoint (`resolved`).
    FakePrinter printer;
    printer.setMode(FakePrinter::Mode::Stall);
    routes.insert(kPrinterA, Route { printer.port(), closed.port() });
    const QByteArray big(24 * 1024 * 1024, 'x');
    const auto first = makeService();
    const auto second = makeService();
    int connectionsWhenFirstEnded = -1;
    const auto watchFirst = [&]() -> QCoro::Task<PrintDispatchOutcome> {
        const PrintDispatchOutcome o
            = co_await first->sendRecord(sendingRecord(first, kPrinterA, big));
        connectionsWhenFirstEnded = resolved;
        co_return o;
    };
    auto one = watchFirst();
    auto two = second->sendRecord(sendingRecord(second, kPrinterA, big));
    // Each send writes 24 MB into the ledger and the socket: slow on a busy machine.
    EXPECT_EQ(awaitTask(std::move(one), 120s), PrintDispatchOutcome::uncertain);
    EXPECT_EQ(awaitTask(std::move(two), 120s), PrintDispatchOutcome::uncertain);
    EXPECT_EQ(connectionsWhenFirstEnded, 1) << "the second send waited for the first";
    EXPECT_EQ(resolved, 2);
}

TEST_F(PrinterLedger, SendsToTwoPrintersRunTogether)
{
    FakePrinter a;
    FakePrinter b;
    a.setMode(FakePrinter::Mode::Stall);
    b.setMode(FakePrinter::Mode::Stall);
    routes.insert(kPrinterA, Route { a.port(), closed.port() });
    routes.insert(kPrinterB, Route { b.port(), closed.port() });
    const QByteArray big(24 * 1024 * 1024, 'x');
    // Each send holds its printer for the flush time: long enough that, on a busy machine too,
    // the second send starts while the first still holds its printer.
    options.flushTimeout = 3s;
    const auto service = makeService();
    int ended = 0;
    const auto send = [&](QString target) -> QCoro::Task<void> {
        co_await service->sendRecord(sendingRecord(service, target, big));
        ++ended;
    };
    auto one = send(kPrinterA);
    auto two = send(kPrinterB);
    EXPECT_TRUE(waitUntil([&] { return resolved == 2 || ended > 0; }));
    EXPECT_EQ(resolved, 2);
    EXPECT_EQ(ended, 0) << "both printers were being sent to while neither send had ended";
    awaitTask(std::move(one), 120s);
    awaitTask(std::move(two), 120s);
}

// The disk under the ledger's file fills up while a copy its printer refused waits for staff. The
// next print is refused for want of room, and the ledger tries to make room from the waiting copy
// but cannot save even then: staff are not told that the copy was lost (reprinting its order and
// retrying the copy would print it twice), and it still waits in Print history.
TEST_F(PrinterLedger, AFullDiskTellsOfNoLostCopyAndKeepsTheWaitingOne)
{
    print_ledger_test::DiskSyncs disk;
    // The ledger lives in a file beside file-kept preferences (opened while `disk` watches).
    const auto filed = std::make_shared<SettingsPreferencesStore>(tempPath("preferences.ini"));
    config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
        R"({"apiUrl":"https://api.example.test/","useWebSockets":false})", filed);
    auto terminal = std::make_shared<TerminalDetails>();
    terminal->id = QStringLiteral("T1");
    terminal->storeId = QStringLiteral("S9");
    terminal->apiKey = QStringLiteral("key");
    awaitTask(config->registerTerminal(terminal));
    const auto service = makeService();
    const PrintDeliveryRecord waiting
        = awaitTask(service->prepareDelivery(kTicket, request(service, "customer", kPrinterA)));
    EXPECT_FALSE(awaitTask(service->dispatchBatch({ waiting })));
    clock.advance(10s);
    toasts.clear();

    disk.full = true;
    EXPECT_THROW(
        awaitTask(service->prepareDelivery(kTicket, request(service, "dispatch", kPrinterA))),
        PrintDeliveryQuotaException);
    disk.full = false;
    EXPECT_EQ(toasts, QStringList()) << "no copy was lost";

    const QList<PrintDeliveryRecord> kept = awaitTask(makeService()->getPrintDeliveries());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().id(), waiting.id());
    EXPECT_EQ(kept.first().status, PrintDeliveryStatus::notSent);
}

// Paired again, with another back office, while copies wait for staff: they belong to no printing
// of the new pairing and are set aside. Staff are told how many, see them in Print history (they
// cannot print here) and close them there; then nothing more is said of them.
TEST_F(PrinterLedger, CopiesLeftWaitingByAnEarlierPairingAreToldListedAndClosable)
{
    FakePrinter stalled;
    stalled.setMode(FakePrinter::Mode::Stall);
    routes.insert(kPrinterB, Route { stalled.port(), closed.port() });
    const auto before = makeService();
    const PrintDeliveryRecord refused
        = awaitTask(before->prepareDelivery(kTicket, request(before, "customer", kPrinterA)));
    const PrintDeliveryRecord unsure
        = awaitTask(before->prepareDelivery(kTicket, request(before, "dispatch", kPrinterB)));
    const PrintDeliveryRecord printed
        = awaitTask(before->prepareDelivery(kTicket, request(before, "kitchen:1:0", "")));
    EXPECT_FALSE(awaitTask(before->dispatchBatch({ refused, unsure })));
    awaitTask(before->resolvePrintDelivery(printed));

    auto terminal = std::make_shared<TerminalDetails>();
    terminal->id = QStringLiteral("T9");
    terminal->storeId = QStringLiteral("S1");
    terminal->apiKey = QStringLiteral("key");
    awaitTask(config->registerTerminal(terminal));
    const auto after = makeService();
    clock.advance(10s);
    toasts.clear();
    awaitTask(after->warnOnPendingDeliveries());
    EXPECT_EQ(toasts,
        QStringList { "2 print copies left waiting by an earlier pairing of this terminal were set "
                      "aside: they will not print here. Check them in Print history, then close "
                      "them." });

    const QList<PrintDeliveryRecord> listed = awaitTask(after->getPrintDeliveries());
    QStringList ids;
    for (const PrintDeliveryRecord &r : listed) {
        ids << r.id();
        EXPECT_FALSE(r.payload.has_value()) << "a copy set aside does not print here";
    }
    EXPECT_EQ(ids, QStringList({ refused.id(), unsure.id() }));
    EXPECT_EQ(awaitTask(after->resolvePrintDelivery(listed.first())).status,
        PrintDeliveryStatus::resolved);
    EXPECT_EQ(awaitTask(after->resolveAllPrintDeliveries()), 1);
    EXPECT_TRUE(awaitTask(after->getPrintDeliveries()).isEmpty());
    clock.advance(10s);
    toasts.clear();
    awaitTask(after->warnOnPendingDeliveries());
    EXPECT_EQ(toasts, QStringList());
    EXPECT_EQ(stalled.connectionCount() + stalled.stalledConnectionCount(), 1)
        << "nothing set aside printed";
}

// A printer given a new address in Settings: the copies owed to its station go to the address as
// it is now when they are sent again by themselves, as a retry from Print history sends them, and
// nothing goes to the old one. Both ways a copy goes again by itself: the next start sends the
// copy recorded and never sent, and a job that comes round again sends its copy not sent before.
TEST_F(PrinterLedger, CopiesSentAgainByThemselvesGoToTheStationsAddressAsItIsNow)
{
    const QString kGone = QStringLiteral("10.0.0.7"); // answers nothing
    FakePrinter old;
    FakePrinter moved;
    routes.insert(kPrinterA, Route { old.port(), closed.port() });
    routes.insert(kPrinterB, Route { moved.port(), closed.port() });
    awaitTask(config->setKitchenPrinterIp("K1", kPrinterA));
    awaitTask(config->setKitchenPrinterIp("K2", kGone));
    const auto before = makeService();
    // The program ended before it sent this one.
    const PrintDeliveryRecord unsent
        = awaitTask(before->prepareDelivery(kTicket, request(before, "kitchen:K1:0", kPrinterA)));
    // This one was tried and not sent.
    PrintDeliveryRequest owed = request(before, "kitchen:K2:0", kGone);
    EXPECT_FALSE(
        awaitTask(before->dispatchBatch({ awaitTask(before->prepareDelivery(kTicket, owed)) })));

    awaitTask(config->setKitchenPrinterIp("K1", kPrinterB));
    awaitTask(config->setKitchenPrinterIp("K2", kPrinterB));
    clock.advance(10s);
    const auto after = makeService();
    awaitTask(after->warnOnPendingDeliveries());
    ASSERT_TRUE(waitUntil([&] { return moved.closedConnectionCount() == 1; }));

    // The job comes round again, made for the station's address as it is now; the ledger gives
    // back its stored copy.
    owed.target = kPrinterB;
    const PrintDeliveryRecord again = awaitTask(after->prepareDelivery(kTicket, owed));
    EXPECT_EQ(again.status, PrintDeliveryStatus::notSent);
    EXPECT_TRUE(awaitTask(after->dispatchBatch({ again })));
    ASSERT_TRUE(waitUntil([&] { return moved.closedConnectionCount() == 2; }));

    EXPECT_EQ(moved.connections(), QList<QByteArray>({ kTicket + kBeep, kTicket + kBeep }));
    EXPECT_EQ(old.connectionCount(), 0) << "nothing went to the old address";
    const QList<PrintDeliveryRecord> records = awaitTask(after->getPrintDeliveries());
    ASSERT_EQ(records.size(), 2);
    for (const PrintDeliveryRecord &r : records) {
        EXPECT_EQ(r.status, PrintDeliveryStatus::dispatched) << r.destination.toStdString();
        EXPECT_EQ(r.target, kPrinterB) << r.destination.toStdString();
    }
    EXPECT_EQ(records.first().id(), unsent.id());
}

TEST_F(PrinterLedger, PrintingToastIsThrottledAndNeedsAScreen)
{
    const auto service = makeService();
    screenShown = false;
    service->showSnackBar("hidden");
    screenShown = true;
    service->showSnackBar("first");
    clock.advance(4s);
    makeService()->showSnackBar("four seconds later");
    clock.advance(2s);
    service->showSnackBar("six seconds after the first");
    EXPECT_EQ(toasts, QStringList({ "first", "six seconds after the first" }));
}

TEST_F(PrinterLedger, PendingWarningLooksAtRecentOpenCopiesOnly)
{
    const auto service = makeService();
    const PrintDeliveryRecord r
        = awaitTask(service->prepareDelivery(kTicket, request(service, "customer", QString())));
    clock.advance(std::chrono::hours(24) + 1s);
    awaitTask(service->warnOnPendingDeliveries());
    EXPECT_TRUE(toasts.isEmpty()) << "a day-old open copy does not raise it";

    awaitTask(service->dispatchPrepared(r));
    clock.advance(10s);
    awaitTask(service->warnOnPendingDeliveries());
    EXPECT_EQ(toasts,
        QStringList {
            "Saved printing needs attention. Check paper, then retry from Print history." });
}

TEST_F(PrinterLedger, UnregisteredTerminalCannotPrintAndIsNotWarned)
{
    awaitTask(config->unregisterTerminal());
    const auto service = makeService();
    try {
        (void)service->deliveryScope();
        FAIL() << "printing needs a registered terminal";
    } catch (const StateError &e) {
        EXPECT_STREQ(e.what(), "Register this terminal before printing.");
    }
    awaitTask(service->warnOnPendingDeliveries());
    EXPECT_TRUE(toasts.isEmpty());
}

} // namespace
