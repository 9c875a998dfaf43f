// The program's close frees the service container: what is still on its way ends first.
#include "main/globals.h"
#include "main/service_container.h"
#include "peripheral/printing/printer_socket.h"
#include "server/http_client.h"
#include "server/json/reading_thread.h"

#include "await.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

QCoro::Task<void> sendAndNoteTheEnd(std::shared_ptr<HttpClient> client, QUrl url, bool *ended)
{
    HttpRequest request;
    request.url = url;
    try {
        co_await client->send(request);
    } catch (...) {
        // Cancelled: the close ended it.
    }
    *ended = true;
}

// A request to a server that never answers is on its way when the program closes. No event loop
// runs after the close, so the request's caller must have ended by the time the container is
// gone: left waiting, it and all it holds are never freed.
TEST(ProcessRelease, ARequestOnItsWayEndsBeforeTheContainerIsFreed)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection()) {
            accepted << socket;
        }
    });

    auto client = std::make_shared<HttpClient>();
    auto builder = std::make_unique<ServiceContainer::Builder>();
    builder->addSingle<HttpClient>([client](ServiceContainer &) { return client; });
    app_main::setContainer(builder->build());

    bool ended = false;
    auto sending = sendAndNoteTheEnd(client,
        QUrl(QStringLiteral("http://127.0.0.1:%1/api/v3/orders").arg(silent.serverPort())), &ended);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !accepted.isEmpty(); }));
    client.reset();

    app_main::releaseContainer();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(app_main::hasContainer());
    app_main::resetProcessStateForTests();
}

QCoro::Task<void> readAndNoteTheEnd(QSemaphore *started, std::shared_ptr<bool> ended)
{
    const auto slowRead = [started] {
        started->release();
        QThread::msleep(300);
        return 1;
    };
    co_await reading_thread::run(slowRead);
    *ended = true;
}

// A document still being read on the reading thread when the program closes: its reader must
// have its records, and have ended, before the services it goes on to use are freed.
TEST(ProcessRelease, AReadingOnItsWayEndsBeforeTheContainerIsFreed)
{
    app_main::setContainer(std::make_unique<ServiceContainer::Builder>()->build());
    QSemaphore started;
    const auto ended = std::make_shared<bool>(false);
    auto reading = readAndNoteTheEnd(&started, ended);
    started.acquire();
    ASSERT_FALSE(*ended);

    app_main::releaseContainer();
    EXPECT_TRUE(*ended);
    app_main::resetProcessStateForTests();
}

// A document on its way to a printer when the program closes: the printer took the connection
// and either reads nothing (the bytes cannot leave) or reads it all and never closes its side (the
// wait for its word). No event loop brings the printer's news after the close, so the send must
// have ended by the time the container is gone, and it must not claim the document printed.
struct PrintOnItsWay
{
    const char *name;
    qsizetype documentBytes;
    bool printerReads;
};

// A printer that takes connections and holds them open, reading only when asked (a Qt socket
// would close its side as soon as the sender closes its own).
class HeldOpenPrinter : public QTcpServer
{
public:
    ~HeldOpenPrinter() override
    {
        for (const qintptr connection : std::as_const(m_connections)) {
            ::close(int(connection));
        }
    }
    bool connected() const { return !m_connections.isEmpty(); }
    qint64 readAll()
    {
        for (const qintptr connection : std::as_const(m_connections)) {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::recv(int(connection), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
                m_received += got;
            }
        }
        return m_received;
    }

protected:
    void incomingConnection(qintptr connection) override { m_connections << connection; }

private:
    QList<qintptr> m_connections;
    qint64 m_received = 0;
};

class ProcessReleaseOfAPrint : public testing::TestWithParam<PrintOnItsWay>
{
protected:
    void TearDown() override { app_main::resetProcessStateForTests(); }
};

// Shared with the send, which may outlive a failed test.
struct PrintEnd
{
    bool ended = false;
    bool handedOver = false;
};

QCoro::Task<void> printAndNoteTheEnd(quint16 port, qsizetype bytes, std::shared_ptr<PrintEnd> end)
{
    try {
        const PrinterEndpoint printer { QStringLiteral("127.0.0.1"), port };
        PrinterSocket::Handle link
            = co_await printing::connectRaw(printer, std::chrono::seconds(10));
        const PrinterTransportOptions options;
        end->handedOver = co_await printing::sendDocument(*link, QByteArray(bytes, 'x'), options);
    } catch (...) {
        // The close ended the connection.
    }
    end->ended = true;
}

TEST_P(ProcessReleaseOfAPrint, EndsBeforeTheContainerIsFreedAndIsNotCountedAsPrinted)
{
    const PrintOnItsWay &print = GetParam();
    HeldOpenPrinter printer;
    ASSERT_TRUE(printer.listen(QHostAddress::LocalHost));
    app_main::setContainer(std::make_unique<ServiceContainer::Builder>()->build());

    const auto end = std::make_shared<PrintEnd>();
    auto printing = printAndNoteTheEnd(printer.serverPort(), print.documentBytes, end);
    if (print.printerReads) {
        ASSERT_TRUE(
            testing_support::waitUntil([&] { return printer.readAll() == print.documentBytes; }));
    } else {
        ASSERT_TRUE(testing_support::waitUntil([&] { return printer.connected(); }));
    }
    ASSERT_FALSE(end->ended);

    app_main::releaseContainer();
    EXPECT_TRUE(end->ended);
    EXPECT_FALSE(end->handedOver);
}

INSTANTIATE_TEST_SUITE_P(Printing, ProcessReleaseOfAPrint,
    testing::Values(PrintOnItsWay { "WaitingForThePrintersWord", 64, true },
        PrintOnItsWay { "BytesThatCannotLeave", 64 * 1024 * 1024, false }),
    [](const testing::TestParamInfo<PrintOnItsWay> &info) { return std::string(info.param.name); });

} // namespace
