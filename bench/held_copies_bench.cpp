// A long evening with two printers failing beside the working kitchen printer: the bar's printer
// resets every connection, so its tickets wait for staff in doubt (and then held, once the bar is
// paused), and the label printer is switched off, so every label is refused and waits for staff.
// The print ledger fills and lets the oldest go to make room (telling staff), and the
// printed-receipt records keep every print still waiting. Timed: one more order's tickets and
// label through the print manager, after `orders` such orders. Goal: an order costs no more after
// 1,500 orders than after 600, beyond the printed-receipt records' own growth (they are rewritten
// whole at each save): nothing the print manager asks of the ledger per order may grow with the
// number of prints waiting.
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
const QString kBarIp = QStringLiteral("10.0.0.6");
const QString kLabelIp = QStringLiteral("10.0.0.7");

// Whether both prints ended and the working kitchen printer took order n's ticket (the first
// connection of all only asks whether it speaks raw).
bool printOrder(PrintManager &manager, testing_support::FakePrinter &kitchen, int n)
{
    const QString id = QString::number(10000 + n);
    const auto tickets = run(manager.printReceipt(id, PrintType::Kitchen), 60s);
    const auto label = run(manager.printReceipt(id, PrintType::Label), 60s);
    const QList<QByteArray> received = kitchen.connections();
    return tickets && label && !received.isEmpty() && !received.last().isEmpty()
        && received.last().contains(id.toLatin1());
}

void BM_OrderBesideALabelPrinterThatIsOff(benchmark::State &state)
{
    const int earlier = int(state.range(0));
    QTemporaryDir dir;
    const auto prefs = std::make_shared<SettingsPreferencesStore>(
        dir.filePath(QStringLiteral("preferences.ini")));
    testing_support::FakePrinter bar;
    bar.setMode(testing_support::FakePrinter::Mode::ResetOnData);
    bench_support::LoopbackPrinterService printing(kLabelIp, prefs,
        { { kBarIp, bar.port() },
            { kLabelIp, bench_support::LoopbackPrinterService::kNobodyListens } });
    if (printing.error != nullptr) {
        state.SkipWithError(printing.error);
        return;
    }
    auto terminal = std::make_shared<TerminalDetails>(*printing.appConfig->terminalDetails());
    terminal->kitchen = true;
    const auto setUp = [&printing, &terminal]() -> QCoro::Task<bool> {
        co_await printing.appConfig->registerTerminal(terminal);
        co_await printing.appConfig->setKitchenPrinterIp(QStringLiteral("k1"), kKitchenIp);
        co_await printing.appConfig->setKitchenPrinterIp(QStringLiteral("b1"), kBarIp);
        co_return true;
    };
    if (!run(setUp(), 5s)) {
        state.SkipWithError("no kitchen station");
        return;
    }
    const auto records = std::make_shared<TrackReceiptsController>(prefs);
    PrintManager manager(printing.service,
        std::make_shared<bench_support::PizzaReceipts>(QList<KitchenPrinter> {
            KitchenPrinter { .id = QStringLiteral("k1"), .name = QStringLiteral("Kitchen") },
            KitchenPrinter { .id = QStringLiteral("b1"), .name = QStringLiteral("Bar") } }),
        printing.appConfig, [records] { return records; });
    bench_support::timeOrdersAfter(state, earlier,
        [&manager, &printing](int n) { return printOrder(manager, printing.printer, n); });
}
BENCHMARK(BM_OrderBesideALabelPrinterThatIsOff)
    ->ArgName("orders")
    ->Arg(600)
    ->Arg(1500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    // Each order logs its label left waiting: the evening's thousands of lines are not timed.
    return bench_support::runCoreBenchmarks(argc, argv, "pos.*.info=false\npos.*.warning=false");
}
