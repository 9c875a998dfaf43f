// An evening of automatic prints that all go well: each order's kitchen ticket and dispatch slip
// through the print manager, the printed-receipt records kept in the preferences file and the
// copies in the print ledger beside it, both printers the fake raw printer on loopback. Timed: one
// more order's two prints after `orders` orders printed that day. The records and the ledger grow
// with the day, so what a print does over the whole of them shows as the gap between 20 orders
// and 500; read the processor time (CPU), the clock waits on the loopback printer.
#include "bench_task.h"
#include "core_bench_main.h"
#include "loopback_printer_service.h"
#include "pizza_receipts.h"

#include "config/preferences_store.h"
#include "peripheral/print_manager.h"
#include "peripheral/printer_service.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/order.h"
#include "server/dto/terminal_details.h"
#include "server/order_service.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace std::chrono_literals;
using bench_support::run;

const QString kKitchenIp = QStringLiteral("10.0.0.5");
const QString kDispatchIp = QStringLiteral("10.0.0.8");

// Whether both prints of order n went out, the last bytes the printer took naming the order.
bool printOrder(PrintManager &manager, testing_support::FakePrinter &printer, int n)
{
    const QString id = QString::number(7000000 + n);
    const auto ticket = run(manager.printReceipt(id, PrintType::Kitchen), 60s);
    const auto slip = run(manager.printReceipt(id, PrintType::Dispatch), 60s);
    const QList<QByteArray> received = printer.connections();
    return ticket && *ticket && slip && *slip && !received.isEmpty()
        && received.last().contains(id.toLatin1());
}

void BM_OrderAfterADayOfOrders(benchmark::State &state)
{
    const int earlier = int(state.range(0));
    QTemporaryDir dir;
    const auto prefs = std::make_shared<SettingsPreferencesStore>(
        dir.filePath(QStringLiteral("preferences.ini")));
    bench_support::LoopbackPrinterService printing(std::nullopt, prefs);
    if (printing.error != nullptr) {
        state.SkipWithError(printing.error);
        return;
    }
    auto terminal = std::make_shared<TerminalDetails>(*printing.appConfig->terminalDetails());
    terminal->kitchen = true;
    terminal->dispatchPrinter = true;
    const auto setUp = [&printing, &terminal]() -> QCoro::Task<bool> {
        co_await printing.appConfig->registerTerminal(terminal);
        co_await printing.appConfig->setKitchenPrinterIp(QStringLiteral("k1"), kKitchenIp);
        co_await printing.appConfig->setDispatchPrinter(kDispatchIp);
        co_return true;
    };
    if (!run(setUp(), 5s)) {
        state.SkipWithError("no printers");
        return;
    }
    const auto records = std::make_shared<TrackReceiptsController>(prefs);
    PrintManager manager(printing.service,
        std::make_shared<bench_support::PizzaReceipts>(QList<KitchenPrinter> {
            KitchenPrinter { .id = QStringLiteral("k1"), .name = QStringLiteral("Kitchen") } }),
        printing.appConfig, [records] { return records; });
    bench_support::timeOrdersAfter(state, earlier,
        [&manager, &printing](int n) { return printOrder(manager, printing.printer, n); });
    state.counters["stored_chars"]
        = double(prefs->value(TrackReceiptsController::kRecordsKey).toString().size());
}
BENCHMARK(BM_OrderAfterADayOfOrders)
    ->ArgName("orders")
    ->Arg(20)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks(argc, argv, "pos.*.info=false");
}
