#include "demo_printers.h"

#include "await.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using testing_support::waitUntil;

// Connects to a stand-in printer and tells whether it took the connection.
bool takesConnection(const QString &address)
{
    const QStringList hostAndPort = address.split(QLatin1Char(':'));
    QTcpSocket socket;
    socket.connectToHost(hostAndPort.at(0), hostAndPort.at(1).toUShort());
    const bool connected = waitUntil([&] {
        return socket.state() == QAbstractSocket::ConnectedState
            || socket.state() == QAbstractSocket::UnconnectedState;
    });
    return connected && socket.state() == QAbstractSocket::ConnectedState;
}

// A person pulls the plug on every stand-in printer and puts it back: refused while off, taken
// again at the same address once on.
TEST(DemoPrinters, SwitchedOffTheyRefuseAndSwitchedOnTheyTakeConnectionsAgain)
{
    demo::DemoPrinters printers(QStringList { QStringLiteral("k1") });
    ASSERT_FALSE(printers.printers().isEmpty());
    const QString kitchen = printers.printers().first().address;
    EXPECT_TRUE(takesConnection(kitchen));

    printers.switchAll(false);
    for (const demo::DemoPrinters::Printer &printer : printers.printers()) {
        EXPECT_FALSE(takesConnection(printer.address)) << printer.name.toStdString();
    }

    printers.switchAll(true);
    EXPECT_TRUE(takesConnection(kitchen));
}

// One printer's plug pulled by its name: it refuses while the others go on taking connections.
TEST(DemoPrinters, ANamedPrinterIsSwitchedOffAlone)
{
    demo::DemoPrinters printers(QStringList { QStringLiteral("k1") });
    EXPECT_EQ(printers.switchOff({ QStringLiteral(" kitchen ") }), QStringList { "Kitchen" });
    for (const demo::DemoPrinters::Printer &printer : printers.printers()) {
        EXPECT_EQ(takesConnection(printer.address), printer.name != QLatin1String("Kitchen"))
            << printer.name.toStdString();
    }
    EXPECT_EQ(printers.switchOff({}).size(), printers.printers().size());
    printers.switchAll(true);
    EXPECT_TRUE(takesConnection(printers.printers().first().address));
}

} // namespace
