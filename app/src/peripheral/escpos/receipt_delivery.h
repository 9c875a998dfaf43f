#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

class PrinterTransports;

namespace escpos {

// One rendered document on its way to a printer, with what the print history shows of it.
struct ReceiptDeliveryRequest
{
    QString destination; // "customer", ...
    QString document; // "Customer", ...
    QString orderLabel; // the order number
    QString printerName; // "Customer receipt", ...
    QString target; // the printer address; "" is no printer
    QByteArray bytes;
};

// Where finished receipts go. True only when the whole document was handed to the printer;
// a printer failure is a false result, never an exception.
class ReceiptDelivery
{
public:
    virtual ~ReceiptDelivery() = default;
    virtual QCoro::Task<bool> deliver(ReceiptDeliveryRequest request) = 0;
};

// Sends straight through the printer transports.
class TransportReceiptDelivery final : public ReceiptDelivery
{
public:
    explicit TransportReceiptDelivery(PrinterTransports &transports)
        : m_transports(transports)
    { }
    QCoro::Task<bool> deliver(ReceiptDeliveryRequest request) override;

private:
    PrinterTransports &m_transports;
};

} // namespace escpos
