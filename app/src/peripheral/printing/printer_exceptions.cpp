/*
 * Composes the text of each printer failure once, at construction, so that text() and what() only
 * hand out stored strings. The classes pass their finished text to PrinterFailure, and several
 * keep the values behind it for handlers that need more than words. printerFailureText() goes the
 * other way and gets a text from an exception of any type.
 */
#include "peripheral/printing/printer_exceptions.h"

// Uses m_text for the UTF-8 form because the parameter has been moved from by then; this relies on
// m_text being declared before m_what.
PrinterFailure::PrinterFailure(QString text)
    : m_text(std::move(text))
    , m_what(m_text.toUtf8())
{ }

PrinterConnectionException::PrinterConnectionException(Kind kind, QString message)
    : PrinterFailure(std::move(message))
    , m_kind(kind)
{ }

// The base is built before m_address, so the address is still whole when it fills the message.
PrinterCertificateRefused::PrinterCertificateRefused(QString address)
    : PrinterConnectionException(Kind::tls,
        QStringLiteral("The printer at %1 presented a new certificate and was refused. If the "
                       "printer was updated or reset, a manager can trust its new certificate "
                       "in Settings \u203a Printers.")
            .arg(address))
    , m_address(std::move(address))
{ }

// Joined with + instead of arg(), so that a percent sign followed by a digit in a job name stays
// as it is.
IppHttpException::IppHttpException(
    int statusCode, const QString &jobName, const QString &address, QUrl uri)
    : PrinterFailure(QStringLiteral("IPP server returned HTTP ") + QString::number(statusCode)
        + QStringLiteral(" for \"") + jobName + QStringLiteral("\" to \"") + address
        + QLatin1Char('"'))
    , m_statusCode(statusCode)
    , m_uri(std::move(uri))
{ }

IppFormatException::IppFormatException(QString message)
    : PrinterFailure(std::move(message))
{ }

// Pads the status to four hexadecimal digits: 1287 is shown as 0x0507.
IppJobRejectedException::IppJobRejectedException(int statusCode)
    : PrinterFailure(QStringLiteral("Printer did not accept the IPP job (status 0x%1)")
                         .arg(statusCode, 4, 16, QLatin1Char('0')))
    , m_statusCode(statusCode)
{ }

// A missing cause reads "null" in the text, while cause() stays empty.
PrinterUnreachableException::PrinterUnreachableException(
    QString printer, std::optional<QString> cause)
    : PrinterFailure(QStringLiteral("PrinterUnreachableException(") + printer
        + QStringLiteral("): ") + cause.value_or(QStringLiteral("null")))
    , m_printer(std::move(printer))
    , m_cause(std::move(cause))
{ }

QString PrinterUnreachableException::userMessage() const
{
    return QStringLiteral("Couldn't reach the printer at ") + m_printer
        + QStringLiteral(". Check it's powered on and on the same network as this terminal.");
}

PrinterProtocolMismatchException::PrinterProtocolMismatchException(QString message)
    : PrinterFailure(QStringLiteral("PrinterProtocolMismatchException: ") + message)
    , m_message(std::move(message))
{ }

PrinterTestDropped::PrinterTestDropped(const QString &address)
    : PrinterFailure(QStringLiteral("The connection to %1 dropped while sending the test page. "
                                    "Check whether it printed.")
                         .arg(address))
{ }

// The pointer must not be null. PrinterFailure is caught ahead of its base std::exception, so its
// QString is returned without a trip through UTF-8.
QString printerFailureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PrinterFailure &failure) {
        return failure.text();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
