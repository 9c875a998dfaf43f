/*
 * Builds the bytes of a Print-Job request and checks the printer's answer to it. encode() puts a
 * fixed header, one group of operation attributes and the end tag before the document, through
 * helpers that append big-endian numbers and length-prefixed text to one growing buffer.
 * validateIppPrintResponse() walks an answer of the same layout and reports trouble only by
 * throwing. Both sides use the same request id constant, which ties an answer to its request.
 */
#include "peripheral/printing/ipp_print_job.h"

#include "peripheral/printing/printer_exceptions.h"

namespace {

// Tags of the IPP encoding.
constexpr quint8 kOperationAttributes = 0x01;
constexpr quint8 kEndOfAttributes = 0x03;
constexpr quint8 kNameWithoutLanguage = 0x42;
constexpr quint8 kUri = 0x45;
constexpr quint8 kCharset = 0x47;
constexpr quint8 kNaturalLanguage = 0x48;
constexpr quint8 kMimeMediaType = 0x49;
constexpr quint8 kExtendedTag = 0x7F;

constexpr int kPrintJob = 0x0002;
constexpr quint32 kRequestId = 1;
// IPP field lengths are signed 16-bit numbers, so a length with the top bit set, such as 0x8000,
// is refused.
constexpr int kMaxFieldLength = 0x7FFF;
// Statuses up to this value count as success: 0x0001 passes, 0x0400 is rejected.
constexpr int kLastAcceptedStatus = 0x00FF;

// Steps over one length-prefixed field starting at `at`; answers the offset after it.
qsizetype skipField(const QByteArray &bytes, qsizetype at)
{
    if (bytes.size() - at < 2) {
        throw IppFormatException(QStringLiteral("Truncated IPP attribute"));
    }
    // quint8 keeps a byte such as 0xFF from being sign-extended where char is signed. With bytes
    // 00 05 at offset 10, the field ends at 10 + 2 + 5 = 17.
    const int length = (quint8(bytes[at]) << 8) | quint8(bytes[at + 1]);
    const qsizetype end = at + 2 + length;
    if (length > kMaxFieldLength || end > bytes.size()) {
        throw IppFormatException(QStringLiteral("Invalid IPP attribute length"));
    }
    return end;
}

} // namespace

void IppPrintJobEncoder::writeU16(QByteArray &out, int value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

void IppPrintJobEncoder::writeU32(QByteArray &out, quint32 value)
{
    writeU16(out, int((value >> 16) & 0xFFFF));
    writeU16(out, int(value & 0xFFFF));
}

void IppPrintJobEncoder::writeAttr(
    QByteArray &out, quint8 tag, const QString &name, const QString &value)
{
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray valueBytes = value.toUtf8();
    out.append(char(tag));
    // Lengths count UTF-8 bytes, not characters, so they are taken after the conversion: "é"
    // counts as 2.
    writeU16(out, int(nameBytes.size()));
    out.append(nameBytes);
    writeU16(out, int(valueBytes.size()));
    out.append(valueBytes);
}

QByteArray IppPrintJobEncoder::encode(
    const QByteArray &document, const QString &jobName, const QString &host)
{
    QByteArray out;
    out.reserve(document.size() + 256);
    out.append(char(2)); // version 2.0
    out.append(char(0));
    writeU16(out, kPrintJob);
    writeU32(out, kRequestId);
    out.append(char(kOperationAttributes));
    // IPP requires the charset first and the natural language second, so these two must stay ahead
    // of the other attributes.
    writeAttr(out, kCharset, QStringLiteral("attributes-charset"), QStringLiteral("utf-8"));
    writeAttr(out, kNaturalLanguage, QStringLiteral("attributes-natural-language"),
        QStringLiteral("en-us"));
    writeAttr(out, kUri, QStringLiteral("printer-uri"),
        QStringLiteral("ipp://") + host + QStringLiteral(":631/ipp/print"));
    writeAttr(
        out, kNameWithoutLanguage, QStringLiteral("requesting-user-name"), QStringLiteral("POS"));
    writeAttr(out, kNameWithoutLanguage, QStringLiteral("job-name"), jobName);
    writeAttr(out, kMimeMediaType, QStringLiteral("document-format"),
        QStringLiteral("application/octet-stream"));
    out.append(char(kEndOfAttributes));
    out.append(document);
    return out;
}

void validateIppPrintResponse(const QByteArray &response)
{
    // Eight header bytes plus at least one tag byte.
    if (response.size() < 9) {
        throw IppFormatException(QStringLiteral("Incomplete IPP response"));
    }
    const int major = quint8(response[0]);
    const int minor = quint8(response[1]);
    if ((major != 1 && major != 2) || minor > 127) {
        throw IppFormatException(QStringLiteral("Unsupported IPP response version"));
    }
    const quint32 requestId = (quint32(quint8(response[4])) << 24)
        | (quint32(quint8(response[5])) << 16) | (quint32(quint8(response[6])) << 8)
        | quint32(quint8(response[7]));
    if (requestId != kRequestId) {
        throw IppFormatException(QStringLiteral("IPP response does not match the print request"));
    }
    // The status is judged only once the id matches, so an answer to another request is reported
    // as a format error, not as a rejected job.
    const int status = (quint8(response[2]) << 8) | quint8(response[3]);
    if (status > kLastAcceptedStatus) {
        throw IppJobRejectedException(status);
    }
    qsizetype at = 8;
    while (at < response.size()) {
        const quint8 tag = quint8(response[at]);
        if (tag == kEndOfAttributes) {
            return;
        }
        if (tag == 0x00) {
            throw IppFormatException(QStringLiteral("Invalid IPP delimiter"));
        }
        if (tag <= 0x0F) { // the start of another attribute group
            ++at;
            continue;
        }
        // An extended tag carries its real tag in four more bytes, hence 1 + 4 = 5. If that runs
        // past the end, skipField() throws.
        at += tag == kExtendedTag ? 5 : 1;
        at = skipField(response, std::min(at, response.size())); // name
        at = skipField(response, at); // value
    }
    throw IppFormatException(QStringLiteral("IPP response has no attribute terminator"));
}
