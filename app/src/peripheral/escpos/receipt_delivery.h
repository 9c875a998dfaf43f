#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace escpos {

// One rendered document on its way to a printer, with what the print history shows of it.
struct ReceiptDeliveryRequest
{
    QString destination; // "customer", ...
    QString document; // "Customer", ...
    QString orderLabel; // the order number
    QString printerName; // "Customer receipt", ...
    QString target; // the printer address; "" is no printer
    QString job; // the print ledger's job id of this print run
    QString scope; // the terminal registration the run started under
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

} // namespace escpos
