// Reading pages of orders into records, plain and with every order in one delivery group whose
// driver's shift lists the page's orders again (repeated in "included"), at 100, 400 and 1,600
// orders. Beside each: the bare parse of the same bytes by our parser and, when Node is on the
// machine, by Node's JSON.parse (run as a child process on the same bytes just before).
//
// Counters (milliseconds): ms_best and ms_median of our page-to-records reading, parse_ms (our bare
// parse, best), node_best and node_median, x_node (our median / Node's median). Before the
// benchmarks, the 400-order shared-group page is read once and the peak memory of that reading
// printed.
#include "core_bench_main.h"
#include "order_pages.h"

#include "server/dto/order.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

QByteArray page(int orders, bool sharedGroup)
{
    testing_support::OrderPageShape shape;
    shape.orders = orders;
    shape.sharedGroup = sharedGroup;
    shape.ordersInIncluded = sharedGroup;
    // As the HTTP client hands an answer over: with room past its end, so it is parsed in place.
    const QByteArray bytes = testing_support::orderPage(shape);
    QByteArray delivered;
    delivered.reserve(bytes.size() + ParsedJson::kRoomPastEnd);
    delivered.append(bytes);
    return delivered;
}

QList<Order> readPage(const QByteArray &body)
{
    const ServerDocument doc = ServerDocument::parse(body);
    return readResourceList(
        doc,
        [&](const Resource &r, const Included &inc) {
            return Order::fromJson(r, inc, doc.links());
        },
        [](const Resource &, std::exception_ptr) { std::abort(); });
}

struct NodeTimes
{
    double best = 0;
    double median = 0;
};

// Node's JSON.parse of the same bytes (a string, as a fetch would hand it over), best and median
// of several runs; none when Node is not installed.
std::optional<NodeTimes> nodeParse(const QByteArray &body, int runs)
{
    static const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        return std::nullopt;
    }
    QTemporaryFile file;
    if (!file.open() || file.write(body) != body.size() || !file.flush()) {
        return std::nullopt;
    }
    const QString script = QStringLiteral(
        "const s = require('fs').readFileSync(process.argv[1], 'utf8');"
        "const n = +process.argv[2]; const t = [];"
        "for (let i = 0; i < n; ++i) { const a = process.hrtime.bigint(); JSON.parse(s);"
        "  t.push(Number(process.hrtime.bigint() - a) / 1e6); }"
        "t.sort((a, b) => a - b); console.log(t[0] + ' ' + t[t.length >> 1]);");
    QProcess process;
    process.start(node,
        { QStringLiteral("-e"), script, QStringLiteral("--"), file.fileName(),
            QString::number(runs) });
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        return std::nullopt;
    }
    const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    return NodeTimes { parts[0].toDouble(), parts[1].toDouble() };
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times.empty() ? 0 : times[times.size() / 2];
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_ReadOrders(benchmark::State &state)
{
    const int orders = int(state.range(0));
    const bool shared = state.range(1) != 0;
    const QByteArray body = page(orders, shared);
    const int runs = orders >= 1600 ? 10 : 30;

    double parseBest = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const ParsedJson json = ParsedJson::parse(body);
        benchmark::DoNotOptimize(json.root());
        parseBest = std::min(parseBest, msSince(start));
    }
    const std::optional<NodeTimes> node = nodeParse(body, runs);

    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        const QList<Order> records = readPage(body);
        benchmark::DoNotOptimize(records.size());
        times.push_back(msSince(start));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
    state.counters["body_kb"] = double(body.size()) / 1024;
    state.counters["ms_best"] = *std::min_element(times.begin(), times.end());
    state.counters["ms_median"] = median(times);
    state.counters["parse_ms"] = parseBest;
    if (node) {
        state.counters["node_best"] = node->best;
        state.counters["node_median"] = node->median;
        state.counters["x_node"] = median(times) / node->median;
    } else {
        state.SetLabel("node: not found");
    }
}
BENCHMARK(BM_ReadOrders)
    ->ArgNames({ "orders", "shared_group" })
    ->ArgsProduct({ { 100, 400, 1600 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// The peak resident memory reading the 400-order shared-group page costs, measured first, in a
// child process that starts from the bytes alone: building the page takes more memory than
// reading it, and the process's peak would hide the reading's.
void reportSharedGroupMemory()
{
    const QByteArray body = page(400, true);
    malloc_trim(0);
    const pid_t child = fork();
    if (child == 0) {
        const long before = residentKb();
        const auto start = Clock::now();
        const qsizetype count = readPage(body).size();
        const double ms = msSince(start);
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("shared-group page of 400 orders (%.1f MB): %lld orders read in %.1f ms, "
                    "peak memory %.1f MB above the %.1f MB before reading\n",
            double(body.size()) / 1e6, static_cast<long long>(count), ms,
            double(usage.ru_maxrss - before) / 1024, double(before) / 1024);
        std::fflush(stdout);
        _exit(0);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()) {
        std::printf("node: not found\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks(argc, argv, nullptr, reportSharedGroupMemory);
}
