// The print ledger in its database file near its limits: one copy prepared, claimed and finished
// in a ledger that holds 500 records of about 3.5 KB (close to its 2 MiB cap), so every admission
// evicts (goal: under 1 ms a step); a 101-label order's ledger work in the same ledger (goal:
// under 20 ms in all); and a batch of 50 prepared copies sent to a raw printer on loopback
// through the printer service.
#include "core_bench_main.h"
#include "loopback_printer_service.h"

#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/print_ledger_database.h"
#include "peripheral/printing/print_ledger_text.h"
#include "utils/clock.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

using bench_support::run;

namespace {

using namespace std::chrono_literals;

constexpr int kRecords = 500;
constexpr int kBatch = 50;
const QString kScope = QStringLiteral(R"(["http://127.0.0.1/",null,"T1"])");

PrintDeliveryRequest copy(int n, const QString &payload)
{
    PrintDeliveryRequest r;
    r.destination = QStringLiteral("kitchen:4:0");
    r.document = QStringLiteral("Kitchen");
    r.job = QStringLiteral("%1").arg(n, 32, 10, QLatin1Char('0'));
    r.order = QString::number(1000 + n);
    r.payload = payload;
    r.printerName = QStringLiteral("Grill \u2014 copy 1");
    r.scope = kScope;
    r.target = QStringLiteral("127.0.0.1");
    return r;
}

// Time that moves only when told, so the filled ledger can age past a day.
class SteppedClock final : public Clock
{
public:
    QDateTime now() const override { return at; }
    std::chrono::milliseconds elapsed() const override
    {
        return std::chrono::milliseconds(at.toMSecsSinceEpoch());
    }
    QDateTime at = QDateTime(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
};

// A ledger file filled to its limits with open copies a day old, so each new copy evicts one.
struct FullLedger
{
    explicit FullLedger(SteppedClock &clock)
        : store(
            std::make_shared<PrintLedgerDatabase>(dir.filePath(QStringLiteral("ledger.sqlite"))))
    {
        for (; next < kRecords; ++next) {
            store.prepareNow(copy(next, payload));
            clock.at = clock.at.addMSecs(1);
        }
        clock.at = clock.at.addSecs(25 * 60 * 60);
    }
    qsizetype bytes() { return print_ledger_text::encode(store.listNow(kScope)).size(); }

    QTemporaryDir dir;
    const QString payload = QString(3400, QLatin1Char('A'));
    PrintDeliveryStore store;
    int next = 0;
};

const PrintDeliveryStore::Send kDispatched
    = []() -> QCoro::Task<PrintDispatchOutcome> { co_return PrintDispatchOutcome::dispatched; };
const PrintDeliveryStore::SendAt kDispatchedAt
    = [](qsizetype) -> QCoro::Task<PrintDispatchOutcome> {
    co_return PrintDispatchOutcome::dispatched;
};

void BM_PrepareClaimFinishAtTheLimits(benchmark::State &state)
{
    SteppedClock clock;
    Clock::install(&clock);
    FullLedger ledger(clock);
    const qsizetype filled = ledger.bytes();
    for (auto _ : state) {
        PrintDeliveryRequest request = copy(ledger.next++, ledger.payload);
        ledger.store.prepareNow(request);
        const auto done = run(ledger.store.deliver(request, kDispatched), 1s);
        if (!done || done->status != PrintDeliveryStatus::dispatched) {
            state.SkipWithError("the copy was not dispatched");
            break;
        }
    }
    state.counters["filled_bytes"] = double(filled);
    state.counters["ledger_bytes"] = double(ledger.bytes());
    // Three steps an iteration (prepare, claim, finish): a step is a third of the time shown.
    state.counters["steps"]
        = benchmark::Counter(double(state.iterations()) * 3, benchmark::Counter::kIsRate);
    Clock::install(nullptr);
}
BENCHMARK(BM_PrepareClaimFinishAtTheLimits)->Unit(benchmark::kMillisecond);

// The ledger work of one order of 101 labels as the printer service does it: every copy recorded
// in one step, then sent in turn, each copy's outcome recorded with the next one's claim.
void BM_HundredAndOneLabelOrderInAFullLedger(benchmark::State &state)
{
    constexpr int kLabels = 101;
    SteppedClock clock;
    Clock::install(&clock);
    FullLedger ledger(clock);
    const QString label(600, QLatin1Char('L'));
    for (auto _ : state) {
        const QString job = QStringLiteral("%1").arg(ledger.next++, 32, 10, QLatin1Char('0'));
        QList<PrintDeliveryRequest> labels;
        for (int i = 0; i < kLabels; ++i) {
            PrintDeliveryRequest request = copy(0, label);
            request.job = job;
            request.destination = QStringLiteral("label:P:0:%1").arg(i);
            labels.append(request);
        }
        ledger.store.prepareAllNow(labels);
        const auto done = run(ledger.store.deliverInTurn(labels, kDispatchedAt), 1s);
        const bool allDispatched = done && done->size() == labels.size()
            && std::all_of(done->begin(), done->end(), [](const PrintDeliveryRecord &r) {
                   return r.status == PrintDeliveryStatus::dispatched;
               });
        if (!allDispatched) {
            state.SkipWithError("a label was not dispatched");
            return;
        }
    }
    Clock::install(nullptr);
}
BENCHMARK(BM_HundredAndOneLabelOrderInAFullLedger)->Unit(benchmark::kMillisecond);

void BM_BatchOfFiftyToLoopbackPrinter(benchmark::State &state)
{
    bench_support::LoopbackPrinterService printing;
    if (printing.error != nullptr) {
        state.SkipWithError(printing.error);
        return;
    }
    const auto &service = printing.service;
    const QByteArray ticket(2048, 'k');
    int round = 0;
    for (auto _ : state) {
        QList<PrintDeliveryRecord> records;
        for (int i = 0; i < kBatch; ++i) {
            PrintDeliveryRequest r = copy(round * kBatch + i, QString());
            r.scope = service->deliveryScope();
            r.target = QStringLiteral("10.0.0.5");
            records << *run(service->prepareDelivery(ticket, r), 1s);
        }
        ++round;
        const auto sent = run(service->dispatchBatch(records), 30s);
        if (!sent || !*sent) {
            state.SkipWithError("the batch did not print");
            break;
        }
    }
    state.counters["copies_per_second"]
        = benchmark::Counter(double(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchOfFiftyToLoopbackPrinter)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench_support::runCoreBenchmarks(argc, argv, "pos.*.info=false");
}
