#pragma once

#include "utils/money.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class AppConfig;
class PrinterService;
class Shift;

// Prints the shift reads on the customer printer through the print ledger ("customer:xread",
// "X Read"; "customer:zread", "Z Read"), one record sent as its own batch.
namespace shift_read_printing {

// What staff are told when a read did not reach the printer: it waits in Print history.
inline const QString kNeedsAttention
    = QStringLiteral("Printing needs attention. Check paper, then reprint from Print history.");

// How a print ended. Never an exception: a failure is logged, reported and described here.
struct Outcome
{
    bool dispatched = false;
    QString notice; // when not dispatched: the printer's notice or the failure's staff text
};

QCoro::Task<Outcome> printXRead(
    std::shared_ptr<PrinterService> printers, std::shared_ptr<AppConfig> config, Shift shift);
// `actualCash` is the cash counted out of the drawer.
QCoro::Task<Outcome> printZRead(std::shared_ptr<PrinterService> printers,
    std::shared_ptr<AppConfig> config, Shift shift, MinorUnits actualCash);

} // namespace shift_read_printing
