/*
 * Delivers a finished document's bytes by raw TCP, as an IPP job or through the built-in channel,
 * and turns what happened into an outcome or an exception. Receipts go straight to the raw port,
 * while labels first ask which transport the printer speaks and can fall back to IPP. The answer
 * is kept per address in a cache that probes, successful test sends and rememberTransport fill, so
 * later label sends skip the probing. The dispatch methods answer notSent or uncertain on failure;
 * sendRawToPrinter throws instead.
 */
#include "peripheral/printing/printer_transports.h"

#include "config/app_config.h"
#include "peripheral/printing/ipp_exchange.h"
#include "peripheral/printing/printer_certificate_pins.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_socket.h"
#include "peripheral/printing/sunmi_printer_channel.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

#include <QStringList>

namespace {

// ESC ( A: the printer's beeper, sounded once the document has printed.
const QByteArray kBeeperCommand = QByteArray::fromHex("1b284105006164030201");

const QString kTestLabelJob = QStringLiteral("TestLabel");

// ESC @: the printer's settings back to their start, nothing printed.
const QByteArray kInitialise = QByteArrayLiteral("\x1b@");

// Four decimal parts of at most 255 each.
std::optional<QList<int>> dottedIpv4(const QString &host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    // split keeps empty parts, so "10.0.0." still counts four here and is refused by the empty
    // check below.
    if (parts.size() != 4) {
        return std::nullopt;
    }
    QList<int> values;
    for (const QString &part : parts) {
        // Three digits at most keep toInt far from overflow; leading zeros pass, and "010" reads
        // as 10.
        if (part.isEmpty() || part.size() > 3) {
            return std::nullopt;
        }
        // toInt alone would also accept a sign or surrounding spaces, such as "+1", so each
        // character is checked first.
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return std::nullopt;
            }
        }
        const int value = part.toInt();
        if (value > 255) {
            return std::nullopt;
        }
        values.append(value);
    }
    return values;
}

// Rethrows the stored exception to sort it by type. Handlers are tried in order, so a refused
// certificate is settled before the general connection handler can claim it. True makes
// sendRawToPrinter report the printer as unreachable; false lets the original exception through.
bool reachabilityFailure(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PrinterCertificateRefused &) {
        // Reachable, and refused for a reason staff can act on: its own text says how.
        return false;
    } catch (const PrinterConnectionException &) {
        return true;
    } catch (const IppHttpException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

PrinterTransports::PrinterTransports(std::shared_ptr<AppConfig> config, PrinterTransportSetup setup)
    : m_config(std::move(config))
    , m_setup(std::move(setup))
{ }

PrinterTransports::~PrinterTransports() = default;

PrinterEndpoint PrinterTransports::endpoint(const QString &address, quint16 port) const
{
    return m_setup.resolve(address, port);
}

SunmiPrinterChannel &PrinterTransports::builtInPrinter() const
{
    // The setup holds a plain pointer and does not own the channel, so one given there must
    // outlive this object.
    return m_setup.builtIn != nullptr ? *m_setup.builtIn : SunmiPrinterChannel::instance();
}

// An empty answer means nothing is known about the address, which detectTransport must tell apart
// from a known raw9100.
std::optional<PrinterTransport> PrinterTransports::cachedTransport(const QString &address) const
{
    const auto it = m_transportCache.constFind(address);
    if (it == m_transportCache.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

// Replaces an earlier entry for the address; detectTransport then trusts it without contacting the
// printer.
void PrinterTransports::rememberTransport(const QString &address, PrinterTransport transport)
{
    m_transportCache.insert(address, transport);
}

QByteArray PrinterTransports::withPrinterBeep(
    const QString &target, const QByteArray &bytes, const QString &documentName) const
{
    if (documentName == printing::kLabelDocument || target == printing::kBuiltInPrinterAddress
        || !m_config->printerBeeps(target)) {
        return bytes;
    }
    return bytes + kBeeperCommand;
}

QCoro::Task<PrintDispatchOutcome> PrinterTransports::dispatchDeliveryBytes(
    QString target, QByteArray bytes, QString documentName, QString jobName)
{
    if (target.isEmpty() || bytes.isEmpty()) {
        co_return PrintDispatchOutcome::notSent;
    }
    const QByteArray document = withPrinterBeep(target, bytes, documentName);
    const bool label = documentName == printing::kLabelDocument;
    if (target == printing::kBuiltInPrinterAddress) {
        // Labels have no route to the built-in printer, so they are turned away before anything is
        // sent.
        if (label) {
            co_return PrintDispatchOutcome::notSent;
        }
        co_return co_await sunmiPrintWithOutcome(builtInPrinter(), document);
    }
    // Only labels pay for detection. When neither port answered it reports raw9100, so the raw
    // connection below is still tried, and IPP after it.
    if (label) {
        const PrinterTransport transport = co_await detectTransport(target);
        if (transport == PrinterTransport::ipp) {
            co_return co_await dispatchIpp(target, document, jobName);
        }
    }
    // A failed connection leaves this handle null. The fallback is decided after the try block
    // because a coroutine may not co_await inside a catch handler.
    PrinterSocket::Handle link;
    try {
        link = co_await printing::connectRaw(
            endpoint(target, printing::kRawPort), m_setup.options.connectTimeout);
    } catch (...) { }
    if (!link) {
        // No byte has left yet, so moving to IPP here cannot print the label twice.
        if (label) {
            co_return co_await dispatchIpp(target, document, jobName);
        }
        co_return PrintDispatchOutcome::notSent;
    }
    // From here a failure may leave part of the document with the printer, so it counts as
    // uncertain and no other transport is tried.
    const bool sent = co_await printing::sendDocument(*link, document, m_setup.options);
    co_return sent ? PrintDispatchOutcome::dispatched : PrintDispatchOutcome::uncertain;
}

QCoro::Task<bool> PrinterTransports::probePort(
    QString host, quint16 port, std::optional<std::chrono::milliseconds> timeout)
{
    // Without a time-out of its own the probe takes the configured one, 3000 ms by default.
    co_return co_await printing::probeEndpoint(
        endpoint(host, port), timeout.value_or(m_setup.options.probeTimeout));
}

QCoro::Task<PrinterTransport> PrinterTransports::detectTransport(QString address)
{
    if (const auto cached = cachedTransport(address)) {
        co_return *cached;
    }
    // The ports are probed one after the other, so raw9100 wins when both are open. With the
    // default time-out, two silent ports cost about 6 seconds.
    const bool raw = co_await probePort(address, printing::kRawPort);
    if (raw) {
        m_transportCache.insert(address, PrinterTransport::raw9100);
        co_return PrinterTransport::raw9100;
    }
    const bool ipp = co_await probePort(address, printing::kIppPort);
    if (ipp) {
        m_transportCache.insert(address, PrinterTransport::ipp);
        co_return PrinterTransport::ipp;
    }
    // Left out of the cache so that the next call probes again and can find a printer that has
    // since been switched on.
    co_return PrinterTransport::raw9100;
}

QCoro::Task<bool> PrinterTransports::testConnection(QString address)
{
    // Skips the cache on purpose of a fresh answer and overwrites the entry on success; when both
    // probes fail, the earlier entry stays.
    const bool raw = co_await probePort(address, printing::kRawPort);
    if (raw) {
        m_transportCache.insert(address, PrinterTransport::raw9100);
        co_return true;
    }
    const bool ipp = co_await probePort(address, printing::kIppPort);
    if (ipp) {
        m_transportCache.insert(address, PrinterTransport::ipp);
        co_return true;
    }
    co_return false;
}

QCoro::Task<bool> PrinterTransports::printerReads(QString address)
{
    if (address == printing::kBuiltInPrinterAddress) {
        co_return true; // in this machine: a send learns of it at once
    }
    try {
        const PrinterSocket::Handle link = co_await printing::connectRaw(
            endpoint(address, printing::kRawPort), m_setup.options.connectTimeout);
        // An open connection is not enough: this is true only once the printer has closed its side
        // within printerCloseWait, 5000 ms by default.
        co_return co_await printing::sendDocument(*link, kInitialise, m_setup.options);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> PrinterTransports::sendViaRaw9100(PrinterSocket &socket, QByteArray bytes)
{
    // No time-out applies here: the wait lasts until the bytes are flushed and the socket closed,
    // an error arrives or the program ends the socket.
    co_await printing::sendDocumentUnbounded(socket, std::move(bytes));
}

QCoro::Task<bool> PrinterTransports::sendRawToPrinter(QString address, QByteArray bytes)
{
    // Carries the exception out of the handler, since the capture below has to be awaited.
    std::exception_ptr failure;
    try {
        const PrinterTransport detected = co_await detectTransport(address);
        bool byIpp = detected == PrinterTransport::ipp;
        if (!byIpp) {
            PrinterSocket::Handle link;
            try {
                link = co_await printing::connectRaw(
                    endpoint(address, printing::kRawPort), m_setup.options.connectTimeout);
            } catch (const PrinterConnectionException &error) {
                // Only a failed connection, such as a refused one, leads on to IPP. A time-out is
                // rethrown to the outer handler and ends as PrinterUnreachableException.
                if (error.kind() != PrinterConnectionException::Kind::socket) {
                    throw;
                }
            }
            if (link) {
                // An error while sending goes to the outer handler and not to IPP, as part of the
                // label may already be out. The cache is written only after the whole send
                // succeeded.
                co_await sendViaRaw9100(*link, bytes);
                m_transportCache.insert(address, PrinterTransport::raw9100);
            } else {
                byIpp = true;
            }
        }
        if (byIpp) {
            co_await sendViaIpp(address, bytes, kTestLabelJob);
            m_transportCache.insert(address, PrinterTransport::ipp);
        }
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    const QString text = printerFailureText(failure);
    logError(text, QString());
    co_await utils::capturePrinterException(failure, QString());
    // Logging and capture come first, so both see the original failure even when the caller
    // receives the unreachable exception in its place.
    if (reachabilityFailure(failure)) {
        throw PrinterUnreachableException(address, text);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> PrinterTransports::sendViaIpp(
    QString address, QByteArray bytes, QString jobName, std::function<void()> onSubmitting)
{
    IppSend send;
    send.address = address;
    send.endpoint = endpoint(address, printing::kIppPort);
    send.jobName = std::move(jobName);
    send.document = std::move(bytes);
    // Judged by the configured address, not by the endpoint the resolver returned for it.
    send.privateAddress = isPrivateAddress(address);
    send.onSubmitting = std::move(onSubmitting);
    // The pins are dereferenced here, so the setup must hold them before any IPP send.
    co_await exchangeIppPrintJob(std::move(send), m_setup.options, *m_setup.pins);
}

QCoro::Task<PrintDispatchOutcome> PrinterTransports::dispatchIpp(
    QString address, QByteArray bytes, QString jobName)
{
    // Shared with the callback, which sets it when submission begins; the handlers below read it
    // to tell whether the printer may hold the job.
    auto submitted = std::make_shared<bool>(false);
    const std::function<void()> markSubmitted = [submitted] { *submitted = true; };
    try {
        co_await sendViaIpp(
            std::move(address), std::move(bytes), std::move(jobName), markSubmitted);
        co_return PrintDispatchOutcome::dispatched;
    } catch (const IppJobRejectedException &) {
        // A rejected job is known not to print, so it is notSent even when the flag is already
        // set.
        co_return PrintDispatchOutcome::notSent;
    } catch (...) {
        co_return *submitted ? PrintDispatchOutcome::uncertain : PrintDispatchOutcome::notSent;
    }
}

// Works on the text alone, without a name lookup: any host name other than "localhost" counts as
// not private.
bool PrinterTransports::isPrivateAddress(const QString &host)
{
    if (host == QLatin1String("localhost")) {
        return true;
    }
    const auto parts = dottedIpv4(host);
    if (!parts) {
        return false;
    }
    const int first = parts->at(0);
    const int second = parts->at(1);
    return first == 127 || first == 10 || (first == 192 && second == 168)
        || (first == 172 && second >= 16 && second <= 31);
}

// Compares the address as text, first with the single label printer and then with those configured
// by id.
bool PrinterTransports::isLabelPrinterIp(const QString &address) const
{
    if (m_config->labelPrinterIp() == address) {
        return true;
    }
    for (const auto &value : m_config->labelPrinterIpById()) {
        if (value == address) {
            return true;
        }
    }
    return false;
}

// Checked independently of isLabelPrinterIp, so an address configured for both uses answers true
// to both.
bool PrinterTransports::isEscPosPrinterIp(const QString &address) const
{
    if (m_config->customerPrinterIp() == address || m_config->dispatchPrinterIp() == address) {
        return true;
    }
    for (const auto &value : m_config->kitchenPrinterIps()) {
        if (value == address) {
            return true;
        }
    }
    return false;
}

void PrinterTransports::logError(const QString &error, const QString &stackTrace)
{
    qCCritical(lcPrinterService).noquote() << error;
    // Written even when the trace is empty, as it is from sendRawToPrinter, so a failure gives two
    // lines.
    qCInfo(lcPrinterService).noquote() << QStringLiteral("StackTrace: ") + stackTrace;
}
