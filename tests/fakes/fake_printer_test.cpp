/*
 * Plays the client of a fake network printer over loopback TCP, and checks the bytes it records
 * per connection, its answer to the model query and its behaviour when switched off or destroyed.
 * Each test connects plain sockets, writes, and waits until the printer's own counters or byte log
 * show that the data has arrived. Those waits matter because client and printer progress
 * independently: a finished write or connect on one side says nothing about the other.
 */
#include "await.h"
#include "fake_printer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testing_support::FakePrinter;
using testing_support::waitUntil;

namespace {

// True means only that the TCP handshake is done, which the system completes before the server
// accepts the connection. A test that needs the printer to have noticed it must wait for the
// printer's own count or bytes.
bool connectTo(QTcpSocket &socket, const FakePrinter &printer)
{
    socket.connectToHost(printer.host(), printer.port());
    return socket.waitForConnected(2000);
}

TEST(FakePrinterTest, RecordsEachConnectionsBytesInOrderAndSignalsItsEnd)
{
    FakePrinter printer;
    QList<QPair<int, QByteArray>> closed;
    QObject::connect(
        &printer, &FakePrinter::connectionClosed, [&](int index, const QByteArray &bytes) {
            closed.append({ index, bytes });
        });
    // The lengths are explicit because the second job ends in a zero byte, which a plain C string
    // would lose: six letters, two command bytes and the zero make 9.
    const QList<QByteArray> jobs
        = { QByteArray("\x1b@receipt one\n", 14), QByteArray("second\x1dV\x00", 9) };

    for (const QByteArray &job : jobs) {
        QTcpSocket socket;
        ASSERT_TRUE(connectTo(socket, printer));
        // The log spans all connections, so the first three bytes of this job are awaited behind
        // whatever earlier jobs left there.
        const QByteArray earlier = printer.allBytes();
        socket.write(job.left(3));
        socket.flush();
        // The job arrives in two parts: the second is sent once the printer has the first.
        ASSERT_TRUE(waitUntil([&] { return printer.allBytes() == earlier + job.left(3); }));
        socket.write(job.mid(3));
        // Closes only after the pending bytes are written, so the second part of the job is not
        // lost.
        socket.disconnectFromHost();
        // No events have been handled since the disconnect, so the signal for this connection
        // cannot have been counted yet.
        const qsizetype before = closed.size();
        ASSERT_TRUE(waitUntil([&] { return closed.size() == before + 1; }));
    }
    EXPECT_EQ(printer.connections(), jobs);
    EXPECT_EQ(closed, (QList<QPair<int, QByteArray>> { { 0, jobs[0] }, { 1, jobs[1] } }));
    EXPECT_EQ(printer.closedConnectionCount(), 2);
    EXPECT_EQ(printer.allBytes(), jobs[0] + jobs[1]);
    EXPECT_EQ(printer.modelQueryCount(), 0);
}

TEST(FakePrinterTest, AnswersTheModelQueryEvenWhenItArrivesSplit)
{
    FakePrinter printer;
    printer.setModelReply(FakePrinter::modelReplyFor("TM-T88V"));
    QTcpSocket socket;
    ASSERT_TRUE(connectTo(socket, printer));

    // Only the first of the query's three bytes. The printer must record it, yet neither answer
    // nor count a query.
    socket.write("\x1d");
    socket.flush();
    ASSERT_TRUE(waitUntil([&] { return printer.allBytes() == "\x1d"; }));
    // Gives a premature answer time to show up before the two checks below.
    testing_support::spin();
    EXPECT_EQ(printer.modelQueryCount(), 0);
    EXPECT_EQ(socket.bytesAvailable(), 0);

    socket.write("IC");
    QByteArray reply;
    ASSERT_TRUE(waitUntil([&] {
        reply += socket.readAll();
        // The reply ends in a zero byte, so this is true only once the whole of it has been read.
        return reply.endsWith('\0');
    }));
    // One underscore, seven characters of the model name and the closing zero make 9 bytes.
    EXPECT_EQ(reply, QByteArray("_TM-T88V\0", 9));
    EXPECT_EQ(printer.modelQueryCount(), 1);
    EXPECT_EQ(printer.connections()[0], FakePrinter::kModelQuery);
}

TEST(FakePrinterTest, PrinterWithoutReplyStaysSilentAndADelayedReplyArrivesLater)
{
    FakePrinter printer;
    QTcpSocket silent;
    ASSERT_TRUE(connectTo(silent, printer));
    silent.write(FakePrinter::kModelQuery);
    ASSERT_TRUE(waitUntil([&] { return printer.modelQueryCount() == 1; }));

    // Set after the first query was counted, so it must apply to the second connection and leave
    // the first unanswered.
    printer.setModelReply(FakePrinter::modelReplyFor("TM-T20III"), 30ms);
    QTcpSocket slow;
    ASSERT_TRUE(connectTo(slow, printer));
    slow.write(FakePrinter::kModelQuery);
    QByteArray reply;
    EXPECT_TRUE(waitUntil([&] {
        reply += slow.readAll();
        return reply == FakePrinter::modelReplyFor("TM-T20III");
    }));
    // A reply to the first query would have been on its way long before this one.
    EXPECT_EQ(silent.bytesAvailable(), 0);
}

TEST(FakePrinterTest, DeadPrinterRefusesOrDropsConnectionsAndComesBackOnTheSamePort)
{
    // Filled inside the block below, so that the probe has released the port before the printer
    // asks for it.
    quint16 port = 0;
    {
        QTcpServer probe; // a port that is free right now, to show a chosen port is honoured
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    FakePrinter printer(port);
    ASSERT_EQ(printer.port(), port);

    printer.setMode(FakePrinter::Mode::Refuse);
    QTcpSocket refused;
    refused.connectToHost(printer.host(), port);
    EXPECT_FALSE(refused.waitForConnected(2000));
    EXPECT_EQ(refused.error(), QAbstractSocket::ConnectionRefusedError);

    printer.setMode(FakePrinter::Mode::CloseOnConnect);
    QTcpSocket dropped;
    // The handshake itself succeeds in this mode; the printer drops the connection afterwards,
    // which the client sees as a change to the unconnected state.
    ASSERT_TRUE(connectTo(dropped, printer));
    EXPECT_TRUE(waitUntil([&] { return dropped.state() == QAbstractSocket::UnconnectedState; }));

    printer.setMode(FakePrinter::Mode::Accept);
    EXPECT_EQ(printer.port(), port);
    QTcpSocket working;
    ASSERT_TRUE(connectTo(working, printer));
    working.write("ok");
    EXPECT_TRUE(waitUntil([&] { return printer.allBytes() == "ok"; }));
    // Only the connection made in Accept mode counts, not the one dropped before it.
    EXPECT_EQ(printer.connectionCount(), 1);
}

// Whether a socket of this process may take the loopback port (as another program's outgoing
// connection could).
bool portIsFree(quint16 port)
{
    // Tries to bind the port without SO_REUSEADDR, so a port still held by another socket is
    // reported as taken. The probe is closed again and never listens.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound
        = ::bind(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
}

// Switched off while a connection it took is still open, the printer keeps its port all the
// same, so that it can be switched on again at its address.
TEST(FakePrinterTest, SwitchedOffWithAConnectionOpenItKeepsItsPort)
{
    FakePrinter printer;
    QTcpSocket taken;
    ASSERT_TRUE(connectTo(taken, printer));
    ASSERT_TRUE(waitUntil([&] { return printer.connectionCount() == 1; }));
    printer.setMode(FakePrinter::Mode::Refuse);
    // The client closes first, so TCP's waiting state after a close falls on the client's port.
    // The printer's port can then be taken only because the printer holds it.
    taken.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return printer.closedConnectionCount() == 1; }));
    testing_support::spin(100ms); // the printer's end of the connection is let go
    EXPECT_FALSE(portIsFree(printer.port()));

    printer.setMode(FakePrinter::Mode::Accept);
    QTcpSocket again;
    EXPECT_TRUE(connectTo(again, printer));
}

TEST(FakePrinterLifetimeTest, DestroyingThePrinterEndsItsConnections)
{
    auto printer = std::make_unique<FakePrinter>();
    QTcpSocket socket;
    ASSERT_TRUE(connectTo(socket, *printer));
    socket.write("job");
    // Seeing the bytes proves that the printer has taken the connection, so its destruction has
    // something to end.
    ASSERT_TRUE(waitUntil([&] { return printer->allBytes() == "job"; }));
    printer.reset();
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
}

} // namespace
