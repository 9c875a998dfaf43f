/*
 * Renders an X or Z read of a shift and sends it through the print ledger, turning the result into
 * an Outcome. Both public functions run printRead and differ only in their labels and in whether
 * counted cash is passed.
 */
#include "peripheral/escpos/shift_read_printing.h"

#include "config/app_config.h"
#include "peripheral/escpos/receipt_delivery.h"
#include "peripheral/escpos/shift_reads.h"
#include "peripheral/printer_service.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_transports.h"
#include "server/dto/shift.h"
#include "server/error_texts.h"
#include "utils/clock.h"
#include "utils/logging.h"

#include <optional>

namespace shift_read_printing {

namespace {

struct ReadKind
{
    QString destination;
    QString document;
};

QCoro::Task<Outcome> printRead(std::shared_ptr<PrinterService> printers,
    std::shared_ptr<AppConfig> config, Shift shift, ReadKind kind,
    std::optional<MinorUnits> actualCash)
{
    // C++ allows no co_await inside a catch handler, so the exception is carried out of it and
    // reported below.
    std::exception_ptr failure;
    try {
        escpos::ReceiptDeliveryRequest request;
        // The run belongs to the registration it started under: a change while rendering stops it.
        request.scope = printers->scopeFor({});
        request.job = PrinterService::jobFor({});
        request.orderLabel = QStringLiteral("Shift ") + shift.id;
        request.target = config->customerPrinterIp().value_or(QString());
        const int columns = co_await printers->columnsFor(request.target);
        const escpos::ShiftReads reads({ config->currencySymbol(), config->currencyCode() },
            Clock::instance().now().toLocalTime());
        // What counts is whether an amount was given, not its size: a drawer counted at zero still
        // prints a Z read.
        request.bytes = actualCash ? reads.generateZReadBytes(shift, columns, *actualCash)
                                   : reads.generateXReadBytes(shift, columns);
        request.destination = kind.destination;
        request.document = kind.document;
        request.printerName = kind.document;
        auto delivery = printers->deliverThroughLedger(std::move(request));
        const bool dispatched = co_await std::move(delivery);
        // A delivery that returns false did not throw, so it skips the error reporting below and
        // only gives staff the notice.
        co_return Outcome { dispatched, dispatched ? QString() : kNeedsAttention };
    } catch (...) {
        failure = std::current_exception();
    }
    PrinterTransports::logError(printerFailureText(failure), QString());
    co_await utils::capturePrinterException(failure, QString());
    co_return Outcome { false, humanizeError(failure) };
}

} // namespace

// Not a coroutine itself: it moves its arguments into printRead, whose by-value parameters keep
// the service, configuration and shift alive across each suspension.
QCoro::Task<Outcome> printXRead(
    std::shared_ptr<PrinterService> printers, std::shared_ptr<AppConfig> config, Shift shift)
{
    return printRead(std::move(printers), std::move(config), std::move(shift),
        { QStringLiteral("customer:xread"), QStringLiteral("X Read") }, std::nullopt);
}

QCoro::Task<Outcome> printZRead(std::shared_ptr<PrinterService> printers,
    std::shared_ptr<AppConfig> config, Shift shift, MinorUnits actualCash)
{
    return printRead(std::move(printers), std::move(config), std::move(shift),
        { QStringLiteral("customer:zread"), QStringLiteral("Z Read") }, actualCash);
}

} // namespace shift_read_printing
