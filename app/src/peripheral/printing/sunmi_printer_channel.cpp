/*
 * Sends documents and drawer commands to the terminal's built-in printer through a client, with a
 * time limit on each wait. printRaw asks for the status first, submits the bytes only to a ready
 * printer, and throws a SunmiPrinterException that says whether the document may have printed.
 * sunmiPrintWithOutcome turns that into a dispatch outcome, so its caller can tell a job that may
 * be repeated from one that could come out twice.
 */
#include "peripheral/printing/sunmi_printer_channel.h"

#include "peripheral/printing/finish_within.h"

#include "platform/built_in_printer.h"

QString sunmiPrinterStatusName(SunmiPrinterStatus status)
{
    switch (status) {
    case SunmiPrinterStatus::ready:
        return QStringLiteral("ready");
    case SunmiPrinterStatus::outOfPaper:
        return QStringLiteral("outOfPaper");
    case SunmiPrinterStatus::coverOpen:
        return QStringLiteral("coverOpen");
    case SunmiPrinterStatus::overheated:
        return QStringLiteral("overheated");
    case SunmiPrinterStatus::unknown:
        return QStringLiteral("unknown");
    }
    return QString();
}

// The full text is built here as UTF-8 so that what() can hand out a pointer that lives as long as
// the exception. It must read m_message, which is declared before m_what and so is filled first;
// `message` has been moved from by then.
SunmiPrinterException::SunmiPrinterException(
    SunmiPrinterStatus status, QString message, bool mayHavePrinted)
    : m_status(status)
    , m_message(std::move(message))
    , m_mayHavePrinted(mayHavePrinted)
    , m_what((QStringLiteral("SunmiPrinterException(SunmiPrinterStatus.")
          + sunmiPrinterStatusName(status) + QStringLiteral("): ") + m_message)
                 .toUtf8())
{ }

SunmiPrinterChannel::SunmiPrinterChannel(
    std::shared_ptr<platform::BuiltInPrinterClient> client, Options options)
    : m_client(std::move(client))
    , m_options(options)
{ }

SunmiPrinterChannel &SunmiPrinterChannel::instance()
{
    // Built once, at the first call, and kept until the process ends; it runs with the default
    // 12-second waits.
    static SunmiPrinterChannel shared(
        std::make_shared<platform::UnavailableBuiltInPrinterClient>());
    return shared;
}

QCoro::Task<bool> SunmiPrinterChannel::isAvailable()
{
    co_return m_client->isPresent();
}

QCoro::Task<QVariantMap> SunmiPrinterChannel::getDiagnostics()
{
    co_return m_client->isPresent() ? m_client->diagnostics() : QVariantMap();
}

SunmiPrinterStatus SunmiPrinterChannel::statusToEnum(const std::optional<QString> &status)
{
    // Only the part after the last dot counts, in capitals: "Status.err_paper_out" becomes
    // "ERR_PAPER_OUT" and reads as outOfPaper. No status gives an empty text, which matches
    // nothing and ends as unknown.
    const QString last
        = status.value_or(QString()).trimmed().toUpper().split(QLatin1Char('.')).constLast();
    const auto has = [&last](const char *part) { return last.contains(QLatin1String(part)); };
    if (has("PAPER") || has("PAGE")) {
        return SunmiPrinterStatus::outOfPaper;
    }
    if (has("COVER") || has("LID")) {
        return SunmiPrinterStatus::coverOpen;
    }
    if (has("HEAT")) {
        return SunmiPrinterStatus::overheated;
    }
    // Ready needs the whole word, unlike the faults above: "NOT_READY" must not pass as "READY",
    // so it ends as unknown and printRaw refuses to print.
    for (const char *ready : { "NORMAL", "READY", "OK", "WARN" }) {
        if (last == QLatin1String(ready)) {
            return SunmiPrinterStatus::ready;
        }
    }
    return SunmiPrinterStatus::unknown;
}

QCoro::Task<void> SunmiPrinterChannel::printRaw(QByteArray bytes)
{
    // The outer optional is empty when the query timed out, the inner one when the client answered
    // without a status.
    std::optional<std::optional<QString>> status;
    try {
        status = co_await printing::finishWithin(m_client->queryStatus(), m_options.statusTimeout);
    } catch (const std::exception &error) {
        throw SunmiPrinterException(SunmiPrinterStatus::unknown,
            QStringLiteral("Sunmi printer unavailable: ") + QString::fromUtf8(error.what()), false);
    }
    if (!status) {
        throw SunmiPrinterException(SunmiPrinterStatus::unknown,
            QStringLiteral("Sunmi printer unavailable: the status query timed out"), false);
    }
    const SunmiPrinterStatus state = statusToEnum(*status);
    if (state != SunmiPrinterStatus::ready) {
        throw SunmiPrinterException(state,
            QStringLiteral("Sunmi printer not ready: ") + status->value_or(QStringLiteral("null")),
            false);
    }
    // From here on the bytes may have reached the printer, so the failures below carry
    // mayHavePrinted = true; those above carry false.
    bool confirmed = false;
    try {
        confirmed = co_await printing::finishWithin(
            m_client->printRaw(std::move(bytes)), m_options.printTimeout);
    } catch (const std::exception &error) {
        throw SunmiPrinterException(SunmiPrinterStatus::unknown,
            QStringLiteral("Sunmi print submission was not confirmed: ")
                + QString::fromUtf8(error.what()),
            true);
    }
    if (!confirmed) {
        throw SunmiPrinterException(SunmiPrinterStatus::unknown,
            QStringLiteral("Sunmi printer did not respond in time"), true);
    }
}

QCoro::Task<void> SunmiPrinterChannel::openDrawer()
{
    const bool answered
        = co_await printing::finishWithin(m_client->openDrawer(), m_options.drawerTimeout);
    // A client error passes through unchanged; only a timeout is turned into an error here.
    if (!answered) {
        throw platform::BuiltInPrinterError("the built-in printer did not open the drawer in time");
    }
}

QCoro::Task<PrintDispatchOutcome> sunmiPrintWithOutcome(
    SunmiPrinterChannel &channel, QByteArray bytes)
{
    try {
        co_await channel.printRaw(std::move(bytes));
        co_return PrintDispatchOutcome::dispatched;
    } catch (const SunmiPrinterException &failure) {
        co_return failure.mayHavePrinted() ? PrintDispatchOutcome::uncertain
                                           : PrintDispatchOutcome::notSent;
    } catch (...) {
        // Any other exception gives no word on how far the job got, so it counts as possibly
        // printed.
        co_return PrintDispatchOutcome::uncertain;
    }
}
