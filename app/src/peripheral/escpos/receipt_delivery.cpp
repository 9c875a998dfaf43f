/*
 * Hands one rendered receipt to the printer service in two awaited steps: the bytes and their
 * labels become a delivery record, then that record is dispatched as a batch of one, whose result
 * is returned unchanged.
 */
#include "peripheral/escpos/receipt_delivery.h"

#include "peripheral/printer_service.h"
#include "peripheral/printing/print_delivery_store.h"

namespace escpos {

QCoro::Task<bool> LedgerReceiptDelivery::deliver(ReceiptDeliveryRequest request)
{
    PrintDeliveryRequest copy;
    copy.destination = request.destination;
    copy.document = request.document;
    copy.job = request.job;
    copy.order = request.orderLabel;
    copy.printerName = request.printerName;
    copy.scope = request.scope;
    copy.target = request.target;
    auto prepare = m_printer.prepareDelivery(std::move(request.bytes), std::move(copy));
    const PrintDeliveryRecord record = co_await std::move(prepare);
    auto dispatch = m_printer.dispatchBatch({ record });
    co_return co_await std::move(dispatch);
}

} // namespace escpos
