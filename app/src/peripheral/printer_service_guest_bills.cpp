/*
 * Renders each guest's bill for the customer printer's column count, records it in the print
 * ledger, and hands all the records to one dispatch batch. Bills are rendered and recorded one at
 * a time, so the records keep the order of the list.
 */
#include "peripheral/printer_service.h"

#include "config/app_config.h"
#include "peripheral/escpos/guest_bill.h"
#include "peripheral/escpos/guest_bill_receipt.h"
#include "peripheral/escpos/receipt_logo.h"
#include "peripheral/printing/print_delivery_store.h"
#include "server/dto/order.h"

QCoro::Task<QByteArray> PrinterService::generateGuestBillBytes(
    Order order, GuestBill bill, int columns)
{
    escpos::ReceiptLogo logos(m_config->apiUrl());
    // Without a logo the optional is empty and the bill is still generated.
    const std::optional<escpos::RasterImage> logo = co_await logos.printableLogo(order);
    co_return escpos::GuestBillReceipt(receiptSettings())
        .generateGuestBillBytes(order, bill, columns, logo);
}

QCoro::Task<bool> PrinterService::printGuestBills(Order order, QList<GuestBill> bills)
{
    if (bills.isEmpty()) {
        co_return false;
    }
    const QString address = m_config->customerPrinterIp().value_or(QString());
    // Every bill is in print history before the first is sent: a failure while preparing one
    // sends none, and those prepared stay there for staff.
    QList<PrintDeliveryRecord> records;
    for (const GuestBill &bill : std::as_const(bills)) {
        // guestIndex counts from zero: index 1 gives destination "customer:guest-2" and the name
        // "Guest 2 bill".
        const QString guest = QString::number(bill.guestIndex + 1);
        PrintDeliveryRequest request;
        // Read before the awaits below: taken after rendering, the scope would already be the new
        // registration and a change could not be noticed.
        request.scope = deliveryScope();
        // A new id per bill makes each guest's bill its own job in the ledger.
        request.job = PrintDeliveryStore::newJobId();
        const int columns = co_await columnsFor(address);
        QByteArray bytes = co_await generateGuestBillBytes(order, bill, columns);
        request.destination = QStringLiteral("customer:guest-") + guest;
        request.document = QStringLiteral("Guest bill");
        request.order = QString::number(order.orderId);
        request.printerName = QStringLiteral("Guest ") + guest + QStringLiteral(" bill");
        request.target = address;
        // Throws when the terminal's registration changed while the bill was made.
        auto prepare = prepareDelivery(std::move(bytes), std::move(request));
        records << co_await std::move(prepare);
    }
    auto dispatch = dispatchBatch(std::move(records));
    co_return co_await std::move(dispatch);
}
