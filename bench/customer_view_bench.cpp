// The customer panel rebuilt 1,000 times with a model that does not change, as its owner does on
// every change signal: each rebuild compares the twelve text boxes with the model and writes
// none of them. The goal is under 0.5 ms a rebuild. A second case types one character into a
// field between rebuilds, so a changed model is measured too.
#include "shared/components/customer/pos_customer_view.h"
#include "widget_bench_main.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

namespace {

const PosLayout kLayout(QSizeF(1280, 900));

PosCustomerModel model()
{
    PosCustomerModel m;
    m.searchText = QStringLiteral("07700 900123");
    m.searchSummary = QStringLiteral("Showing Ada Lovelace");
    m.stats = PosCustomerStats { QStringLiteral("12"), QStringLiteral("£240.50"),
        QStringLiteral("£20.04"), QStringLiteral("120") };
    m.lastOrderTag = QStringLiteral("7 Mar");
    m.showMoreFields = true;
    for (int f = 0; f <= int(PosCustomerField::instructions); ++f) {
        m.fieldValues.insert(PosCustomerField(f), QStringLiteral("Value %1").arg(f));
    }
    m.zoneText = QStringLiteral("Delivery zone B · £2.50 delivery charge");
    return m;
}

PosCustomerCallbacks callbacks()
{
    PosCustomerCallbacks c;
    c.onFieldChanged = [](PosCustomerField, const QString &) {};
    c.onSearchChanged = [](const QString &) {};
    return c;
}

void BM_CustomerPanelRebuildUnchanged1000(benchmark::State &state)
{
    PosCustomerView view(kLayout, model(), callbacks());
    view.resize(1000, 760);
    view.show();
    QApplication::processEvents();
    const PosCustomerModel same = model();
    const quint64 writesBefore = view.textWrites();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            view.rebuild(kLayout, same, callbacks());
        }
    }
    state.counters["text writes"] = double(view.textWrites() - writesBefore);
    state.counters["per rebuild"] = benchmark::Counter(double(state.iterations()) * 1000,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CustomerPanelRebuildUnchanged1000)->Unit(benchmark::kMillisecond);

void BM_CustomerPanelRebuildAfterATypedKey(benchmark::State &state)
{
    PosCustomerView view(kLayout, model(), callbacks());
    view.resize(1000, 760);
    view.show();
    QApplication::processEvents();
    PosCustomerModel typed = model();
    const quint64 writesBefore = view.textWrites();
    int key = 0;
    for (auto _ : state) {
        typed.fieldValues[PosCustomerField::fullName] += QChar(u'a' + key++ % 26);
        view.fieldInput(PosCustomerField::fullName)
            ->setText(typed.fieldValue(PosCustomerField::fullName));
        view.rebuild(kLayout, typed, callbacks());
    }
    state.counters["text writes"] = double(view.textWrites() - writesBefore);
}
BENCHMARK(BM_CustomerPanelRebuildAfterATypedKey)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runWidgetBenchmarks(argc, argv);
}
