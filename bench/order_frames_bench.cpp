// Pushed orders end to end: 1,000 orders-channel frames sent by the fake back office's socket,
// received by the push-channel client and decoded into orders by the live order feed. Each frame
// carries the first order of the order-page fixture (lines, options, customer, address, payments)
// with the page's included resources. The fake sends on the same thread, so its cost is counted.
#include "core_bench_main.h"
#include "server/json/json_write.h"
#include "server/order_service.h"
#include "server/web_socket_service.h"

#include "fake_back_office.h"
#include "fake_push_channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <stdexcept>

namespace {

using namespace std::chrono_literals;

constexpr int kOrderFramesPerRound = 1000;

// One orders-channel frame as the server sends it.
QString orderFrameText()
{
    QFile file(QStringLiteral(POS_TEST_FIXTURES_DIR "/orders/order_page.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("missing fixture orders/order_page.json");
    }
    const Json page = Json::parse(file.readAll().toStdString());
    Json body = Json::object();
    body["data"] = page["data"][0];
    body["included"] = page["included"];
    Json frame = Json::object();
    frame["identifier"] = OrderFeed::kOrdersIdentifier.toStdString();
    frame["message"] = { { "body", body } };
    return QString::fromUtf8(dumpJson(frame));
}

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void BM_PushedOrderFrames(benchmark::State &state)
{
    testing_support::FakeBackOffice backOffice;
    backOffice.cable().setPingInterval(0ms);
    QUrl base = backOffice.baseUrl();
    base.setScheme(QStringLiteral("ws"));
    auto socket = std::make_shared<WebSocketService>(
        base.toString(), [] { return QStringLiteral("bench-key"); });
    OrderService service(nullptr, socket);
    const std::shared_ptr<OrderFeed> feed = service.subscribeToOrder({});

    int orders = 0;
    int errors = 0;
    auto subscription = feed->listen([&](const OrderEvent &event) {
        if (event.kind == OrderEvent::Kind::order) {
            benchmark::DoNotOptimize(event.order.total);
            ++orders;
        } else {
            ++errors;
        }
    });
    if (!spinUntil(
            [&] {
                return backOffice.cable().subscribedIdentifiers().contains(
                    OrderFeed::kOrdersIdentifier);
            },
            10s)) {
        state.SkipWithError("the orders channel was not subscribed");
        return;
    }
    const QString frame = orderFrameText();

    for (auto _ : state) {
        orders = 0;
        for (int i = 0; i < kOrderFramesPerRound; ++i) {
            backOffice.cable().sendToAll(frame);
        }
        if (!spinUntil([&] { return orders + errors >= kOrderFramesPerRound; }, 60s)) {
            state.SkipWithError("not every frame arrived");
            return;
        }
    }
    if (errors != 0) {
        state.SkipWithError("a frame did not read as an order");
        return;
    }

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["frames_per_second"] = benchmark::Counter(
        double(state.iterations()) * kOrderFramesPerRound, benchmark::Counter::kIsRate);
    state.counters["frame_bytes"] = double(frame.toUtf8().size());
    state.counters["peak_rss_kib"] = double(usage.ru_maxrss);
}
BENCHMARK(BM_PushedOrderFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks(argc, argv);
}
