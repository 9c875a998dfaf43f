// Automatic printing after the print ledger's file was cut short while the program was down: a
// ticket that printed before is not printed again by itself, and a copy that had not printed
// still waits in Print history, with a notice naming its order where the ledger lost it. Fake
// printers on 127.0.0.1, the terminal's stores in files.
#include "manual_clock.h"
#include "receipt_orders.h"
#include "row_name.h"
#include "started_printing.h"
#include "transport_fixture.h"

#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/printing/print_ledger_database.h"
#include "peripheral/track_receipts_controller.h"
#include "platform/credential_store.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"

#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace cut_ledger_test {

using namespace receipt_orders;
using testing_support::awaitTask;
using testing_support::FakePrinter;
using testing_support::waitUntil;

const QString kKitchenIp = QStringLiteral("10.6.0.1");
const QString kBarIp = QStringLiteral("10.6.0.2");
const QString kColdIp = QStringLiteral("10.6.0.3");
constexpr int kOrders = 40;

// Order n is one to four pizzas, each for the kitchen station "k1", the bar station "b1" and the
// cold station "c1", so that its tickets' lengths vary; its number is 500+n.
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
        const KitchenPrinter kitchen { .id = QStringLiteral("k1"),
            .name = QStringLiteral("Kitchen") };
        const KitchenPrinter bar { .id = QStringLiteral("b1"), .name = QStringLiteral("Bar") };
        const KitchenPrinter cold { .id = QStringLiteral("c1"), .name = QStringLiteral("Cold") };
        const QStringList pizzas { QStringLiteral("Margherita"), QStringLiteral("Diavola"),
            QStringLiteral("Funghi"), QStringLiteral("Capricciosa") };
        QList<CartItem> lines;
        for (qsizetype i = 0; i <= o.orderId % pizzas.size(); ++i) {
            OrderProduct pizza = product(pizzas.at(i), 1, 9.5);
            pizza.kitchenPrinters = { kitchen, bar, cold };
            lines.append(line(pizzas.at(i), 1, 9.5, { pizza }));
        }
        o.cartItems = lines;
        co_return o;
    }
};

constexpr qint64 kPage = 4096;

// How much of the ledger file is left: the number of its 4 KiB pages kept from its start.
struct Cut
{
    const char *name;
    std::function<qint64(const QByteArray &file)> kept;
};

// The first page that holds anything of an order's bar copy (its row, or its entry in the
// ledger's index) while the order's kitchen copy lies on a page before it: cut there, the
// kitchen copy of that order is kept, and nothing is left of its bar copy. 0 when no order's
// copies lie so.
qint64 pageSplittingAnOrder(const QByteArray &file)
{
    const auto firstPage = [&file](const QList<QByteArray> &traces) -> qint64 {
        qint64 first = -1;
        for (const QByteArray &trace : traces) {
            const qsizetype at = file.indexOf(trace);
            if (at >= 0 && (first < 0 || at / kPage < first)) {
                first = at / kPage;
            }
        }
        return first;
    };
    for (int n = 1; n <= kOrders; ++n) {
        const QByteArray job
            = QStringLiteral(R"(["receipt","o%1","Kitchen","Auto"])").arg(n).toUtf8();
        // The row's body, and the identity as the row's columns and the index hold it.
        const auto traces = [&job, n](const char *station) {
            const QByteArray destination = QByteArray("kitchen:") + station + ":0";
            return QList<QByteArray> {
                QStringLiteral(
                    R"("job":"[\"receipt\",\"o%1\",\"Kitchen\",\"Auto\"]","destination":")")
                        .arg(n)
                        .toUtf8()
                    + destination + '"',
                job + destination
            };
        };
        const qint64 kitchenPage = firstPage(traces("k1"));
        const qint64 barPage = firstPage(traces("b1"));
        if (kitchenPage >= 0 && barPage > kitchenPage) {
            return barPage;
        }
    }
    return 0;
}

// The first cut after which some order keeps its bar copy whole (still to print, with its bytes)
// and nothing at all of its cold copy, also still to print, as the ledger reads the file cut
// there. 0 when no cut leaves an order so.
qint64 pageSplittingTheOpenCopiesOfAnOrder(const QByteArray &file)
{
    for (qint64 kept = 1; kept < file.size() / kPage; ++kept) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.sqlite"));
        {
            QFile cut(path);
            if (!cut.open(QIODevice::WriteOnly) || cut.write(file.left(kept * kPage)) < 0) {
                return 0;
            }
        }
        // Opening it rebuilds the ledger from what the cut file still holds.
        PrintLedgerDatabase(path).path();
        QHash<QString, QStringList> copies;
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cut-probe"));
            db.setDatabaseName(path);
            if (db.open()) {
                QSqlQuery rows(db);
                rows.exec(QStringLiteral("SELECT job, destination, body FROM print_deliveries"));
                while (rows.next()) {
                    copies[rows.value(0).toString()].append(rows.value(1).toString()
                        + (rows.value(2).toString().contains(QLatin1String("\"payload\":\""))
                                ? QStringLiteral(" whole")
                                : QString()));
                }
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cut-probe"));
        for (int n = 1; n <= kOrders; ++n) {
            const QStringList &of
                = copies.value(QStringLiteral(R"(["receipt","o%1","Kitchen","Auto"])").arg(n));
            if (of.contains(QStringLiteral("kitchen:b1:0 whole"))
                && !of.contains(QStringLiteral("kitchen:c1:0"))
                && !of.contains(QStringLiteral("kitchen:c1:0 whole"))) {
                return kept;
            }
        }
    }
    return 0;
}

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
        cold.setMode(FakePrinter::Mode::Refuse);
        for (const auto &[ip, printer] : { std::pair { kKitchenIp, &kitchen },
                 std::pair { kBarIp, &bar }, std::pair { kColdIp, &cold } }) {
            files->setValue(escpos::PrinterColumns::columnsPrefsKey(ip), 42);
            routes.insert(ip, Route { printer->port(), closed.port() });
        }
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), kKitchenIp));
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("b1"), kBarIp));
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("c1"), kColdIp));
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
        service = makeService();
        startPrintManager(files, service, receipts, config, records, manager);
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

    // Every station takes its tickets, so every order's print finishes.
    void printAllAtEveryStation()
    {
        bar.setMode(FakePrinter::Mode::Accept);
        cold.setMode(FakePrinter::Mode::Accept);
        printAll();
        ASSERT_TRUE(waitUntil([this] {
            return received(bar, kOrders) == 1 && received(cold, kOrders) == 1
                && kitchen.closedConnectionCount() == kitchen.connectionCount();
        }));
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
    FakePrinter cold;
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

// Every order's ticket printed in the kitchen while the bar and the cold station refused, so each
// document is left unfinished: its bar and cold copies are still to print. The program stops, the
// ledger file is cut short, and at the next start every order comes round again. The kitchen must
// not get any ticket a second time, and each bar and cold copy still waits in Print history; one
// the ledger lost waits in doubt (it cannot tell any more what became of it) and a notice names
// its order.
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
        const qint64 pages = file.size() / kPage;
        ASSERT_GE(pages, 4);
        const qint64 kept = GetParam().kept(file.readAll());
        ASSERT_GT(kept, 0);
        ASSERT_LT(kept, pages);
        ASSERT_TRUE(file.resize(kept * kPage));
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
        for (const QString &ip : { kBarIp, kColdIp }) {
            const auto copy = std::find_if(
                history.begin(), history.end(), [&number, &ip](const PrintDeliveryRecord &r) {
                    return r.order == number && r.target == ip;
                });
            ASSERT_NE(copy, history.end()) << "the copy of " << number.toStdString() << " for "
                                           << ip.toStdString() << " left Print history";
            EXPECT_TRUE(isOpenPrintDelivery(copy->status)) << number.toStdString();
            if (copy->status == PrintDeliveryStatus::uncertain) {
                EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(),
                    [&number](const QString &t) {
                        return t.contains(QStringLiteral("order ") + number);
                    }))
                    << "no notice names order " << number.toStdString();
            }
        }
    }
}

// A damaged ledger may have held copies no print record names (a reprint staff asked for, a copy
// an earlier damage left without its details): even when every print it knows of finished, staff
// hear that Print history was damaged and may have lost copies.
class CutLedgerOfFinishedPrints : public CutLedger
{
};

TEST_P(CutLedgerOfFinishedPrints, IsToldToStaffEvenWhenItNamesNoOrder)
{
    ASSERT_NO_FATAL_FAILURE(printAllAtEveryStation());
    stop();
    {
        QFile file(
            PrintLedgerDatabase::fileNameBeside(tempPath(QStringLiteral("preferences.ini"))));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 kept = GetParam().kept(file.readAll());
        ASSERT_GT(kept, 0);
        ASSERT_TRUE(file.resize(kept * kPage));
    }
    openStores();
    start();
    toasts.clear();
    printAll();
    EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(), [](const QString &t) {
        return t.startsWith(QStringLiteral("Print history was damaged"));
    })) << toasts.join(QLatin1Char('\n')).toStdString();
}

class DamagedLedgerRow : public CutLedger
{
};

// Every order printed at every station, so the records hold no print unfinished. The program
// stops and the ledger file is damaged: one order's bar copy keeps only its name (its row no
// longer reads) and the file must be rebuilt. That copy may or may not have printed, as far as
// the ledger can tell: it waits for staff in doubt with its order and printer, not as a copy of
// nobody, a notice names its order, and the bar does not print it again by itself.
TEST_F(DamagedLedgerRow, ACopyLeftWithoutItsDetailsTakesThemBackFromItsOrder)
{
    ASSERT_NO_FATAL_FAILURE(printAllAtEveryStation());
    stop();
    const QString path
        = PrintLedgerDatabase::fileNameBeside(tempPath(QStringLiteral("preferences.ini")));
    qint64 indexPage = 0;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral(
            R"(UPDATE print_deliveries SET body = 'x' WHERE job = '["receipt","o7","Kitchen","Auto"]' )"
            R"(AND destination = 'kitchen:b1:0')"));
        QSqlQuery root(db);
        ASSERT_TRUE(
            root.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index'")));
        ASSERT_TRUE(root.next());
        indexPage = root.value(0).toLongLong();
        root.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek((indexPage - 1) * kPage);
        file.write(QByteArray(kPage, '\x5a'));
    }
    openStores();
    start();
    toasts.clear();
    printAll();
    ASSERT_TRUE(
        waitUntil([this] { return kitchen.closedConnectionCount() == kitchen.connectionCount(); }));

    const QList<PrintDeliveryRecord> history = awaitTask(service->getPrintDeliveries());
    const auto copy
        = std::find_if(history.begin(), history.end(), [](const PrintDeliveryRecord &r) {
              return r.order == QLatin1String("507") && r.target == kBarIp;
          });
    ASSERT_NE(copy, history.end()) << "the bar copy of 507 is in Print history as nobody's";
    EXPECT_EQ(copy->status, PrintDeliveryStatus::uncertain);
    EXPECT_TRUE(std::any_of(toasts.begin(), toasts.end(), [](const QString &t) {
        return t.contains(QStringLiteral("order 507"));
    })) << toasts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(received(bar, 7), 1) << "printed again by itself";
}

INSTANTIATE_TEST_SUITE_P(Table, CutLedger,
    ::testing::Values(Cut { "cut_to_its_first_page", [](const QByteArray &) { return qint64(1); } },
        Cut { "cut_in_half", [](const QByteArray &file) { return file.size() / kPage / 2; } },
        Cut {
            "last_page_cut_away", [](const QByteArray &file) { return file.size() / kPage - 1; } },
        // An order's kitchen ticket is kept, its bar copy, still to print, is cut away.
        Cut { "cut_between_the_copies_of_an_order", pageSplittingAnOrder },
        // An order keeps its bar copy, still to print, and loses its cold one.
        Cut { "cut_between_the_open_copies_of_an_order", pageSplittingTheOpenCopiesOfAnOrder }),
    testing_support::rowName);

INSTANTIATE_TEST_SUITE_P(Table, CutLedgerOfFinishedPrints,
    ::testing::Values(Cut { "cut_to_its_first_page", [](const QByteArray &) { return qint64(1); } },
        Cut {
            "last_page_cut_away", [](const QByteArray &file) { return file.size() / kPage - 1; } }),
    testing_support::rowName);

} // namespace cut_ledger_test
