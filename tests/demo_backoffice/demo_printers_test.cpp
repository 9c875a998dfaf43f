#include "demo_printers.h"

#include "await.h"

#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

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

// The demo started again with the same data folder: its printers are where the terminal kept
// them, so copies the terminal still owes them reach them; a port something else took meanwhile
// is replaced by a free one.
TEST(DemoPrinters, AStartWithTheSameDataFolderKeepsEachPrintersAddress)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QStringList kitchens { QStringLiteral("k1"), QStringLiteral("k2") };
    QList<demo::DemoPrinters::Printer> first;
    {
        const demo::DemoPrinters printers(kitchens, data.path());
        first = printers.printers();
    }
    QStringList addresses;
    for (const demo::DemoPrinters::Printer &printer : std::as_const(first)) {
        addresses << printer.address;
    }
    EXPECT_EQ(addresses.size(), 5);
    EXPECT_EQ(QSet<QString>(addresses.begin(), addresses.end()).size(), addresses.size());

    QList<demo::DemoPrinters::Printer> second;
    {
        const demo::DemoPrinters printers(kitchens, data.path());
        second = printers.printers();
        EXPECT_TRUE(takesConnection(second.first().address));
    }
    ASSERT_EQ(second.size(), first.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second.at(i).name, first.at(i).name);
        EXPECT_EQ(second.at(i).address.toStdString(), first.at(i).address.toStdString())
            << first.at(i).name.toStdString();
    }

    // Something else listens on the first kitchen's port now.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(
        QHostAddress::LocalHost, first.first().address.section(QLatin1Char(':'), 1).toUShort()));
    const demo::DemoPrinters printers(kitchens, data.path());
    EXPECT_NE(
        printers.printers().first().address.toStdString(), first.first().address.toStdString());
    EXPECT_TRUE(takesConnection(printers.printers().first().address));
    EXPECT_EQ(printers.printers().at(1).address.toStdString(), first.at(1).address.toStdString());
}

} // namespace
