/*
 * Turns the machine's own IPv4 addresses into a list of hosts that answer on a printing port. The
 * control path is sweep: it reads the interfaces, reduces them to distinct private /24 prefixes,
 * cuts that list to the configured maximum, and probes each prefix's hosts through probeLanHost.
 * Subnets are worked through one after another, while the hosts inside one run concurrently. The
 * interface list, the subnet rule and the probe are replaceable functions held in the options, so
 * the static methods here serve as defaults.
 */
#include "peripheral/discovery/printer_discovery.h"

#include <QNetworkInterface>
#include <QSet>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Interface names of virtual switches, tunnels, VPNs and containers, matched anywhere in the
// lower-case name.
const QStringList kExcludedFragments = {
    QStringLiteral("vethernet"),
    QStringLiteral("wsl"),
    QStringLiteral("hyper-v"),
    QStringLiteral("virtualbox"),
    QStringLiteral("vmware"),
    QStringLiteral("loopback"),
    QStringLiteral("docker"),
    QStringLiteral("tailscale"),
    QStringLiteral("zerotier"),
    QStringLiteral("vpn"),
    QStringLiteral("tap-"),
    QStringLiteral("tun"),
};

// Linux names of loopback, bridges, virtual Ethernet pairs and WireGuard links. Matched at the
// start of the name only: a real Wi-Fi card may be called "wlo1".
const QStringList kExcludedPrefixes = {
    QStringLiteral("lo"),
    QStringLiteral("br-"),
    QStringLiteral("virbr"),
    QStringLiteral("veth"),
    QStringLiteral("wg"),
};

bool excludedInterface(const InterfaceAddress &record)
{
    if (record.loopback) {
        return true;
    }
    const QString name = record.interfaceName.toLower();
    for (const QString &fragment : kExcludedFragments) {
        if (name.contains(fragment)) {
            return true;
        }
    }
    for (const QString &prefix : kExcludedPrefixes) {
        if (name.startsWith(prefix)) {
            return true;
        }
    }
    return false;
}

std::optional<QList<int>> ipv4Parts(const QString &address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    QList<int> values;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255) {
            return std::nullopt;
        }
        values.append(value);
    }
    return values;
}

} // namespace

// Only the interface list and the subnet rule get defaults. The probe has none, so the caller must
// set it before probeLanHost or sweep runs.
PrinterDiscovery::PrinterDiscovery(PrinterDiscoveryOptions options)
    : m_options(std::move(options))
{
    if (!m_options.interfaces) {
        m_options.interfaces = &PrinterDiscovery::systemInterfaces;
    }
    if (!m_options.subnets) {
        m_options.subnets = &PrinterDiscovery::lanSubnetsToScan;
    }
}

// The 172 block is private from 172.16 to 172.31 only, so 172.32 gives false.
bool PrinterDiscovery::isPrivate(int a, int b)
{
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

QStringList PrinterDiscovery::lanSubnetsToScan(const QList<InterfaceAddress> &addresses)
{
    QStringList subnets;
    for (const InterfaceAddress &record : addresses) {
        if (excludedInterface(record)) {
            continue;
        }
        const auto parts = ipv4Parts(record.address);
        if (!parts || !isPrivate(parts->at(0), parts->at(1))) {
            continue;
        }
        const QString subnet
            = QStringLiteral("%1.%2.%3").arg(parts->at(0)).arg(parts->at(1)).arg(parts->at(2));
        if (!subnets.contains(subnet)) {
            subnets.append(subnet);
        }
    }
    return subnets;
}

QList<InterfaceAddress> PrinterDiscovery::systemInterfaces()
{
    QList<InterfaceAddress> records;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning)) {
            continue;
        }
        // Interfaces that Qt types as virtual are folded into the loopback flag, so
        // excludedInterface drops them even when their name matches no list.
        const bool loopback = flags.testFlag(QNetworkInterface::IsLoopBack)
            || i.type() == QNetworkInterface::Loopback || i.type() == QNetworkInterface::Virtual;
        for (const QNetworkAddressEntry &entry : i.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol) {
                continue;
            }
            records.append({ ip.toString(), i.humanReadableName(), loopback });
        }
    }
    return records;
}

// The address is taken by value because the coroutine still needs it after each suspension. Port
// 631 is tried only once 9100 has failed, so a silent host can cost two time-outs, 1600 ms with
// the default of 800.
QCoro::Task<std::optional<PlatformActiveHost>> PrinterDiscovery::probeLanHost(QString address)
{
    const auto probe = m_options.probe;
    const std::chrono::milliseconds timeout = m_options.probeTimeout;
    if (co_await probe(address, printing::kRawPort, timeout)) {
        co_return PlatformActiveHost { address, PrinterTransport::raw9100 };
    }
    if (co_await probe(address, printing::kIppPort, timeout)) {
        co_return PlatformActiveHost { address, PrinterTransport::ipp };
    }
    co_return std::nullopt;
}

QCoro::Task<QList<PlatformActiveHost>> PrinterDiscovery::sweep()
{
    const QList<InterfaceAddress> own = m_options.interfaces();
    QSet<QString> ownAddresses;
    for (const InterfaceAddress &record : own) {
        // Kept to filter the results: this machine may itself listen on a printing port.
        ownAddresses.insert(record.address);
    }
    QStringList subnets = m_options.subnets(own);
    if (subnets.size() > m_options.maxSubnets) {
        subnets = subnets.mid(0, m_options.maxSubnets);
    }
    QList<PlatformActiveHost> found;
    for (const QString &subnet : subnets) {
        // Every host of the subnet is probed at once; the answers are kept in host order.
        std::vector<QCoro::Task<std::optional<PlatformActiveHost>>> probes;
        probes.reserve(254);
        for (int host = 1; host <= 254; ++host) {
            // A QCoro task starts running when it is called, so this loop launches the probes and
            // the next one merely collects them. Awaiting here instead would make the hosts wait
            // for one another.
            probes.push_back(probeLanHost(subnet + QLatin1Char('.') + QString::number(host)));
        }
        for (auto &probe : probes) {
            const std::optional<PlatformActiveHost> result = co_await std::move(probe);
            if (result && !ownAddresses.contains(result->address)) {
                found.append(*result);
            }
        }
    }
    co_return found;
}
