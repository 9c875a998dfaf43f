/*
 * Prints the customer's receipt for a refund. The entry point without an address looks up the
 * customer printer and hands over to the one that takes an address. That one wraps the byte
 * generator in a callback awaiting a column count and passes it to the shared receipt printing. A
 * failure there is logged, reported, shown to staff and rethrown.
 */
#include "peripheral/printer_service.h"

#include "config/app_config.h"
#include "peripheral/escpos/customer_receipt.h"
#include "peripheral/escpos/receipt_logo.h"
#include "peripheral/escpos/refund_receipt.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_transports.h"
#include "server/dto/order.h"
#include "server/dto/refund_result.h"
#include "server/error_texts.h"
#include "utils/clock.h"
#include "utils/logging.h"

QCoro::Task<QByteArray> PrinterService::generateRefundReceiptBytes(
    Order order, RefundResult result, int columns)
{
    escpos::ReceiptLogo logos(m_config->apiUrl());
    const std::optional<escpos::RasterImage> logo = co_await logos.printableLogo(order);
    // The footer carries the time of printing, not the order's.
    const QDateTime printedAt = Clock::instance().now();
    co_return escpos::RefundReceipt(receiptSettings())
        .generateBytes(order, result, columns, logo, printedAt);
}

QCoro::Task<bool> PrinterService::printRefundReceipt(Order order, RefundResult result)
{
    // An unset customer printer becomes an empty address and is still passed on; this method does
    // not stop for it.
    QString address = m_config->customerPrinterIp().value_or(QString());
    auto print = printRefundReceiptToIp(std::move(order), std::move(result), std::move(address));
    co_return co_await std::move(print);
}

QCoro::Task<bool> PrinterService::printRefundReceiptToIp(
    Order order, RefundResult result, QString address)
{
    // Read before the order is moved into the render below.
    const qint64 number = order.orderId;
    // The render owns the order and the result, so it does not depend on this coroutine's
    // parameters, which are moved from here.
    ReceiptRender render
        = [this, order = std::move(order), result = std::move(result)](
              int columns) { return generateRefundReceiptBytes(order, result, columns); };
    // C++ forbids co_await inside a catch handler, so the exception is kept here and dealt with
    // after the block.
    std::exception_ptr failure;
    try {
        auto print = printReceiptToIp(number, std::move(render), std::move(address),
            QStringLiteral("customer:refund"), QStringLiteral("Refund"),
            QStringLiteral("Refund receipt"), PrintContext {});
        co_return co_await std::move(print);
    } catch (...) {
        failure = std::current_exception();
    }
    // Staff must learn that no refund receipt is on its way; the caller hears it too.
    PrinterTransports::logError(printerFailureText(failure), QString());
    co_await utils::capturePrinterException(failure, QString());
    showSnackBar(posErrorMessage(failure));
    std::rethrow_exception(failure);
}
