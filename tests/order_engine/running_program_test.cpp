// The live order engine as the running program starts it: the real root view over the service
// container, talking to the fake back office.
#include "root_fixture.h"

#include "order_processor.h"
#include "peripheral/escpos/printer_columns.h"
#include "root/controller_setup.h"
#include "server/json/server_document.h"
#include "shared/components/design/pos_toast.h"

#include "fake_printer.h"
#include "fake_push_channel.h"
#include "row_name.h"

#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

namespace order_engine_running_program_test {

using root_test::FakeResponse;
using testing_support::FakePrinter;
using namespace std::chrono_literals;
using testing_support::waitUntil;

class RunningEngineTest : public root_test::RootViewTest
{
protected:
    RunningEngineTest() { pushChannel = true; }
};

// Started with the root view, the engine follows the orders channel and confirms a pushed order;
// disposing the root stops it.
TEST_F(RunningEngineTest, ThePairedTerminalConfirmsAPushedOrderUntilTheRootGoes)
{
    server.cable().setPingInterval(std::chrono::milliseconds(0));
    server.on("GET", "/api/v3/orders", FakeResponse::json(QByteArray(R"({"data":[]})")));
    server.on("POST", "/api/v3/orders/p1/confirm",
        FakeResponse::json(QByteArray(
            R"({"data":{"id":"p1","type":"order","attributes":{"order_id":41,"created_at":"2026-01-05T10:00:00Z","order_status":"pending"},"relationships":{}}})")));
    pairBeforeStart();
    startApp();
    const auto engine = app_main::liveOrderEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->isRunning());
    const QString channel = QStringLiteral(R"({"channel":"OrdersChannel"})");
    ASSERT_TRUE(
        waitUntil([&] { return server.cable().subscribedIdentifiers().contains(channel); }));

    server.cable().broadcast(channel,
        R"({"body":{"data":{"id":"p1","type":"order","attributes":{"order_id":41,"created_at":"2026-01-05T10:00:00Z","order_status":"unconfirmed"},"relationships":{}}}})");
    ASSERT_TRUE(
        waitUntil([&] { return engine->getMetrics().value("totalProcessedOrders").toInt() == 1; }));
    EXPECT_EQ(server.requestsTo("POST", "/api/v3/orders/p1/confirm").size(), 1);
    EXPECT_TRUE(engine->getMetrics().value("websocketActive").toBool());

    app.reset();
    EXPECT_FALSE(engine->isRunning());
    EXPECT_FALSE(engine->getMetrics().value("websocketActive").toBool());
}

// A first start, unpaired: the engine's channel and polls need the terminal's key, so it waits
// for pairing instead of failing in front of staff on the pairing page; pairing starts it.
TEST_F(RunningEngineTest, AnUnpairedStartWaitsForPairingWithoutAFailureShown)
{
    server.cable().setPingInterval(std::chrono::milliseconds(0));
    server.on("GET", "/api/v3/orders", FakeResponse::json(QByteArray(R"({"data":[]})")));
    server.on("POST", "/api/v3/terminals/verify", FakeResponse::json(root_test::pairingAnswer()));
    const auto shownToasts = [&] {
        QStringList out;
        for (PosToast *toast : app->window()->findChildren<PosToast *>()) {
            if (toast->isVisible()) {
                out << toast->message();
            }
        }
        return out.join(QStringLiteral(" | ")).toStdString();
    };
    startApp();
    ASSERT_EQ(state().home(), MyAppState::Home::pairing);
    ASSERT_TRUE(waitForQuietNetwork());
    const auto engine = app_main::liveOrderEngine();
    ASSERT_TRUE(engine);
    EXPECT_FALSE(engine->isRunning());
    EXPECT_EQ(shownToasts(), "");
    // A store enabled again does not start it either.
    storeStatus->markDisabled(QStringLiteral("Subscription expired"));
    storeStatus->markEnabled();
    EXPECT_FALSE(engine->isRunning());

    typeInto(&MyAppState::handlePairingPin, QStringLiteral("K7Q2M9"));
    ASSERT_TRUE(waitUntil([&] { return state().home() == MyAppState::Home::signIn; }, 5s));
    EXPECT_TRUE(engine->isRunning());
    const QString channel = QStringLiteral(R"({"channel":"OrdersChannel"})");
    EXPECT_TRUE(
        waitUntil([&] { return server.cable().subscribedIdentifiers().contains(channel); }));
    EXPECT_EQ(shownToasts(), "");
}

const QString kCustomerPrinter = QStringLiteral("10.9.0.3");

// The running program with its customer printer: a raw-9100 printer on 127.0.0.1 at a port of its
// own stands for the customer printer's address.
class RunningEngineWithPrinterTest : public RunningEngineTest
{
protected:
    RunningEngineWithPrinterTest()
    {
        customer.setModelReply(FakePrinter::modelReplyFor("TM-T20"));
        printerNetwork.resolve = [this](const QString &, quint16) {
            return PrinterEndpoint { QStringLiteral("127.0.0.1"), customer.port() };
        };
        printerNetwork.discoverySubnets = [] { return QStringList(); };
    }

    // A paired terminal that prints a web order's customer receipt as soon as it arrives.
    void pairPrintingTerminal()
    {
        const QString settings = QStringLiteral(
            R"("customer_receipt": true, "auto_fire_web_orders": true, "auto_print_web_orders_instantly": true)");
        server.on("GET", "/api/v3/terminals/t-31",
            FakeResponse::json(root_test::terminalDocument(root_test::kTerminalId, settings)));
        const QByteArray answer = root_test::terminalDocument(root_test::kTerminalId,
            QStringLiteral(R"("api_key": "%1", )").arg(root_test::kApiKey) + settings);
        auto record = readServerDocument(answer, [](const ServerDocument &d) {
            return std::make_shared<TerminalDetails>(
                TerminalDetails::fromJson(d.resource(), d.included()));
        });
        testing_support::awaitTask(config->registerTerminal(record, answer));
        testing_support::awaitTask(config->setCustomerPrinter(kCustomerPrinter));
    }

    // Pushes an unconfirmed web order through the running program and checks, on one timeline
    // of the confirm POST and the printer's connections, that the receipt's connection came
    // first.
    void pushWebOrderAndCheckTheReceiptCameFirst()
    {
        server.cable().setPingInterval(std::chrono::milliseconds(0));
        server.on("GET", "/api/v3/orders", FakeResponse::json(QByteArray(R"({"data":[]})")));
        server.on("POST", "/api/v3/orders/w1/confirm",
            FakeResponse::json(QByteArray(
                R"({"data":{"id":"w1","type":"order","attributes":{"order_id":77,"created_at":"2026-01-05T10:00:00Z","order_status":"pending","is_weborder":true},"relationships":{}}})")));
        pairPrintingTerminal();

        QStringList timeline;
        QSet<int> opened;
        QObject listening; // ends the connections below with this call
        QObject::connect(&customer, &FakePrinter::bytesReceived, &listening, [&](int connection) {
            if (!opened.contains(connection)) {
                opened.insert(connection);
                timeline << QStringLiteral("printer connection %1").arg(connection);
            }
        });
        QObject::connect(&server, &testing_support::FakeBackOffice::requestReceived, &listening,
            [&](const testing_support::RecordedRequest &request) {
                if (request.method == "POST" && request.path.endsWith(QStringLiteral("/confirm"))) {
                    timeline << QStringLiteral("confirm");
                }
            });

        // As the start-up does before it shows the root view.
        app_main::fillControllerRegistry(services(), ControllerRegistry::global());
        startApp();
        const auto engine = app_main::liveOrderEngine();
        ASSERT_TRUE(engine);
        const QString channel = QStringLiteral(R"({"channel":"OrdersChannel"})");
        ASSERT_TRUE(
            waitUntil([&] { return server.cable().subscribedIdentifiers().contains(channel); }));
        server.cable().broadcast(channel,
            R"({"body":{"data":{"id":"w1","type":"order","attributes":{"order_id":77,"created_at":"2026-01-05T10:00:00Z","order_status":"unconfirmed","is_weborder":true},"relationships":{}}}})");
        ASSERT_TRUE(waitUntil(
            [&] { return engine->getMetrics().value("totalProcessedOrders").toInt() == 1; }, 10s));
        ASSERT_TRUE(waitUntil(
            [&] { return customer.closedConnectionCount() == customer.connectionCount(); }));

        // The receipt's connection: the one that carried more than the model query.
        int receipt = -1;
        const QList<QByteArray> connections = customer.connections();
        for (int i = 0; i < connections.size(); ++i) {
            if (connections.at(i).size() > FakePrinter::kModelQuery.size()) {
                receipt = i;
            }
        }
        ASSERT_GE(receipt, 0) << timeline.join(QStringLiteral(", ")).toStdString();
        const qsizetype printed
            = timeline.indexOf(QStringLiteral("printer connection %1").arg(receipt));
        const qsizetype confirmed = timeline.indexOf(QStringLiteral("confirm"));
        ASSERT_GE(printed, 0);
        ASSERT_GE(confirmed, 0);
        EXPECT_LT(printed, confirmed) << timeline.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(server.requestsTo("POST", "/api/v3/orders/w1/confirm").size(), 1);
    }

    FakePrinter customer;
};

// A pushed web order on a terminal that prints its customer receipt at once: the receipt reaches
// the printer before the order is confirmed. The confirm POST and the printer's connections are
// recorded on one timeline.
TEST_F(RunningEngineWithPrinterTest, TheCustomerReceiptIsPrintedBeforeThePushedOrderIsConfirmed)
{
    pushWebOrderAndCheckTheReceiptCameFirst();
}

struct OneAtATimeRow
{
    const char *name;
    std::chrono::milliseconds turnaround; // between one connection's end and the next taken
};
inline void PrintTo(const OneAtATimeRow &row, std::ostream *out)
{
    *out << row.name;
}

class OneConnectionPrinterTest : public RunningEngineWithPrinterTest,
                                 public ::testing::WithParamInterface<OneAtATimeRow>
{
};

// A raw-9100 printer serves one connection at a time: the receipt's connection waits in the
// printer's queue until the model query's has ended, and still reaches the printer before the
// order is confirmed.
TEST_P(OneConnectionPrinterTest, TheCustomerReceiptStillComesBeforeTheConfirmation)
{
    customer.setOneAtATime(true, GetParam().turnaround);
    pushWebOrderAndCheckTheReceiptCameFirst();
}

// The printer is still busy with another sender's connection when the receipt comes: the
// receipt's connection waits unread in the printer's queue, and the order is confirmed only once
// the printer has taken it, not when its bytes went into that queue.
TEST_F(RunningEngineWithPrinterTest, ABusyPrinterTakesTheReceiptBeforeTheConfirmation)
{
    customer.setOneAtATime(true);
    QTcpSocket other;
    other.connectToHost(QStringLiteral("127.0.0.1"), customer.port());
    ASSERT_TRUE(other.waitForConnected(1000));
    other.write("another job");
    ASSERT_TRUE(waitUntil([this] { return customer.connectionCount() == 1; }));
    // Longer than a printer once had to close the receipt's connection, well within the bound
    // on the automatic receipt.
    QTimer::singleShot(2000ms, &other, [&other] { other.disconnectFromHost(); });
    pushWebOrderAndCheckTheReceiptCameFirst();
}

INSTANTIATE_TEST_SUITE_P(Table, OneConnectionPrinterTest,
    ::testing::Values(OneAtATimeRow { "takes_the_next_at_once", 0ms },
        OneAtATimeRow { "busy_a_moment_between_connections", 300ms }),
    testing_support::rowName);

} // namespace order_engine_running_program_test
