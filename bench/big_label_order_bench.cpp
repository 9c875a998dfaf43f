// One take-away order of many lines (a Lemonade tapped 600 or 1,000 times) printed with labels
// as the order engine prints it once the order is ready to collect: the print manager takes the
// receipt, renders a label per unit, records every label in the print ledger and sends them one
// connection each to the label printer on loopback, with the printed-receipt records and the
// ledger in files beside each other, as on a terminal. The ledger keeps the orders of the runs
// before, as a terminal's does.
//
// Counters per order (milliseconds): the longest stretch the UI thread was kept busy (one event
// delivered, start to end; over a frame, 16 ms, the screen stops answering taps, and over the
// printer's answer limit a label that printed is taken for one in doubt) as longest_median and
// longest_max, and the UI thread's busy time all told as busy_median. The label printer stand-in
// runs on the UI thread too: its share of the busy time is small (reading a label's bytes).
#include "bench_task.h"
#include "core_bench_main.h"
#include "loopback_printer_service.h"
#include "timed_application.h"

#include "config/preferences_store.h"
#include "peripheral/print_manager.h"
#include "peripheral/track_receipts_controller.h"
#include "server/dto/order.h"
#include "server/order_service.h"

#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using bench_support::median;
using bench_support::TimedApplication;

// The receipt of each order asked for: `lines` lines of one Lemonade each, a take-away ready to
// collect.
class LemonadeReceipts final : public OrderService
{
public:
    explicit LemonadeReceipts(int lines)
        : OrderService(nullptr, nullptr)
        , m_lines(lines)
    { }

    QCoro::Task<Order> getReceipt(QString orderId) override
    {
        Order o;
        o.id = orderId;
        o.orderId = orderId.toLongLong();
        o.createdAt = QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
        o.orderType = OrderType::takeAway;
        o.orderStatus = OrderStatus::readyToCollect;
        o.paymentStatus = PaymentStatus::paid;
        o.total = 2.5 * m_lines;
        QList<CartItem> lines;
        lines.reserve(m_lines);
        for (int i = 0; i < m_lines; ++i) {
            OrderProduct lemonade;
            lemonade.quantity = 1;
            lemonade.description = QStringLiteral("Lemonade");
            lemonade.priceSubtotal = 2.5;
            CartItem line;
            line.name = QStringLiteral("Lemonade");
            line.quantity = 1;
            line.price = 2.5;
            line.orderProducts = { lemonade };
            lines.append(line);
        }
        o.cartItems = lines;
        co_return o;
    }

private:
    int m_lines;
};

void BM_LabelOrderOnTheUiThread(benchmark::State &state)
{
    const int lines = int(state.range(0));
    QTemporaryDir dir;
    const auto prefs = std::make_shared<SettingsPreferencesStore>(
        dir.filePath(QStringLiteral("preferences.ini")));
    bench_support::LoopbackPrinterService printing(QStringLiteral("10.0.0.7"), prefs);
    if (printing.error != nullptr) {
        state.SkipWithError(printing.error);
        return;
    }
    const auto records = std::make_shared<TrackReceiptsController>(prefs);
    PrintManager manager(printing.service, std::make_shared<LemonadeReceipts>(lines),
        printing.appConfig, [records] { return records; });
    TimedApplication &app = TimedApplication::instance();
    std::vector<double> longest;
    std::vector<double> busy;
    int round = 0;
    for (auto _ : state) {
        const QString orderId = QString::number(5000 + ++round);
        printing.printer.clear();
        app.restart();
        // Started from an event, as the order engine starts it, so that the print's first
        // stretch (up to its first wait) counts as well.
        std::optional<QCoro::Task<bool>> print;
        QTimer::singleShot(0, [&print, &manager, &orderId] {
            print.emplace(manager.printReceipt(orderId, PrintType::Label));
        });
        while (!print) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const std::optional<bool> printed = bench_support::run(std::move(*print), 300s);
        longest.push_back(app.longestMs());
        busy.push_back(app.busyMs());
        const QList<QByteArray> received = printing.printer.connections();
        // The first order's first connection only asks whether the printer speaks raw.
        const auto labels = std::count_if(received.begin(), received.end(),
            [](const QByteArray &bytes) { return !bytes.isEmpty(); });
        if (!printed || !*printed || labels != lines) {
            state.SkipWithError("the labels did not all print");
            return;
        }
    }
    state.counters["longest_median"] = median(longest);
    state.counters["longest_max"] = *std::max_element(longest.begin(), longest.end());
    state.counters["busy_median"] = median(busy);
}
BENCHMARK(BM_LabelOrderOnTheUiThread)
    ->ArgName("lines")
    ->Arg(600)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks<TimedApplication>(argc, argv, "*.info=false");
}
