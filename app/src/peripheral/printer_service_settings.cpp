// What the printer settings screen asks of the printing service: discovery, the test pages and
// the start-up check of the chosen printers.
#include "peripheral/printer_service.h"

#include "config/app_config.h"
#include "peripheral/escpos/escpos_builder.h"
#include "peripheral/escpos/generator_wrapper.h"
#include "peripheral/printing/printer_exceptions.h"
#include "peripheral/printing/printer_transports.h"
#include "peripheral/printing/sunmi_printer_channel.h"
#include "server/dto/terminal_details.h"
#include "utils/clock.h"
#include "utils/logging.h"

#include <QLocale>

#include <algorithm>

namespace {

// A toggle that was never set counts as off, so it cannot raise a warning.
bool on(const std::optional<bool> &flag)
{
    return flag.value_or(false);
}

bool missingOrEmpty(const std::optional<QString> &address)
{
    return !address || address->isEmpty();
}

// A map whose entries are all unset or empty gives the same answer as a map without entries:
// false.
bool anyAddressSet(const PrinterAddressMap &addresses)
{
    for (const std::optional<QString> &address : addresses) {
        if (!missingOrEmpty(address)) {
            return true;
        }
    }
    return false;
}

// The text centred in a field of `width` characters.
QString centred(const QString &text, int width)
{
    // An odd space goes to the right: 5 characters in a width of 12 get 3 spaces before and 4
    // after. Text longer than the width gets no padding and is returned uncut, so it pushes
    // whatever follows it out of its column.
    const int left = std::max(0, (width - int(text.size())) / 2);
    return QString(left, QLatin1Char(' ')) + text
        + QString(std::max(0, width - left - int(text.size())), QLatin1Char(' '));
}

} // namespace

// Compares the terminal's print toggles with the selected printers and logs one warning for each
// kind that is switched on without a target. It changes no setting and reports nothing to the
// caller.
void PrinterService::warnOnMisconfiguredPrinters()
{
    const std::shared_ptr<TerminalDetails> &terminal = m_config->terminalDetails();
    // Without terminal details there are no toggles to compare, so the check ends without a
    // warning.
    if (!terminal) {
        return;
    }
    const QString terminalId = terminal->id.value_or(QStringLiteral("unknown"));
    // The two texts fill different places: `what` is the subject with its verb, `type` the bare
    // kind. For labels the message reads "label printing is enabled for this terminal but no label
    // printer is selected".
    const auto warn = [&terminalId](const QString &type, const QString &what) {
        utils::logWarning(QStringLiteral("Printer misconfigured: %1 enabled for this terminal but "
                                         "no %2 printer is selected in Settings \u2192 Printers")
                              .arg(what, type),
            {
                { QStringLiteral("receipt_type"), type },
                { QStringLiteral("terminal_id"), terminalId },
                { QStringLiteral("reason"), QStringLiteral("toggle_enabled_no_target") },
                { QStringLiteral("source"), QStringLiteral("startup_config_check") },
            });
    };
    if (on(terminal->dispatchPrinter) && !m_config->dispatchPrinterIp()) {
        warn(QStringLiteral("dispatch"), QStringLiteral("dispatch printing is"));
    }
    if (on(terminal->customerReceipt) && !m_config->customerPrinterIp()) {
        warn(QStringLiteral("customer"), QStringLiteral("customer receipts are"));
    }
    // Labels can go to a single address or to addresses kept by id, so the warning needs both to
    // be absent.
    if (on(terminal->labelPrinter) && missingOrEmpty(m_config->labelPrinterIp())
        && !anyAddressSet(m_config->labelPrinterIpById())) {
        warn(QStringLiteral("label"), QStringLiteral("label printing is"));
    }
    // One usable kitchen address is enough to keep this quiet, even if other entries in the map
    // are empty.
    if (on(terminal->kitchen) && !anyAddressSet(m_config->kitchenPrinterIps())) {
        warn(QStringLiteral("kitchen"), QStringLiteral("kitchen printing is"));
    }
}

// Sweeps the network for printers, then stores what was learnt about each host in the shared
// transports before returning the list.
QCoro::Task<QList<PlatformActiveHost>> PrinterService::discover()
{
    PrinterDiscoveryOptions options;
    options.interfaces = &PrinterDiscovery::systemInterfaces;
    // A subnet source in the transports' setup takes over completely: the interface list handed to
    // the callback is ignored. Without one, the discovery's own default stays in place.
    if (const auto subnets = m_transports->setup().discoverySubnets) {
        options.subnets = [subnets](const QList<InterfaceAddress> &) { return subnets(); };
    }
    // The probe captures a plain pointer, which does not keep the transports alive, so they must
    // outlast the sweep.
    PrinterTransports *transports = m_transports.get();
    options.probe = [transports](QString host, quint16 port, std::chrono::milliseconds timeout) {
        return transports->probePort(std::move(host), port, timeout);
    };
    PrinterDiscovery discovery(std::move(options));
    const QList<PlatformActiveHost> hosts = co_await discovery.sweep();
    // Runs only after the sweep has ended; if the sweep throws, no transport is remembered from
    // it.
    for (const PlatformActiveHost &host : hosts) {
        m_transports->rememberTransport(host.address, host.transport);
    }
    co_return hosts;
}

// Builds the whole ESC/POS test page in memory. Each builder call returns the bytes for its own
// step, so the order of the appends is the order on paper, and a call whose result is not appended
// would print nothing.
QByteArray PrinterService::testReceiptBytes()
{
    using escpos::Align;
    using escpos::TextStyle;
    const QString cp1252 = QStringLiteral("CP1252");
    escpos::EscPosBuilder b;
    QByteArray bytes = b.setGlobalCodeTable(cp1252);
    bytes += b.reset();
    bytes += b.text(QStringLiteral("Regular: aA bB cC dD eE fF gG hH iI jJ kK lL mM nN oO pP qQ rR "
                                   "sS tT uU vV wW xX yY zZ"));
    // The two accented lines name the code table in their style, while the other styled lines
    // leave it empty.
    TextStyle special;
    special.codeTable = cp1252;
    bytes += b.text(QStringLiteral("Special 1: \u00e0\u00c0 \u00e8\u00c8 \u00e9\u00c9 \u00fb\u00db "
                                   "\u00fc\u00dc \u00e7\u00c7 \u00f4\u00d4"),
        special);
    bytes += b.text(QStringLiteral("Special 2: bl\u00e5b\u00e6rgr\u00f8d"), special);
    bytes += b.text(QStringLiteral("Bold text"), TextStyle { .bold = true, .codeTable = {} });
    bytes += b.text(QStringLiteral("Reverse text"), TextStyle { .reverse = true, .codeTable = {} });
    bytes += b.text(
        QStringLiteral("Underlined text"), TextStyle { .underline = true, .codeTable = {} }, 1);
    bytes += b.text(
        QStringLiteral("Align left"), TextStyle { .align = Align::left, .codeTable = {} });
    bytes += b.text(
        QStringLiteral("Align center"), TextStyle { .align = Align::centre, .codeTable = {} });
    bytes += b.text(
        QStringLiteral("Align right"), TextStyle { .align = Align::right, .codeTable = {} }, 1);
    // Three columns of 3, 6 and 3 twelfths of a 48-character line, each text centred in its own.
    const int unit = escpos::GeneratorWrapper::kDefaultColumns / 12;
    // With a unit of 4 the fields are 12, 24 and 12 characters wide, 48 in total. "col6" gets 10
    // spaces on both sides, "col3" gets 4. All three are joined into one string, so they print as
    // a single text.
    bytes += b.text(centred(QStringLiteral("col3"), 3 * unit)
            + centred(QStringLiteral("col6"), 6 * unit) + centred(QStringLiteral("col3"), 3 * unit),
        TextStyle { .underline = true, .codeTable = {} });
    bytes += b.text(
        QStringLiteral("Text size 200%"), TextStyle { .height = 2, .width = 2, .codeTable = {} });
    // ESC d 2 in ESC/POS: print and feed two lines, which leaves space below the last text before
    // the cut.
    bytes += QByteArray::fromHex("1b6402");
    bytes += b.cut();
    return bytes;
}

// Sends the test page to one address and returns normally only if the dispatch neither threw nor
// ended as not sent or uncertain. Each of those reaches the caller as an exception.
QCoro::Task<void> PrinterService::testReceipt(QString address)
{
    // A label printer expects ZPL, so an ESC/POS page must not be sent to it. This check stands
    // before the try, so the refusal goes straight to the caller without being logged or captured
    // as a printer failure.
    if (m_transports->isLabelPrinterIp(address)) {
        throw PrinterProtocolMismatchException(
            QStringLiteral("This IP is configured as a label (ZPL) printer. Use Print Test Label "
                           "instead of an ESC/POS test print."));
    }
    // Kept for use after the block, since a catch handler may not co_await the capture below.
    std::exception_ptr failure;
    try {
        const PrintDispatchOutcome outcome = co_await m_transports->dispatchDeliveryBytes(
            address, testReceiptBytes(), QStringLiteral("Test"), QStringLiteral("TestPrint"));
        // Both outcomes are thrown inside the try, so they take the same path through logging and
        // capture as an exception from the dispatch itself.
        if (outcome == PrintDispatchOutcome::notSent) {
            throw PrinterUnreachableException(address, std::nullopt);
        }
        // Uncertain has its own exception, so the caller can tell it from a printer that was not
        // reached: here the page may have been printed.
        if (outcome == PrintDispatchOutcome::uncertain) {
            throw PrinterTestDropped(address);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    PrinterTransports::logError(printerFailureText(failure), QString());
    co_await utils::capturePrinterException(failure, QString());
    std::rethrow_exception(failure);
}

// Prints a fixed page on the built-in printer and reports the printer's diagnostics whether or not
// the send works. A failed send is rethrown once its report has been made.
QCoro::Task<void> PrinterService::testSunmiReceipt()
{
    using escpos::Align;
    using escpos::TextStyle;
    escpos::GeneratorWrapper page(48);
    page.text(QStringLiteral("SUNMI TEST PRINT"),
        TextStyle {
            .bold = true, .align = Align::centre, .height = 2, .width = 2, .codeTable = {} });
    page.emptyLines(1);
    page.text(QStringLiteral("Built-in thermal printer"),
        TextStyle { .align = Align::centre, .codeTable = {} });
    // The C locale keeps the month abbreviation in English whatever language the machine uses; the
    // time is converted to local time first.
    page.text(QStringLiteral("Date: ")
            + QLocale::c().toString(
                Clock::instance().now().toLocalTime(), QStringLiteral("dd-MMM-yyyy HH:mm")),
        TextStyle { .align = Align::centre, .codeTable = {} });
    page.emptyLines(1);
    page.hr();
    page.text(QStringLiteral("Regular: aA bB cC dD eE"));
    page.text(QStringLiteral("Bold text"), TextStyle { .bold = true, .codeTable = {} });
    page.text(QStringLiteral("Underlined"), TextStyle { .underline = true, .codeTable = {} });
    page.hr();
    page.text(QStringLiteral("If you can read this,"),
        TextStyle { .align = Align::centre, .codeTable = {} });
    page.text(QStringLiteral("your printer is working!"),
        TextStyle { .align = Align::centre, .codeTable = {} });
    page.emptyLines(2);
    page.cut();
    const QByteArray bytes = page.getBytes();
    // Read before the send, so the report describes the printer as it was before this job. It lies
    // outside the try: an exception here leaves before anything is sent.
    QVariantMap diagnostics = co_await m_transports->builtInPrinter().getDiagnostics();
    diagnostics.insert(QStringLiteral("bytes"), bytes.size());
    std::exception_ptr failure;
    // Only the send is guarded. The failure is stored because the report that follows has to be
    // awaited outside the handler.
    try {
        co_await sendToSunmi(bytes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_await utils::capturePrinterDiagnostic(
            QStringLiteral("Sunmi test print sent"), diagnostics);
        co_return;
    }
    // The failed report carries the same diagnostics and byte count as the successful one, plus
    // the error text, and is raised to error level.
    diagnostics.insert(QStringLiteral("error"), printerFailureText(failure));
    co_await utils::capturePrinterDiagnostic(
        QStringLiteral("Sunmi test print FAILED"), diagnostics, platform::ReportLevel::Error);
    std::rethrow_exception(failure);
}
