#pragma once

#include "config/app_config.h"
#include "config/preferences_store.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_transports.h"
#include "server/dto/terminal_details.h"

#include "await.h"
#include "config_asset.h"
#include "fake_back_office.h"
#include "fake_printer.h"
#include "temp_dir.h"

#include <ctime>
#include <memory>

namespace testing_support {

// The real printer service of a registered terminal (id "31") whose API is the fake back office,
// with every printer address leading to one fake printer on 127.0.0.1. Dates print in UTC.
class PrinterServiceTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        qputenv("TZ", "UTC");
        // No printer failed yet in this test.
        PrinterService::forgetPrinterFailures();
        tzset();
        TempDirTest::SetUp();
        config = configFromAsset(tempPath(QStringLiteral("production.json")),
            QStringLiteral(R"({"apiUrl":"%1","useWebSockets":false})")
                .arg(server.baseUrl().toString())
                .toUtf8(),
            prefs);
        registerAs(QStringLiteral("31"));
    }

    // Registers the terminal under that id (a new registration when it differs).
    void registerAs(const QString &terminalId)
    {
        auto terminal = std::make_shared<TerminalDetails>();
        terminal->id = terminalId;
        terminal->apiKey = QStringLiteral("key");
        awaitTask(config->registerTerminal(terminal));
    }

    std::shared_ptr<PrinterService> service()
    {
        PrinterTransportSetup setup;
        setup.resolve = [this](const QString &, quint16) {
            return PrinterEndpoint { printer.host(), printer.port() };
        };
        return std::make_shared<PrinterService>(config, setup);
    }

    FakeBackOffice server;
    FakePrinter printer;
    std::shared_ptr<MemoryPreferencesStore> prefs = std::make_shared<MemoryPreferencesStore>();
    std::shared_ptr<AppConfig> config;
};

} // namespace testing_support
