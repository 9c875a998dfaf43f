// A printer address on this machine may name its own port; every other address is reached on
// the standard ports whatever it says.
#include "peripheral/printing/printer_link.h"

#include "row_name.h"

#include <gtest/gtest.h>

namespace {

// The address is the text as configured; host and port are what must come out of it.
struct EndpointRow
{
    const char *name;
    const char *address;
    const char *host;
    quint16 port;
};
// Googletest finds this overload through the row's namespace and prints the name instead of the
// raw bytes of the struct.
inline void PrintTo(const EndpointRow &row, std::ostream *out)
{
    *out << row.name;
}

class DirectEndpointTest : public ::testing::TestWithParam<EndpointRow>
{
};

TEST_P(DirectEndpointTest, ReachesTheAddressAsConfigured)
{
    const EndpointRow &row = GetParam();
    const PrinterEndpoint endpoint = directPrinterEndpoint(QString::fromUtf8(row.address), 9100);
    EXPECT_EQ(endpoint.host, QString::fromUtf8(row.host));
    EXPECT_EQ(endpoint.port, row.port);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectEndpointTest,
    ::testing::Values(EndpointRow { "plain_address", "192.168.1.50", "192.168.1.50", 9100 },
        EndpointRow { "loopback_with_port", "127.0.0.1:9101", "127.0.0.1", 9101 },
        EndpointRow { "other_loopback_with_port", "127.0.0.7:40000", "127.0.0.7", 40000 },
        EndpointRow { "loopback_without_port", "127.0.0.1", "127.0.0.1", 9100 },
        EndpointRow { "network_address_with_port", "192.168.1.50:9101", "192.168.1.50:9101", 9100 },
        EndpointRow { "name_with_port", "localhost:9101", "localhost:9101", 9100 },
        EndpointRow { "port_zero", "127.0.0.1:0", "127.0.0.1:0", 9100 },
        EndpointRow { "port_too_large", "127.0.0.1:70000", "127.0.0.1:70000", 9100 },
        EndpointRow { "port_not_a_number", "127.0.0.1:ab", "127.0.0.1:ab", 9100 },
        EndpointRow { "ipv6_loopback", "::1", "::1", 9100 }),
    testing_support::rowName);

} // namespace
