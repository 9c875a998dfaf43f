// Automatic printing after the print ledger's file was cut short while the program was down: a
// ticket that printed before is not printed again by itself, and a copy that had not printed
// still waits in Print history, with a notice naming its order where the ledger lost it. Fake
// printers on 127.0.0.1, the terminal's stores in files.
#include "manual_clock.h"
#include "receipt_orders.h"
#include "row_name.h"
#include "transport_fixture.h"

#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/printing/print_ledger_database.h"
#include "peripheral/track_receipts_controller.h"
#include "platform/credential_store.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"

#include <QFile>

#include <gtest/gtest.h>

namespace cut_ledger_test {

using namespace receipt_orders;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

const QString kKitchenIp = QStringLiteral("10.6.0.1");
const QString kBarIp = QStringLiteral("10.6.0.2");
constexpr int kOrders = 12;

// Order n is a pizza for the kitchen station "k1" and the bar station "b1"; its number is 500+n.
class TwoStationReceipts final : public OrderService
{
public:
    TwoStationReceipts()
        : OrderService(nullptr, nullptr)
    { }

    QCoro::Task<Order> getReceipt(QString orderId) override
    {
        Order o = paidByCard();
        o.id = orderId;
        o.orderId = 500 + orderId.mid(1).toLongLong();
        KitchenPrinter kitchen;
        kitchen.id = QStringLiteral("k1");
        kitchen.name = QStringLiteral("Kitchen");
        KitchenPrinter bar;
        bar.id = QStringLiteral("b1");
        bar.name = QStringLiteral("Bar");
        OrderProduct pizza = product(QStringLiteral("Margherita"), 1, 9.5);
        pizza.kitchenPrinters = { kitchen, bar };
        o.cartItems = QList<CartItem> { line(QStringLiteral("Margherita"), 1, 9.5, { pizza }) };
        co_return o;
    }
};

// How much of the ledger file is left: the number of its 4 KiB pages kept from its start.
struct Cut
{
    const char *name;
    std::function<qint64(qint64 pages)> kept;
};
inline void PrintTo(const Cut &c, std::ostream *out)
{
    *out << c.name;
}

class CutLedger : public TransportTest, public ::testing::WithParamInterface<Cut>
{
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        openStores();
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T1");
        terminal->apiKey = QStringLiteral("key");
        terminal->kitchen = true;
        awaitTask(config->registerTerminal(terminal));
        bar.setMode(FakePrinter::Mode::Refuse);
        for (const auto &[ip, printer] :
            { std::pair { kKitchenIp, &kitchen }, std::pair { kBarIp, &bar } }) {
            files->setValue(escpos::PrinterColumns::columnsPrefsKey(ip), 42);
            routes.insert(ip, Route { printer->port(), closed.port() });
        }
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), kKitchenIp));
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("b1"), kBarIp));
        PrinterService::setPrintingToastPresenter(
            { [] { return true; }, [this](const QString &m) { toasts << m; } });
        start();
    }
    void TearDown() override
    {
        stop();
        PrinterService::setPrintingToastPresenter({});
        TransportTest::TearDown();
    }

    // The preferences (the print records among them) and the print ledger beside them.
    void openStores()
    {
        files = std::make_shared<SettingsPreferencesStore>(
            tempPath(QStringLiteral("preferences.ini")));
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            R"({"apiUrl":"https://api.example.test/","useWebSockets":false})", files, credentials);
    }
    void start()
    {
        records = std::make_shared<TrackReceiptsController>(files);
        records->onInit();
        service = makeService();
        const auto kept = records;
        manager
            = std::make_shared<PrintManager>(service, receipts, config, [kept] { return kept; });
        ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
    }
    void stop()
    {
        manager.reset();
        service.reset();
        records.reset();
        config.reset();
        files.reset();
        // The ledger's last user is gone; the next look-up closes its file.
        PrintLedgerDatabase::forPreferences(std::make_shared<MemoryPreferencesStore>());
    }

    void printAll()
    {
        for (int n = 1; n <= kOrders; ++n) {
            awaitTask(manager->printReceipt(QStringLiteral("o%1").arg(n), PrintType::Kitchen));
        }
    }

    // How many connections brought the printer bytes of order n.
    static int received(const FakePrinter &printer, int n)
    {
        const QByteArray number = QByteArray::number(500 + n);
        int got = 0;
        for (const QByteArray &bytes : printer.connections()) {
            got += bytes.contains(number) ? 1 : 0;
        }
        return got;
    }

    FakePrinter kitchen;
    FakePrinter bar;
    std::shared_ptr<TwoStationReceipts> receipts = std::make_shared<TwoStationReceipts>();
    std::shared_ptr<SettingsPreferencesStore> files;
    std::shared_ptr<platform::CredentialStore> credentials
        = std::make_shared<platform::InMemoryCredentialStore>();
    std::shared_ptr<TrackReceiptsController> records;
    std::shared_ptr<PrinterService> service;
    std::shared_ptr<PrintManager> manager;
    testing_support::ManualClock clock;
    QStringList toasts;
};

// Every order's ticket printed in the kitchen while the bar refused, so each document is left
// unfinished: its bar copy is still to print. The program stops, the ledger file is cut short,
// and at the next start every order comes round again. The kitchen must not get any ticket a
// second time, and each bar copy still waits in Print history; one the ledger lost waits in doubt
// (it cannot tell any more what became of it) and a notice names its order.
TEST_P(CutLedger, NothingPrintsTwiceAndNoCopyLeavesHistorySilently)
{
    printAll();
    ASSERT_TRUE(
        waitUntil([this] { return kitchen.closedConnectionCount() == kitchen.connectionCount(); }));
    for (int n = 1; n <= kOrders; ++n) {
        ASSERT_EQ(received(kitchen, n), 1) << n;
    }
    stop();
    {
        QFile file(
            PrintLedgerDatabase::fileNameBeside(tempPath(QStringLiteral("preferences.ini"))));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 pages = file.size() / 4096;
        ASSERT_GE(pages, 4);
        ASSERT_TRUE(file.resize(GetParam().kept(pages) * 4096));
    }
    openStores();
    start();
    awaitTask(service->warnOnPendingDeliveries());
    toasts.clear();
    printAll();
    ASSERT_TRUE(
        waitUntil([this] { return kitchen.closedConnectionCount() == kitchen.connectionCount(); }));

    const QList<PrintDeliveryRecord> history = awaitTask(service->getPrintDeliveries());
    for (int n = 1; n <= kOrders; ++n) {
        EXPECT_EQ(received(kitchen, n), 1) << "order " << 500 + n << " printed again";
        const QString number = QString::number(500 + n);
        const auto barCopy
            = std::find_if(history.begin(), history.end(), [&number](const PrintDeliveryRecord &r) {
                  return r.order == number && r.target == kBarIp;
              });
        ASSERT_NE(barCopy, history.end())
            << "the bar copy of " << number.toStdString() << " left Print history";
        EXPECT_TRUE(isOpenPrintDelivery(barCopy->status)) << number.toStdString();
        if (barCopy->status == PrintDeliveryStatus::uncertain) {
            EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(),
                [&number](
                    const QString &t) { return t.contains(QStringLiteral("order ") + number); }))
                << "no notice names order " << number.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CutLedger,
    ::testing::Values(Cut { "cut_to_its_first_page", [](qint64) { return qint64(1); } },
        Cut { "cut_in_half", [](qint64 pages) { return pages / 2; } },
        Cut { "last_page_cut_away", [](qint64 pages) { return pages - 1; } }),
    testing_support::rowName);

} // namespace cut_ledger_test
