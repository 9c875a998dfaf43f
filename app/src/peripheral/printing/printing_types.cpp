/*
 * Gives transports a readable label and dispatch outcomes their enumerator's own name.
 */
#include "peripheral/printing/printing_types.h"

QString printerTransportLabel(PrinterTransport transport)
{
    switch (transport) {
    case PrinterTransport::raw9100:
        return QStringLiteral("Raw 9100");
    case PrinterTransport::ipp:
        return QStringLiteral("IPP");
    case PrinterTransport::sunmi:
        return QStringLiteral("Built-in");
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // when a new one is left out.
    return QString();
}

QString printDispatchOutcomeName(PrintDispatchOutcome outcome)
{
    switch (outcome) {
    case PrintDispatchOutcome::dispatched:
        return QStringLiteral("dispatched");
    case PrintDispatchOutcome::notSent:
        return QStringLiteral("notSent");
    case PrintDispatchOutcome::uncertain:
        return QStringLiteral("uncertain");
    }
    // As above, an unknown value yields a null string.
    return QString();
}
