#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

// Failures of the printer transports. Dispatch turns all of them into outcomes; the test prints
// and the settings screens see them as they are.

// Every printer failure keeps its text as a QString and answers what() with it.
class PrinterFailure : public std::exception
{
public:
    const QString &text() const { return m_text; }
    const char *what() const noexcept override { return m_what.constData(); }

protected:
    explicit PrinterFailure(QString text);

private:
    QString m_text;
    QByteArray m_what;
};

// The printer could not be reached or the link failed: a socket error, a TLS handshake that was
// refused, or a time-out.
class PrinterConnectionException : public PrinterFailure
{
public:
    enum class Kind {
        socket,
        tls,
        timeout,
    };
    PrinterConnectionException(Kind kind, QString message);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// A pinned IPP printer presented a certificate other than its pinned one. A firmware update or a
// factory reset changes a printer's certificate, and so would a stranger on the printer's
// address: the printer is refused until a manager trusts the new certificate in the printers tab,
// and the text says so.
class PrinterCertificateRefused : public PrinterConnectionException
{
public:
    explicit PrinterCertificateRefused(QString address);
    const QString &address() const { return m_address; }

private:
    QString m_address;
};

// An IPP printer answered the Print-Job request with an HTTP status other than 200.
class IppHttpException : public PrinterFailure
{
public:
    IppHttpException(int statusCode, const QString &jobName, const QString &address, QUrl uri);
    int statusCode() const { return m_statusCode; }
    const QUrl &uri() const { return m_uri; }

private:
    int m_statusCode;
    QUrl m_uri;
};

// An IPP answer that is not a well-formed IPP response; the text says what is wrong with it.
class IppFormatException : public PrinterFailure
{
public:
    explicit IppFormatException(QString message);
};

// The printer refused the job with an IPP status above 0x00FF.
class IppJobRejectedException : public PrinterFailure
{
public:
    explicit IppJobRejectedException(int statusCode);
    int statusCode() const { return m_statusCode; }

private:
    int m_statusCode;
};

// What the settings screens show when a printer cannot be reached.
class PrinterUnreachableException : public PrinterFailure
{
public:
    PrinterUnreachableException(QString printer, std::optional<QString> cause);
    const QString &printer() const { return m_printer; }
    const std::optional<QString> &cause() const { return m_cause; }
    QString userMessage() const;

private:
    QString m_printer;
    std::optional<QString> m_cause;
};

// A test print asked a printer configured for the other document language.
class PrinterProtocolMismatchException : public PrinterFailure
{
public:
    explicit PrinterProtocolMismatchException(QString message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A test page whose connection dropped while it was being sent: it may have printed.
class PrinterTestDropped : public PrinterFailure
{
public:
    explicit PrinterTestDropped(const QString &address);
};

// The text of any failure as the printer layer logs it.
QString printerFailureText(const std::exception_ptr &error);
