/*
 * Turns an order into receipt bytes and gets them to a printer, and also drives the built-in Sunmi
 * printer and its cash drawer. A customer receipt passes from the configured address to a layout
 * callback, which is run once the column count for that address is known. The finished request
 * then goes to the installed ReceiptDelivery or, without one, through the print ledger, where the
 * copy is prepared before it is decided whether to send it or hold it for staff. The two Sunmi
 * calls go straight to the transports instead, and their failures are logged, reported and thrown
 * on to the caller.
 */
#include "peripheral/printer_service.h"

#include "config/app_config.h"
#include "config/config_errors.h"
#include "config/preferences_store.h"
#include "peripheral/escpos/customer_receipt.h"
#include "peripheral/escpos/printer_columns.h"
#include "peripheral/escpos/receipt_delivery.h"
#include "peripheral/escpos/receipt_logo.h"
#include "peripheral/printing/print_delivery_store.h"
#include "peripheral/printing/print_ledger_database.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_transports.h"
#include "peripheral/printing/sunmi_printer_channel.h"
#include "server/dto/order.h"
#include "server/dto/terminal_details.h"
#include "utils/logging.h"

#include "platform/crash_report.h"

#include <QDateTime>

namespace {

PrinterTransportSetup directSetup(const AppConfig &config)
{
    PrinterTransportSetup setup;
    setup.pins = std::make_shared<PrinterCertificatePins>(config.preferences());
    return setup;
}

} // namespace

// The config must not be null, as directSetup dereferences it. It is copied rather than moved here
// because the two arguments are evaluated in no fixed order: a move could empty the pointer before
// it is read.
PrinterService::PrinterService(std::shared_ptr<AppConfig> config)
    : PrinterService(config, directSetup(*config))
{ }

PrinterService::PrinterService(std::shared_ptr<AppConfig> config, PrinterTransportSetup setup)
    : m_config(config)
    , m_columns(std::make_unique<escpos::PrinterColumns>(config->preferences(), setup.resolve))
    , m_ledger(std::make_unique<PrintDeliveryStore>(
          PrintLedgerDatabase::forPreferences(config->preferences())))
{
    // Built last, in the body, because config and setup are moved away here, while the
    // initializers above still read the preferences and setup.resolve.
    m_transports = std::make_unique<PrinterTransports>(std::move(config), std::move(setup));
}

PrinterService::~PrinterService() = default;

QCoro::Task<void> PrinterService::openSunmiCashDrawer()
{
    // A catch block cannot contain co_await, so the exception is kept here, reported once the
    // handler has ended, and then rethrown.
    std::exception_ptr failure;
    try {
        co_await m_transports->builtInPrinter().openDrawer();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    PrinterTransports::logError(printerFailureText(failure), QString());
    co_await utils::capturePrinterException(failure, QString());
    std::rethrow_exception(failure);
}

QCoro::Task<void> PrinterService::sendToSunmi(QByteArray bytes)
{
    platform::Breadcrumb crumb;
    crumb.message = QStringLiteral("Dispatching Sunmi built-in print");
    crumb.category = QStringLiteral("printer");
    crumb.level = platform::ReportLevel::Info;
    crumb.timestamp = QDateTime::currentDateTimeUtc();
    // The size is read now, since the bytes are moved into printRaw below.
    crumb.data = QVariantMap {
        { QStringLiteral("jobName"), QStringLiteral("SunmiTest") },
        { QStringLiteral("bytes"), bytes.size() },
    };
    utils::addReportBreadcrumb(std::move(crumb));
    std::exception_ptr failure;
    try {
        co_await m_transports->builtInPrinter().printRaw(std::move(bytes));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    PrinterTransports::logError(printerFailureText(failure), QString());
    co_await utils::capturePrinterException(failure, QString());
    std::rethrow_exception(failure);
}

void PrinterService::setReceiptDelivery(std::shared_ptr<escpos::ReceiptDelivery> delivery)
{
    // Takes effect for receipts still being rendered too, because printReceiptToIp reads this
    // member only after the render. A null pointer sends them through the ledger again.
    m_delivery = std::move(delivery);
}

escpos::ReceiptSettings PrinterService::receiptSettings() const
{
    escpos::ReceiptSettings settings;
    settings.currency = { m_config->currencySymbol(), m_config->currencyCode() };
    settings.companyWhiteLabel = m_config->companyWhiteLabel();
    settings.companyHasLogo = m_config->companyHasLogo();
    return settings;
}

QCoro::Task<int> PrinterService::columnsFor(QString target)
{
    return m_columns->columnsFor(std::move(target));
}

// The order is taken by value so that it outlives the wait for the logo.
QCoro::Task<QByteArray> PrinterService::generateCustomerReceiptBytes(Order order, int columns)
{
    escpos::ReceiptLogo logos(m_config->apiUrl());
    const std::optional<escpos::RasterImage> logo = co_await logos.printableLogo(order);
    co_return escpos::CustomerReceipt(receiptSettings()).generateBytes(order, columns, logo);
}

PrinterService::ReceiptRender PrinterService::customerLayout(Order order)
{
    // The callback owns the order and copies it into each render, so it can be called again with
    // another width. It holds a bare `this`, so the service must outlive it.
    return [this, order = std::move(order)](
               int columns) { return generateCustomerReceiptBytes(order, columns); };
}

QCoro::Task<bool> PrinterService::printCustomer(Order order, PrintContext context)
{
    QString address = m_config->customerPrinterIp().value_or(QString());
    auto print = printCustomerToIp(std::move(order), std::move(address), std::move(context));
    co_return co_await std::move(print);
}

QCoro::Task<bool> PrinterService::printCustomerToIp(
    Order order, QString address, PrintContext context)
{
    // Read before the order is moved into the layout, which happens in the same call that needs
    // the number.
    const qint64 number = order.orderId;
    return printReceiptToIp(number, customerLayout(std::move(order)), std::move(address),
        QStringLiteral("customer"), QStringLiteral("Customer"), QStringLiteral("Customer receipt"),
        std::move(context));
}

QCoro::Task<bool> PrinterService::printReceiptToIp(qint64 orderNumber, ReceiptRender render,
    QString address, QString destination, QString document, QString printerName,
    PrintContext context)
{
    escpos::ReceiptDeliveryRequest request;
    // The run belongs to the registration it started under: a change while rendering stops it.
    request.scope = scopeFor(context);
    request.job = jobFor(context);
    request.orderLabel = QString::number(orderNumber);
    // The width comes first because the layout depends on it, and the address is still needed
    // here, before it is moved into the request.
    const int columns = co_await columnsFor(address);
    request.bytes = co_await render(columns);
    request.destination = std::move(destination);
    request.document = std::move(document);
    request.printerName = std::move(printerName);
    request.target = std::move(address);
    // The local shared_ptr keeps this delivery alive until it has finished, even if
    // setReceiptDelivery replaces it meanwhile.
    if (const std::shared_ptr<escpos::ReceiptDelivery> delivery = m_delivery) {
        co_return co_await delivery->deliver(std::move(request));
    }
    co_return co_await deliverThroughLedger(std::move(request), context.skipKnownDeadPrinter);
}

QCoro::Task<bool> PrinterService::deliverThroughLedger(
    escpos::ReceiptDeliveryRequest request, bool skipKnownDeadPrinter)
{
    // The fields are copied, not moved, as request.target is needed again for the dead-printer
    // check; only the bytes are given away.
    PrintDeliveryRequest copy;
    copy.destination = request.destination;
    copy.document = request.document;
    copy.job = request.job;
    copy.order = request.orderLabel;
    copy.printerName = request.printerName;
    copy.scope = request.scope;
    copy.target = request.target;
    auto prepare = prepareDelivery(std::move(request.bytes), std::move(copy));
    const PrintDeliveryRecord record = co_await std::move(prepare);
    if (skipKnownDeadPrinter && skipsKnownDeadPrinter(request.target)) {
        // Recorded and held: staff send it from Print history. Left unsent, the next start
        // would print it by itself, perhaps a day later.
        holdForStaff(record);
        showSnackBar(QStringLiteral(
            "Printing needs attention. Check paper, then reprint from Print history."));
        // Not printed, as far as the caller is told. PrintManager::reserve then asks for the job's
        // standing to tell a copy waiting for staff from one that may be tried again.
        co_return false;
    }
    auto dispatch = dispatchBatch({ record });
    co_return co_await std::move(dispatch);
}
