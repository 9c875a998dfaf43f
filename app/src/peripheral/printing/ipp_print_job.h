#pragma once

#include <QByteArray>
#include <QString>

// The one IPP request the terminal sends: Print-Job (IPP 2.0, request id 1) with the document
// appended unchanged after the operation attributes. Holds no state.
class IppPrintJobEncoder
{
public:
    static QByteArray encode(
        const QByteArray &document, const QString &jobName, const QString &host);

    static void writeAttr(QByteArray &out, quint8 tag, const QString &name, const QString &value);
    static void writeU16(QByteArray &out, int value);
    static void writeU32(QByteArray &out, quint32 value);
};

// Returns for an acceptable answer to the Print-Job request; throws IppFormatException with the
// reason for a malformed one and IppJobRejectedException for a status above 0x00FF.
void validateIppPrintResponse(const QByteArray &response);
