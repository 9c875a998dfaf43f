#pragma once

// The entry of a benchmark that runs the terminal's core without widgets: an event loop for its
// signals and tasks, with the log lines `quietRules` names kept out of the timing. `beforeRuns`,
// when given, reports what the benchmarks' figures depend on before they start. `Application` is
// the core application the benchmarks run in (one that times the UI thread's events, say).
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>

#include <benchmark/benchmark.h>

namespace bench_support {

template<typename Application = QCoreApplication>
int runCoreBenchmarks(
    int argc, char **argv, const char *quietRules = nullptr, void (*beforeRuns)() = nullptr)
{
    Application app(argc, argv);
    if (quietRules != nullptr) {
        QLoggingCategory::setFilterRules(QString::fromLatin1(quietRules));
    }
    if (beforeRuns != nullptr) {
        beforeRuns();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_support
