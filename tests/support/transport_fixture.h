#pragma once

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_transports.h"
#include "peripheral/printing/sunmi_printer_channel.h"

#include "platform/built_in_printer.h"

#include "await.h"
#include "config_asset.h"
#include "fake_printer.h"
#include "temp_dir.h"

#include <QFile>
#include <QMap>

#include <memory>

using namespace std::chrono_literals;

inline QByteArray ippFixture(const QString &name)
{
    QFile file(QStringLiteral(POS_TEST_FIXTURES_DIR "/ipp/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("missing IPP fixture " + name.toStdString());
    }
    return file.readAll();
}

// The beeper command every beeping receipt ends with.
inline const QByteArray kBeep = QByteArray::fromHex("1b284105006164030201");

// A printer service whose addresses all lead to 127.0.0.1: each test printer address has a raw
// and an IPP port there, and an address without a route leads to a port nobody listens on.
// Waits are short; the built-in printer is a scripted one.
class TransportTest : public testing_support::TempDirTest
{
protected:
    struct Route
    {
        quint16 raw = 0;
        quint16 ipp = 0;
    };

    void SetUp() override
    {
        TempDirTest::SetUp();
        closed.setMode(testing_support::FakePrinter::Mode::Refuse);
        prefs = std::make_shared<MemoryPreferencesStore>();
        // No printer failed yet in this test.
        PrinterService::forgetPrinterFailures();
        config = testing_support::configFromAsset(tempPath(QStringLiteral("production.json")),
            R"({"apiUrl":"https://api.example.test/","useWebSockets":false})", prefs);
        options.connectTimeout = 2s;
        options.flushTimeout = 1s;
        options.printerCloseWait = 1s;
        options.probeTimeout = 1s;
        options.ippOpenTimeout = 2s;
        options.ippResponseTimeout = 1s;
        options.ippBodyTimeout = 1s;
    }

    void TearDown() override
    {
        testing_support::waitUntil([this] { return builtInClient->running() == 0; });
    }

    // `subnets`: what discovery sweeps (the machine's own subnets when none).
    std::shared_ptr<PrinterService> makeService(std::function<QStringList()> subnets = {})
    {
        PrinterTransportSetup setup;
        setup.discoverySubnets = std::move(subnets);
        setup.resolve = [this](const QString &address, quint16 port) {
            ++resolved;
            return routed(address, port);
        };
        setup.options = options;
        setup.pins = std::make_shared<PrinterCertificatePins>(prefs);
        setup.builtIn = &builtIn;
        return std::make_shared<PrinterService>(config, std::move(setup));
    }

    // Where the printer service reaches an address and port under `routes`.
    PrinterEndpoint routed(const QString &address, quint16 port) const
    {
        const Route route = routes.value(address, Route { closed.port(), closed.port() });
        return PrinterEndpoint { QStringLiteral("127.0.0.1"),
            port == 9100      ? route.raw
                : port == 631 ? route.ipp
                              : closed.port() };
    }

    testing_support::FakePrinter closed; // refuses every connection
    QMap<QString, Route> routes;
    int resolved = 0; // endpoints asked for: one per connection attempt
    std::shared_ptr<MemoryPreferencesStore> prefs;
    std::shared_ptr<AppConfig> config;
    PrinterTransportOptions options;
    std::shared_ptr<platform::RecordingBuiltInPrinterClient> builtInClient
        = std::make_shared<platform::RecordingBuiltInPrinterClient>();
    SunmiPrinterChannel builtIn { builtInClient, SunmiPrinterOptions { 300ms, 300ms, 300ms } };
};
