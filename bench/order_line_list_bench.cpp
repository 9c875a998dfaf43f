// The order panel's list of lines of one take-away of 600 or 1,000 lines (a Lemonade tapped that
// many times), in a shown window as the order hub shows it: the list filled for an order just
// chosen, and the same list when every line changed (the order came back with new details), each
// in one stretch of the UI thread. Over a frame (16 ms) the screen stops answering taps.
#include "shared/components/order_panel/pos_order_line_list.h"
#include "widget_bench_main.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

PosOrderLineListInput lemonades(int lines, const QString &variant)
{
    PosOrderLineListInput input;
    PosOrderGroup drinks;
    drinks.categoryName = QStringLiteral("Drinks");
    for (int i = 0; i < lines; ++i) {
        PosOrderLine line;
        line.key = QStringLiteral("drinks:%1").arg(i);
        line.name = QStringLiteral("Lemonade");
        line.variant = variant;
        line.quantity = 1;
        line.price = QStringLiteral("£2.50");
        drinks.lines.append(line);
    }
    input.groups = { drinks };
    return input;
}

void BM_LineListFilled(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const PosOrderLineListInput order = lemonades(lines, QStringLiteral("Still"));
    for (auto _ : state) {
        PosOrderLineList list;
        list.resize(400, 700);
        list.show();
        QApplication::processEvents();
        list.setLines(order);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LineListFilled)->ArgName("lines")->Arg(600)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LineListEveryLineChanged(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const PosOrderLineListInput still = lemonades(lines, QStringLiteral("Still"));
    const PosOrderLineListInput sparkling = lemonades(lines, QStringLiteral("Sparkling"));
    PosOrderLineList list;
    list.resize(400, 700);
    list.show();
    list.setLines(still);
    QApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        list.setLines(flip ? sparkling : still);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LineListEveryLineChanged)
    ->ArgName("lines")
    ->Arg(600)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runWidgetBenchmarks(argc, argv);
}
