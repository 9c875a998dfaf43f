#pragma once

#include <QString>

#include <chrono>

// How a dispatch ended. The print ledger maps the three to statuses of the same names, by position.
enum class PrintDispatchOutcome {
    dispatched, // the whole document was handed over and the printer or its link confirmed it
    notSent, // nothing reached the printer
    uncertain, // some or all bytes may have reached the printer: a reprint can duplicate it
};

// How a printer is reached; the settings screens show `printerTransportLabel`.
enum class PrinterTransport {
    raw9100,
    ipp,
    sunmi,
};

// The document language a printer row is tested with.
enum class PrinterProtocol {
    escPos,
    zpl,
};

QString printerTransportLabel(PrinterTransport transport); // "Raw 9100", "IPP", "Built-in"
QString printDispatchOutcomeName(PrintDispatchOutcome outcome); // "dispatched", ...

namespace printing {

// The reserved address of the printer built into the terminal.
inline const QString kBuiltInPrinterAddress = QStringLiteral("sunmi:internal");
// The document name of ZPL labels: labels never beep, never go to the built-in printer and may
// go by IPP.
inline const QString kLabelDocument = QStringLiteral("Label");

inline constexpr quint16 kRawPort = 9100;
inline constexpr quint16 kIppPort = 631;

} // namespace printing
