// The order panel's list of lines of one take-away of 600 or 1,000 lines (a Lemonade tapped that
// many times), in a shown window as the order hub shows it: the list filled for an order just
// chosen, and the same list when every line changed (the order came back with new details). The
// new lines are handed over from an event, as the panel hands them, and the list is followed
// until every line is in and laid out.
//
// Counters per fill (milliseconds): the longest stretch the UI thread was kept busy (one event
// delivered, start to end; over a frame, 16 ms, the screen stops answering taps) as
// longest_median and longest_max; the longest wait of a 1 ms timer on the UI thread (events
// delivered back to back, the event loop taking no turn in between) as gap_median and gap_max;
// and the UI thread's busy time all told as busy_median.
// POS_BENCH_WHO=1 names each new longest event on stderr.
#include "shared/components/order_panel/pos_order_line_list.h"

#include "timed_application.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using TimedWidgetApplication = bench_support::TimedApplicationOf<QApplication>;
using bench_support::median;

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

// The longest wait between two ticks of a 1 ms timer on the UI thread while it runs: the longest
// stretch in which the event loop took no turn (several events delivered back to back count as
// one stretch here).
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longestNs = std::max(m_longestNs, m_sinceTick.nsecsElapsed());
            m_sinceTick.restart();
        });
        m_sinceTick.start();
        m_timer.start();
    }
    double longestMs() const
    {
        return double(std::max(m_longestNs, m_sinceTick.nsecsElapsed())) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longestNs = 0;
};

// Hands `input` to the list from an event and waits until its last line is in and laid out;
// false when that took over a minute.
bool fill(PosOrderLineList &list, const PosOrderLineListInput &input)
{
    const QString last = input.groups.constLast().lines.constLast().key;
    const PosOrderLineView *before = list.line(last);
    bool handed = false;
    QTimer::singleShot(0, &list, [&] {
        list.setLines(input);
        handed = true;
    });
    QElapsedTimer waited;
    waited.start();
    const auto filled = [&] {
        const PosOrderLineView *now = list.line(last);
        return handed && now && now != before && !list.isFilling();
    };
    while (!filled()) {
        if (waited.elapsed() > 60'000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The layout and the paint the last lines asked for.
    QApplication::processEvents();
    return true;
}

struct Stretches
{
    std::vector<double> longest;
    std::vector<double> gap;
    std::vector<double> busy;
};

void report(benchmark::State &state, const Stretches &s)
{
    state.counters["longest_median"] = median(s.longest);
    state.counters["longest_max"] = *std::max_element(s.longest.begin(), s.longest.end());
    state.counters["gap_median"] = median(s.gap);
    state.counters["gap_max"] = *std::max_element(s.gap.begin(), s.gap.end());
    state.counters["busy_median"] = median(s.busy);
}

// One fill, timed.
bool timedFill(PosOrderLineList &list, const PosOrderLineListInput &input, Stretches &s)
{
    TimedWidgetApplication &app = TimedWidgetApplication::instance();
    app.restart();
    std::optional<Heartbeat> heartbeat;
    heartbeat.emplace();
    if (!fill(list, input)) {
        return false;
    }
    s.longest.push_back(app.longestMs());
    s.gap.push_back(heartbeat->longestMs());
    s.busy.push_back(app.busyMs());
    return true;
}

void BM_LineListFilled(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const PosOrderLineListInput order = lemonades(lines, QStringLiteral("Still"));
    Stretches stretches;
    for (auto _ : state) {
        PosOrderLineList list;
        list.resize(400, 700);
        list.show();
        QApplication::processEvents();
        if (!timedFill(list, order, stretches)) {
            state.SkipWithError("the list was not filled");
            return;
        }
    }
    report(state, stretches);
}
BENCHMARK(BM_LineListFilled)
    ->ArgName("lines")
    ->Arg(600)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_LineListEveryLineChanged(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const PosOrderLineListInput still = lemonades(lines, QStringLiteral("Still"));
    const PosOrderLineListInput sparkling = lemonades(lines, QStringLiteral("Sparkling"));
    PosOrderLineList list;
    list.resize(400, 700);
    list.show();
    if (!fill(list, still)) {
        state.SkipWithError("the list was not filled");
        return;
    }
    Stretches stretches;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (!timedFill(list, flip ? sparkling : still, stretches)) {
            state.SkipWithError("the list was not filled");
            return;
        }
    }
    report(state, stretches);
}
BENCHMARK(BM_LineListEveryLineChanged)
    ->ArgName("lines")
    ->Arg(600)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runWidgetBenchmarks<TimedWidgetApplication>(argc, argv);
}
