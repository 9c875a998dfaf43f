#pragma once

#include "peripheral/printing/printer_link.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>

class PrinterCertificatePins;

// One Print-Job over HTTPS to a printer's port 631.
struct IppSend
{
    QString address; // as configured: the request's URI and Host name it
    PrinterEndpoint endpoint; // where the connection goes
    QString jobName;
    QByteArray document;
    bool privateAddress = false;
    // Called once the connection is open, just before the request is written: from here on the
    // printer may have the job.
    std::function<void()> onSubmitting;
};

// Sends the request and checks the answer. Throws PrinterConnectionException (socket, TLS,
// time-out), IppHttpException for a status other than 200, IppFormatException for an oversized
// or malformed answer and IppJobRejectedException. The connection is dropped however it ends.
QCoro::Task<void> exchangeIppPrintJob(
    IppSend send, PrinterTransportOptions options, PrinterCertificatePins &pins);
