#pragma once

// The engine printing through the real print manager and printer service to fake printers on
// 127.0.0.1: every printer address below is pointed at one of the fixture's printers.
#include "engine_fixture.h"

#include "receipt_orders.h"

#include "peripheral/escpos/printer_columns.h"
#include "peripheral/print_manager.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_transports.h"
#include "peripheral/printing/sunmi_printer_channel.h"
#include "peripheral/track_receipts_controller.h"
#include "platform/built_in_printer.h"
#include "server/app_http_exception.h"

#include "fake_printer.h"

namespace order_engine_test {

using testing_support::FakePrinter;

inline const QString kKitchenIp = QStringLiteral("10.7.0.1");
inline const QString kDispatchIp = QStringLiteral("10.7.0.2");
inline const QString kCustomerIp = QStringLiteral("10.7.0.3");
inline const QString kLabelIp = QStringLiteral("10.7.0.4");

// Receipts from memory: one pizza for the kitchen station `station` ("k1"). Counts the fetches;
// the next `failing` fetches fail as a lost connection does.
class MemoryReceipts final : public OrderService
{
public:
    MemoryReceipts()
        : OrderService(nullptr, nullptr)
    { }

    QCoro::Task<Order> getReceipt(QString orderId) override
    {
        ++fetches;
        if (failing > 0) {
            --failing;
            throw NetworkException();
        }
        Order o = receipt_orders::paidByCard();
        o.id = orderId;
        KitchenPrinter kitchen;
        kitchen.id = station;
        kitchen.name = QStringLiteral("Kitchen");
        OrderProduct pizza = receipt_orders::product(QStringLiteral("Margherita"), 1, 9.5);
        pizza.kitchenPrinters = QList<KitchenPrinter> { kitchen };
        o.cartItems = QList<CartItem> { receipt_orders::line(
            QStringLiteral("Margherita"), 1, 9.5, { pizza }) };
        co_return o;
    }

    int fetches = 0;
    int failing = 0;
    QString station = QStringLiteral("k1");
};

class PrintingFixture : public EngineFixture
{
protected:
    PrintingFixture()
    {
        for (const QString &ip : { kKitchenIp, kDispatchIp, kCustomerIp, kLabelIp }) {
            prefs->setValue(escpos::PrinterColumns::columnsPrefsKey(ip), 42);
        }
        // Any other address reaches a printer that is not there.
        closed.setMode(FakePrinter::Mode::Refuse);
        // No printer failed yet in this test.
        PrinterService::forgetPrinterFailures();
    }
    ~PrintingFixture() override
    {
        engine.reset();
        // A receipt still on its way to a printer that never reads ends here, not in the next
        // test, where its end would mark that printer dead.
        for (FakePrinter *printer : { &kitchen, &dispatch, &customer, &label }) {
            printer->closeAll();
        }
        waitUntil([this] {
            try {
                const QList<PrintDeliveryRecord> copies
                    = awaitTask(PrinterService(config).getPrintDeliveries());
                return std::none_of(copies.begin(), copies.end(), [](const PrintDeliveryRecord &r) {
                    return r.status == PrintDeliveryStatus::sending;
                });
            } catch (const std::exception &) {
                return true; // no terminal: nothing was printed
            }
        });
        waitUntil([this] { return builtInClient->running() == 0; });
    }

    // Every printer address of the terminal, as staff set them on the settings screen.
    void setPrinterAddresses()
    {
        awaitTask(config->setKitchenPrinterIp(QStringLiteral("k1"), kKitchenIp));
        awaitTask(config->setDispatchPrinter(kDispatchIp));
        awaitTask(config->setCustomerPrinter(kCustomerIp));
        awaitTask(config->setLabelPrinter(kLabelIp));
    }

    // A print manager over fresh records read from the stored ones, as after a restart.
    std::shared_ptr<PrintManager> printManager()
    {
        records = std::make_shared<TrackReceiptsController>(prefs);
        records->onInit();
        PrinterTransportSetup setup;
        setup.resolve = [this](const QString &address, quint16) {
            const quint16 port = address == kKitchenIp ? kitchen.port()
                : address == kDispatchIp               ? dispatch.port()
                : address == kCustomerIp               ? customer.port()
                : address == kLabelIp                  ? label.port()
                                                       : closed.port();
            return PrinterEndpoint { QStringLiteral("127.0.0.1"), port };
        };
        setup.pins = std::make_shared<PrinterCertificatePins>(prefs);
        setup.builtIn = &builtIn;
        auto printer = std::make_shared<PrinterService>(config, std::move(setup));
        const auto kept = records;
        return std::make_shared<PrintManager>(
            printer, receipts, config, [kept] { return kept; }, printOptions);
    }

    // Starts the engine with a print manager and waits for the stored print records.
    void startPrinting()
    {
        startEngine(printManager());
        ASSERT_TRUE(waitUntil([this] { return records->loaded(); }));
    }

    FakePrinter kitchen;
    FakePrinter dispatch;
    FakePrinter customer;
    FakePrinter label;
    FakePrinter closed;
    std::shared_ptr<MemoryReceipts> receipts = std::make_shared<MemoryReceipts>();
    std::shared_ptr<TrackReceiptsController> records;
    PrintManagerOptions printOptions;
    std::shared_ptr<platform::RecordingBuiltInPrinterClient> builtInClient
        = std::make_shared<platform::RecordingBuiltInPrinterClient>();
    SunmiPrinterChannel builtIn { builtInClient, SunmiPrinterOptions { 300ms, 300ms, 300ms } };
};

} // namespace order_engine_test
