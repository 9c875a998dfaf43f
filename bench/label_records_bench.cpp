// A 100-unit label order end to end (render, record in the ledger, send to a raw printer on
// loopback), and saving and loading the printed-receipt records of 5,000 orders.
#include "core_bench_main.h"
#include "loopback_printer_service.h"

#include "config/preferences_store.h"
#include "peripheral/printer_service.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/order.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <optional>

using bench_support::run;

namespace {

using namespace std::chrono_literals;

// One cart line of quantity 100, rather than a hundred lines, so the label code has to expand the
// quantity into units itself. The order product repeats the quantity and carries an option, which
// gives the labels more than a name to show.
Order hundredUnits()
{
    Order o;
    o.id = QStringLiteral("900");
    o.orderId = 1042;
    o.createdAt = QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
    o.orderType = OrderType::delivery;
    o.paymentStatus = PaymentStatus::paid;
    o.total = 250;
    CartItem item;
    item.name = QStringLiteral("Wings");
    item.quantity = 100;
    OrderProduct p;
    p.quantity = 100;
    p.description = QStringLiteral("Wings");
    p.attributeName = QStringLiteral("Hot");
    OrderProductOptionValue dip;
    dip.name = QStringLiteral("Blue cheese dip");
    dip.quantity = 1;
    p.orderProductOptionValues = { dip };
    item.orderProducts = { p };
    o.cartItems = QList<CartItem> { item };
    return o;
}

void BM_HundredUnitLabelOrder(benchmark::State &state)
{
    bench_support::LoopbackPrinterService printing(QStringLiteral("10.0.0.7"));
    // The service pointer is empty when an error is set, so this check must come before any use of
    // it.
    if (printing.error != nullptr) {
        state.SkipWithError(printing.error);
        return;
    }
    const auto &service = printing.service;
    const Order order = hundredUnits();
    int round = 0;
    for (auto _ : state) {
        // A fresh 32-character string for each round, the round number padded with zeros on the
        // left, so no two orders of a run share it.
        const PrintContext context { QStringLiteral("%1").arg(++round, 32, 10, QLatin1Char('0')),
            std::nullopt };
        const auto printed = run(service->printLabel(order, context), 60s);
        // An empty result means the print threw or passed the limit; false means it ended without
        // success. Either one ends the run, and the break is needed because reporting the error
        // does not leave the loop.
        if (!printed || !*printed) {
            state.SkipWithError("the labels did not print");
            break;
        }
    }
    // A rate over the clock time, because the benchmark uses real time: ten iterations in two
    // seconds would read 505.
    state.counters["labels_per_second"]
        = benchmark::Counter(double(state.iterations()) * 101, benchmark::Counter::kIsRate);
}
// Real time, because the wait for the loopback printer uses little processor time and would
// otherwise go missing from the figure.
BENCHMARK(BM_HundredUnitLabelOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveAndLoadFiveThousandOrders(benchmark::State &state)
{
    // Kept in memory, so the figure holds the work of writing and reading the records without any
    // disk.
    auto prefs = std::make_shared<MemoryPreferencesStore>();
    TrackReceiptsController records(prefs);
    // 5,000 distinct ids with two prints each, 10,000 marks in all, made before the timing starts.
    for (int i = 0; i < 5000; ++i) {
        const QString id = QString::number(100000 + i);
        records.mark(id, PrintType::Kitchen, PrintSource::Auto);
        records.mark(id, PrintType::Customer, PrintSource::Auto);
    }
    qsizetype stored = 0;
    for (auto _ : state) {
        records.saveToStorage();
        // A new controller on the same store has to load what was just saved, so each iteration
        // covers the full round trip.
        TrackReceiptsController fresh(prefs);
        // The lambda has a name because its coroutine reaches the capture through the lambda
        // object, which must live until the task has ended.
        const auto loaded = [&fresh]() -> QCoro::Task<bool> {
            co_await fresh.ready();
            co_return true;
        };
        (void)run(loaded(), 10s);
        // Also catches a load that failed or timed out, as the result of the run above is dropped.
        if (fresh.orders().size() != 5000) {
            state.SkipWithError("the records did not load back");
            break;
        }
        stored = prefs->value(TrackReceiptsController::kRecordsKey).toString().size();
    }
    state.counters["stored_chars"] = double(stored);
}
BENCHMARK(BM_SaveAndLoadFiveThousandOrders)->Unit(benchmark::kMillisecond);

// The saves around one more automatic print of a known order (begun, printed, finished), with
// `range(0)` orders recorded in the preferences file the terminal keeps: each write makes the
// whole file anew and flushes it to the disk.
void BM_SavesAroundOnePrint(benchmark::State &state)
{
    // Declared before the store and the records, so it is destroyed after them and the file's
    // folder outlasts both.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto prefs
        = std::make_shared<SettingsPreferencesStore>(folder.filePath(QStringLiteral("p.ini")));
    TrackReceiptsController records(prefs);
    const auto orders = int(state.range(0));
    for (int i = 0; i < orders; ++i) {
        const QString id = QStringLiteral("web-%1").arg(i);
        records.mark(id, PrintType::Kitchen, PrintSource::Auto);
        records.mark(id, PrintType::Dispatch, PrintSource::Auto);
    }
    // Writes all the orders out first, so even the first timed save rewrites a file of full size.
    records.saveToStorage();
    int round = 0;
    for (auto _ : state) {
        // Takes the known orders in turn. With 25 iterations and at least 30 orders none comes
        // round twice, so each customer print is the first for its order. The remainder needs at
        // least one order.
        const QString id = QStringLiteral("web-%1").arg(round++ % orders);
        records.begin(id, PrintType::Customer);
        bool saved = records.saveToStorage();
        records.mark(id, PrintType::Customer, PrintSource::Auto);
        // The save stands before the && so that it runs even when the earlier one failed; the
        // other way round it would be skipped and the iteration would time fewer than three
        // writes.
        saved = records.saveToStorage() && saved;
        records.finish(id, PrintType::Customer);
        if (!records.saveToStorage() || !saved) {
            state.SkipWithError("the records were not saved");
            break;
        }
    }
}
// As many prints as orders a till signed in after a while finds waiting.
BENCHMARK(BM_SavesAroundOnePrint)
    ->Arg(30)
    ->Arg(300)
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// The core entry supplies the application whose event loop drives the tasks, and the rule keeps
// info lines of the pos categories out of the timing.
int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks(argc, argv, "pos.*.info=false");
}
