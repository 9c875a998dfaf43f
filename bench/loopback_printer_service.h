#pragma once

// A printer service as the terminal builds it, for the printing benchmarks: its configuration
// asset in a temporary folder, a registered terminal, and every printer address resolving to the
// fake raw printer on loopback.
#include "bench_task.h"

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_transports.h"
#include "server/dto/terminal_details.h"

#include "platform/credential_store.h"

#include "fake_printer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace bench_support {

struct LoopbackPrinterService
{
    // No service listens on this loopback port: a connection to it is refused.
    static constexpr quint16 kNobodyListens = 1;

    // `labelPrinter`: the terminal prints labels, on the printer at that address. `prefs`: the
    // terminal's preferences (the print ledger's file lies beside a file's); none keeps them in
    // memory. `routes`: addresses that reach another loopback port than the fake printer's, such
    // as `kNobodyListens` for a printer that is off.
    explicit LoopbackPrinterService(std::optional<QString> labelPrinter = std::nullopt,
        std::shared_ptr<PreferencesStore> prefs = nullptr, QHash<QString, quint16> routes = {})
    {
        using namespace std::chrono_literals;
        const QString asset = dir.filePath(QStringLiteral("production.json"));
        QFile file(asset);
        if (!file.open(QIODevice::WriteOnly)) {
            error = "no configuration asset";
            return;
        }
        file.write(R"({"apiUrl":"http://127.0.0.1:1/","useWebSockets":false})");
        file.close();
        if (!prefs) {
            prefs = std::make_shared<MemoryPreferencesStore>();
        }
        const auto config = run(AppConfig::forEnvironment(AppConfigSources { asset, prefs,
                                    std::make_shared<platform::InMemoryCredentialStore>(), {} }),
            5s);
        if (!config) {
            error = "no configuration";
            return;
        }
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = QStringLiteral("T1");
        terminal->apiKey = QStringLiteral("bench");
        if (labelPrinter) {
            terminal->labelPrinter = true;
        }
        const auto setUp = [&config, &terminal, &labelPrinter]() -> QCoro::Task<bool> {
            co_await (*config)->registerTerminal(terminal);
            if (labelPrinter) {
                co_await (*config)->setLabelPrinter(*labelPrinter);
            }
            co_return true;
        };
        (void)run(setUp(), 5s);

        PrinterTransportSetup setup;
        const quint16 port = printer.port();
        setup.resolve = [port, routes](const QString &host, quint16) {
            return PrinterEndpoint { QStringLiteral("127.0.0.1"), routes.value(host, port) };
        };
        // A label printer that does not answer raw is tried over IPP, which checks its pins.
        setup.pins = std::make_shared<PrinterCertificatePins>(prefs);
        appConfig = *config;
        service = std::make_shared<PrinterService>(*config, std::move(setup));
    }

    QTemporaryDir dir;
    testing_support::FakePrinter printer;
    std::shared_ptr<AppConfig> appConfig;
    std::shared_ptr<PrinterService> service; // none when `error` says why
    const char *error = nullptr;
};

// Times one order at a time after `earlier` orders printed the same way, as a day goes on:
// `print(n)` prints order n and says whether it printed.
template<class Print> void timeOrdersAfter(benchmark::State &state, int earlier, Print print)
{
    for (int n = 1; n <= earlier; ++n) {
        if (!print(n)) {
            state.SkipWithError("an earlier order did not print");
            return;
        }
    }
    int n = earlier;
    for (auto _ : state) {
        if (!print(++n)) {
            state.SkipWithError("the order did not print");
            return;
        }
    }
}

} // namespace bench_support
