// An answer larger than the document limit is refused while it arrives: never read whole into
// memory first.
#include "server/http_client.h"
#include "server/http_client_error.h"
#include "server/json/parsed_json.h"

#include "await.h"
#include "fake_back_office.h"
#include "row_name.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using testing_support::awaitTask;
using testing_support::FakeBackOffice;
using testing_support::FakeResponse;
using namespace std::chrono_literals;

constexpr qint64 kMiB = 1024 * 1024;
// Memory a request may take beyond the answer body it keeps: Qt's read-ahead (up to 1 MB handed
// over and what its network thread holds), and the allocator's slack: the network thread
// allocates in an arena of its own, which now and then leaves a few more MB touched.
constexpr qint64 kPeakMarginBytes = 16 * kMiB;
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed memory aside for a while: the peak says nothing there.
constexpr bool kPeakIsMeaningful = false;
#else
constexpr bool kPeakIsMeaningful = true;
#endif

// The process's peak resident memory in kB since the last reset, or none where it cannot be read.
std::optional<qint64> peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return std::nullopt;
}

// The most the kernel takes in on a TCP connection before the program reads it: the largest
// receive buffer a socket grows to here (the last field of tcp_rmem), 6 MB where unknown. While
// a client slowed down by a busy machine reads nothing, the server can still send that much.
qint64 largestReceiveBuffer()
{
    QFile rmem(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"));
    if (rmem.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 largest = rmem.readAll().simplified().split(' ').value(2).toLongLong(&ok);
        if (ok && largest > 0) {
            return largest;
        }
    }
    return 6 * kMiB;
}

// Starts counting the peak afresh; false where the system does not allow it.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

struct LimitRow
{
    const char *name;
    bool announceLength;
};
inline void PrintTo(const LimitRow &row, std::ostream *out)
{
    *out << row.name;
}

class AnswerLimitTest : public ::testing::TestWithParam<LimitRow>
{
};

// An answer well past the 32 MB limit (by more than the client's receive buffer holds) from the
// fake back office: refused at once when its length is announced, aborted at the limit when it is
// not, with a clear failure; the connection is closed, the server stops sending before the end,
// and the peak memory stays near what the client keeps.
TEST_P(AnswerLimitTest, ALargerAnswerFailsWithoutBeingReadWhole)
{
    FakeBackOffice server;
    const qint64 bodyBytes = std::max(
        40 * kMiB, HttpClientOptions().maxAnswerBytes + largestReceiveBuffer() + 8 * kMiB);
    const FakeResponse huge = FakeResponse::stream(bodyBytes, GetParam().announceLength);
    server.on("GET", QStringLiteral("/api/v3/orders"), huge);
    HttpClient client;
    HttpRequest request;
    request.url = server.baseUrl().resolved(QUrl(QStringLiteral("api/v3/orders")));
    const bool measured = resetPeak();
    const std::optional<qint64> before = peakResidentKb();

    try {
        awaitTask(client.send(request), 60s);
        ADD_FAILURE() << "an answer of " << bodyBytes / kMiB << " MB was accepted";
    } catch (const HttpClientError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("larger than the limit")))
            << e.message().toStdString();
        EXPECT_FALSE(e.isConnectionFailure());
    }
    EXPECT_TRUE(testing_support::waitUntil([&] { return server.openConnectionCount() == 0; }));
    EXPECT_LT(*huge.streamed, bodyBytes);
    RecordProperty("streamedKb", std::to_string(*huge.streamed / 1024));
    // What the client may hold: nothing of a refused answer, the body up to the limit of one cut
    // off while it arrives; beyond that only the read-ahead of Qt's network thread and the
    // connection's buffers (the margin).
    if (kPeakIsMeaningful && measured && before) {
        const qint64 growth = (*peakResidentKb() - *before) * 1024;
        RecordProperty("peakGrowthKb", std::to_string(growth / 1024));
        const qint64 bodyHeld = GetParam().announceLength ? 0 : client.options().maxAnswerBytes;
        EXPECT_LT(growth, bodyHeld + kPeakMarginBytes)
            << "the peak memory grew by " << growth / kMiB << " MB";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerLimitTest,
    ::testing::Values(LimitRow { "length_announced", true }, LimitRow { "length_unknown", false }),
    testing_support::rowName);

// An answer up to the limit still arrives whole.
TEST(AnswerLimit, AnAnswerWithinTheLimitArrivesWhole)
{
    FakeBackOffice server;
    server.on("GET", QStringLiteral("/big"), FakeResponse::stream(3 * kMiB, false));
    HttpClientOptions options;
    options.maxAnswerBytes = 3 * kMiB;
    HttpClient client(options);
    HttpRequest request;
    request.url = server.baseUrl().resolved(QUrl(QStringLiteral("big")));
    const HttpResponse response = awaitTask(client.send(request), 30s);
    EXPECT_EQ(response.body.size(), 3 * kMiB);
}

} // namespace
