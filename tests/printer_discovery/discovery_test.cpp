// Printer discovery: which subnets are swept, how a sweep is bounded, and a sweep of loopback
// hosts through the printer service. No test ever probes anything but 127.0.0.0/8.
#include "transport_fixture.h"

#include "peripheral/discovery/printer_discovery.h"

#include "row_name.h"

#include <QSet>

#include <gtest/gtest.h>

namespace printer_discovery_test {

using testing_support::awaitTask;
using testing_support::FakePrinter;

// One row of the subnet table: the addresses handed to lanSubnetsToScan and the exact answer
// expected. An empty subnets list means nothing may be swept for that row.
struct SubnetCase
{
    const char *name;
    // Each entry pairs an address with its interface name. A third value, used by one row, marks
    // the interface as loopback whatever its name.
    QList<InterfaceAddress> addresses;
    QStringList subnets;
};

// GoogleTest finds this overload through the namespace of SubnetCase, so the two must stay
// together. A failing row is then reported by its name instead of its raw bytes.
void PrintTo(const SubnetCase &c, std::ostream *os)
{
    *os << c.name;
}

class LanSubnets : public ::testing::TestWithParam<SubnetCase>
{
};

TEST_P(LanSubnets, SweepsOnlyThePrivateSubnetsOfRealInterfaces)
{
    EXPECT_EQ(PrinterDiscovery::lanSubnetsToScan(GetParam().addresses), GetParam().subnets);
}

INSTANTIATE_TEST_SUITE_P(Table, LanSubnets,
    ::testing::Values(SubnetCase { "ethernet kept, WSL switch skipped",
                          { { "192.168.1.20", "Ethernet" }, { "172.20.0.5", "vEthernet (WSL)" } },
                          { "192.168.1" } },
        SubnetCase { "one subnet on two interfaces is swept once",
            { { "192.168.1.20", "eth0" }, { "192.168.1.33", "wlan0" } }, { "192.168.1" } },
        SubnetCase { "a name containing tun is skipped", { { "10.1.2.3", "Tunnel adapter" } }, {} },
        SubnetCase {
            "a 10/8 address sweeps its own /24 only", { { "10.4.7.12", "eth0" } }, { "10.4.7" } },
        SubnetCase { "public and edge-of-range addresses are never swept",
            { { "8.8.4.4", "eth0" }, { "172.32.0.1", "eth1" }, { "172.15.9.9", "eth2" },
                { "192.169.0.1", "eth3" } },
            {} },
        SubnetCase { "all three private ranges, first-seen order",
            { { "192.168.5.5", "eth0" }, { "172.16.0.9", "eth1" }, { "172.31.255.1", "eth2" },
                { "10.0.0.1", "eth3" } },
            { "192.168.5", "172.16.0", "172.31.255", "10.0.0" } },
        SubnetCase { "IPv6 and malformed addresses are skipped",
            { { "fe80::1", "eth0" }, { "192.168.1", "eth0" }, { "192.168.1.x", "eth0" } }, {} },
        SubnetCase { "linux loopback, bridges, veth and wireguard are skipped",
            { { "127.0.0.1", "lo" }, { "172.18.0.1", "br-5e1f0c" }, { "192.168.122.1", "virbr0" },
                { "172.17.0.3", "veth12ab" }, { "10.9.0.2", "wg0" }, { "172.17.0.1", "docker0" } },
            {} },
        SubnetCase { "a Wi-Fi card named wlo1 is a real interface", { { "192.168.0.14", "wlo1" } },
            { "192.168.0" } },
        SubnetCase { "an interface the system marks as loopback is skipped",
            { { "10.2.2.2", "eth9", true } }, {} },
        SubnetCase { "no interface at all", {}, {} }),
    testing_support::rowName);

// Probes answered from a table, without any socket.
class ScriptedProbes
{
public:
    QSet<QString> raw; // hosts answering on 9100
    QSet<QString> ipp; // hosts answering on 631
    // Host and port of each probe, in the order the probes were started. The tests read it after
    // the sweep to see what was asked and how often.
    QList<std::pair<QString, quint16>> asked;

    // The probe writes to this object through the captured pointer, so a ScriptedProbes must
    // outlive the discovery that uses its options. Both lists are copied into their lambdas and
    // need no such care.
    PrinterDiscoveryOptions options(QStringList subnets, QList<InterfaceAddress> own = {})
    {
        PrinterDiscoveryOptions o;
        o.interfaces = [own] { return own; };
        // The interfaces passed in are ignored, so "own" has no influence on which subnets are
        // swept. It only tells the sweep which addresses belong to the terminal.
        o.subnets = [subnets](const QList<InterfaceAddress> &) { return subnets; };
        // The coroutine takes the host by value, as a reference could dangle once a coroutine
        // suspends. This one has no co_await, so it records the probe and answers without waiting.
        o.probe
            = [this](QString host, quint16 port, std::chrono::milliseconds) -> QCoro::Task<bool> {
            asked.append({ host, port });
            // A port other than 9100 is answered from the ipp set, and a host found in neither set
            // counts as silent.
            co_return (port == 9100 ? raw : ipp).contains(host);
        };
        return o;
    }
};

TEST(PrinterSweep, ProbesEveryHostOfEachSubnetAndListsFindsInHostOrder)
{
    ScriptedProbes probes;
    probes.raw = { "10.0.0.200", "10.0.0.7", "10.0.1.3", "10.0.0.50" };
    probes.ipp = { "10.0.0.9", "10.0.0.50" };
    PrinterDiscovery discovery(probes.options({ "10.0.0", "10.0.1" }, { { "10.0.0.50", "eth0" } }));

    const QList<PlatformActiveHost> found = awaitTask(discovery.sweep());

    // A host answering on both ports is raw; the terminal's own address is left out.
    const QList<PlatformActiveHost> expected { { "10.0.0.7", PrinterTransport::raw9100 },
        { "10.0.0.9", PrinterTransport::ipp }, { "10.0.0.200", PrinterTransport::raw9100 },
        { "10.0.1.3", PrinterTransport::raw9100 } };
    EXPECT_EQ(found, expected);
    // 9100 first; 631 only for hosts that did not answer there.
    EXPECT_TRUE(probes.asked.contains(std::pair(QString("10.0.0.254"), quint16(631))));
    EXPECT_FALSE(probes.asked.contains(std::pair(QString("10.0.0.7"), quint16(631))));
    // Octets 0 and 255 are the network and broadcast addresses of a /24, which leaves hosts 1 to
    // 254.
    EXPECT_FALSE(probes.asked.contains(std::pair(QString("10.0.0.0"), quint16(9100))));
    EXPECT_FALSE(probes.asked.contains(std::pair(QString("10.0.0.255"), quint16(9100))));
    // Two subnets of 254 hosts on two ports make 1016 probes. The four hosts in the raw set need
    // no second probe, which gives 1012. The terminal's own address is one of those four, so it is
    // probed like the others and dropped only from the result.
    EXPECT_EQ(probes.asked.size(), 2 * 2 * 254 - 4);
}

// Six subnets are offered and only the first four may be probed, so the order in which subnets are
// listed decides which ones are left out.
TEST(PrinterSweep, IsBoundedInSubnets)
{
    ScriptedProbes probes;
    PrinterDiscovery discovery(
        probes.options({ "10.0.0", "10.0.1", "10.0.2", "10.0.3", "10.0.4", "10.0.5" }));
    EXPECT_TRUE(awaitTask(discovery.sweep()).isEmpty());
    QSet<QString> subnets;
    for (const auto &[host, port] : probes.asked) {
        subnets.insert(host.section(QLatin1Char('.'), 0, 2));
    }
    EXPECT_EQ(subnets, (QSet<QString> { "10.0.0", "10.0.1", "10.0.2", "10.0.3" }));
}

TEST(PrinterSweep, AFailureToListTheInterfacesReachesTheCaller)
{
    ScriptedProbes probes;
    PrinterDiscoveryOptions options = probes.options({ "10.0.0" });
    // The subnet function would still return 10.0.0, so the empty probe list below shows that the
    // failed listing ends the sweep before a host is asked.
    options.interfaces
        = []() -> QList<InterfaceAddress> { throw std::runtime_error("interfaces unavailable"); };
    PrinterDiscovery discovery(std::move(options));
    EXPECT_THROW(awaitTask(discovery.sweep()), std::runtime_error);
    EXPECT_TRUE(probes.asked.isEmpty());
}

// The printer service sweeping 127.0.0.1-254, where a few addresses lead to fake printers.
class ServiceDiscovery : public TransportTest
{
};

TEST_F(ServiceDiscovery, FindsLoopbackPrintersAndKeepsTheirTransports)
{
    FakePrinter raw;
    FakePrinter ipp;
    FakePrinter both;
    // The first port of a Route stands in for 9100 and the second for 631. The closed port makes
    // the other protocol fail for that address.
    routes.insert("127.0.0.20", Route { raw.port(), closed.port() });
    routes.insert("127.0.0.30", Route { closed.port(), ipp.port() });
    routes.insert("127.0.0.40", Route { both.port(), both.port() });
    // The machine's own loopback address is never listed, even with a printer behind it.
    routes.insert("127.0.0.1", Route { raw.port(), closed.port() });
    const auto service = makeService([] { return QStringList { "127.0.0" }; });

    const QList<PlatformActiveHost> found = awaitTask(service->discover());

    const QList<PlatformActiveHost> expected { { "127.0.0.20", PrinterTransport::raw9100 },
        { "127.0.0.30", PrinterTransport::ipp }, { "127.0.0.40", PrinterTransport::raw9100 } };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(service->transports().cachedTransport("127.0.0.30"), PrinterTransport::ipp);
    EXPECT_EQ(service->transports().cachedTransport("127.0.0.20"), PrinterTransport::raw9100);
    EXPECT_FALSE(service->transports().cachedTransport("127.0.0.21"));
    // Every host: 9100, then 631 for the ones that did not answer there.
    EXPECT_EQ(resolved, 2 * 254 - 3);
}

TEST_F(ServiceDiscovery, NoSubnetToSweepFindsNothingAndProbesNothing)
{
    const auto service = makeService([] { return QStringList(); });
    EXPECT_TRUE(awaitTask(service->discover()).isEmpty());
    EXPECT_EQ(resolved, 0);
}

} // namespace printer_discovery_test
