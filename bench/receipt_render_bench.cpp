// Laying out one customer receipt of 200 item lines (each with an option line) into printer
// bytes, at both paper widths, with and without a full-width logo. The logo is already prepared:
// downloading and decoding it is not part of rendering.
#include "../tests/support/receipt_orders.h"
#include "peripheral/escpos/customer_receipt.h"

#include <benchmark/benchmark.h>

namespace {

void renderReceipt(benchmark::State &state)
{
    const Order order = receipt_orders::manyLines(200);
    const int columns = int(state.range(0));
    std::optional<escpos::RasterImage> logo;
    if (state.range(1) != 0) {
        logo = escpos::RasterImage { 72, 200, QByteArray(72 * 200, '\x5a') };
    }
    const escpos::CustomerReceipt receipt;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray out = receipt.generateBytes(order, columns, logo);
        bytes = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.counters["receipt_bytes"] = double(bytes);
    state.SetBytesProcessed(qint64(state.iterations()) * bytes);
}

} // namespace

BENCHMARK(renderReceipt)
    ->ArgNames({ "columns", "logo" })
    ->Args({ 48, 0 })
    ->Args({ 42, 0 })
    ->Args({ 48, 1 })
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
