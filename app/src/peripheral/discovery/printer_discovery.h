#pragma once

#include "peripheral/printing/printing_types.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// A host found on the local network that accepts connections on a printing port.
struct PlatformActiveHost
{
    QString address;
    PrinterTransport transport = PrinterTransport::raw9100; // raw9100 when 9100 answered

    friend bool operator==(const PlatformActiveHost &, const PlatformActiveHost &) = default;
};

// One address of one network interface.
struct InterfaceAddress
{
    QString address;
    QString interfaceName;
    bool loopback = false; // the system marks the interface as loopback
};

// What a sweep is made of. The defaults list the machine's own interfaces; tests give the
// subnets to sweep and probe loopback listeners only.
struct PrinterDiscoveryOptions
{
    // The machine's interface addresses (up and running interfaces only).
    std::function<QList<InterfaceAddress>()> interfaces;
    // The /24 subnets ("a.b.c") to sweep for those addresses; lanSubnetsToScan unless replaced.
    std::function<QStringList(const QList<InterfaceAddress> &)> subnets;
    // One port of one host; true when it accepts a connection within the time-out.
    std::function<QCoro::Task<bool>(QString host, quint16 port, std::chrono::milliseconds)> probe;
    std::chrono::milliseconds probeTimeout { 800 };
    // A bound on the sweep: at most this many subnets of 254 hosts each.
    int maxSubnets = 4;
};

// Finds printers by a plain connection probe on ports 9100 and 631 over the private /24 subnets
// the machine's own interfaces are on. Never sweeps public, loopback or virtual networks.
class PrinterDiscovery
{
public:
    explicit PrinterDiscovery(PrinterDiscoveryOptions options);

    // Every host found, subnet after subnet, in host order; the machine's own addresses are left
    // out. A failure to list the interfaces reaches the caller.
    QCoro::Task<QList<PlatformActiveHost>> sweep();
    // Port 9100 first, then 631; none when neither answers.
    QCoro::Task<std::optional<PlatformActiveHost>> probeLanHost(QString address);

    // The private subnets of the addresses in first-seen order, skipping virtual, tunnel,
    // container and loopback interfaces and anything that is not dotted IPv4.
    static QStringList lanSubnetsToScan(const QList<InterfaceAddress> &addresses);
    static bool isPrivate(int a, int b);
    // The machine's interfaces that are up and running.
    static QList<InterfaceAddress> systemInterfaces();

private:
    PrinterDiscoveryOptions m_options;
};
