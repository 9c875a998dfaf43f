// Reading one order-list page: 100 orders of 10 lines each (one product with a variant and two
// option values per line), with charges, a discount and a payment per order, and included
// customers, addresses, products, categories and the store shared between orders. Beside it,
// parsing the same bytes alone, and parsing them with the included index built.
#include "server/dto/order.h"
#include "server/json/parsed_json.h"
#include "server/json/server_document.h"

#include "order_pages.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray orderPage(int orders, int lines)
{
    testing_support::OrderPageShape shape;
    shape.orders = orders;
    shape.lines = lines;
    return testing_support::orderPage(shape);
}

void report(benchmark::State &state, const QByteArray &body)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
    state.counters["body_kb"] = double(body.size()) / 1024;
}

void BM_ParseOrderPageOnly(benchmark::State &state)
{
    const QByteArray body = orderPage(int(state.range(0)), 10);
    for (auto _ : state) {
        const ParsedJson json = ParsedJson::parse(body);
        benchmark::DoNotOptimize(json.root());
    }
    report(state, body);
}
BENCHMARK(BM_ParseOrderPageOnly)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ParseOrderPageWithIndex(benchmark::State &state)
{
    const QByteArray body = orderPage(int(state.range(0)), 10);
    for (auto _ : state) {
        const ServerDocument doc = ServerDocument::parse(body);
        benchmark::DoNotOptimize(doc.included().size());
    }
    report(state, body);
}
BENCHMARK(BM_ParseOrderPageWithIndex)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReadOrderPage(benchmark::State &state)
{
    const QByteArray body = orderPage(int(state.range(0)), 10);
    for (auto _ : state) {
        const ServerDocument doc = ServerDocument::parse(body);
        const QList<Order> orders = readResourceList(
            doc,
            [&](const Resource &r, const Included &inc) {
                return Order::fromJson(r, inc, doc.links());
            },
            [](const Resource &, std::exception_ptr) { std::abort(); });
        benchmark::DoNotOptimize(orders);
    }
    report(state, body);
}
BENCHMARK(BM_ReadOrderPage)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
