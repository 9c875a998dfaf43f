#include "peripheral/escpos/receipt_delivery.h"

#include "peripheral/printing/printer_transports.h"

namespace escpos {

QCoro::Task<bool> TransportReceiptDelivery::deliver(ReceiptDeliveryRequest request)
{
    const PrintDispatchOutcome outcome = co_await m_transports.dispatchDeliveryBytes(
        request.target, std::move(request.bytes), request.document, request.printerName);
    co_return outcome == PrintDispatchOutcome::dispatched;
}

} // namespace escpos
