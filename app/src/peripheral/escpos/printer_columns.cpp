/*
 * Finds out how many characters fit on a printer's line, from a saved preference or by asking the
 * printer for its model name. columnsFor is the entry point: it joins a lookup already in the
 * shared memory or starts one through resolveColumns, which queries the printer, parses the reply
 * and maps the model to a width. Successful lookups stay in that memory, while failed ones are
 * taken out and leave a time for the back-off. Every failure handled on the way ends in the wide
 * width. The memory has no lock, so its users must stay on one thread.
 */
#include "peripheral/escpos/printer_columns.h"

#include "config/preferences_store.h"
#include "peripheral/printing/printer_socket.h"
#include "peripheral/printing/printing_types.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

#include <QCoroSignal>
#include <QDeadlineTimer>

namespace escpos {

namespace {

const QByteArray kModelQuery = QByteArray::fromHex("1d4943"); // GS I 67: the model name
// The model answer is a few dozen bytes. A printer that sends more without one is not answering
// the query; what it sends is not gathered, nor searched again, without end.
constexpr qsizetype kMaxModelReplyBytes = 1024;

} // namespace

PrinterColumnsMemory &PrinterColumnsMemory::shared()
{
    // Created on first use and shared by every PrinterColumns that is given no memory of its own,
    // so separate instances join each other's lookups.
    static PrinterColumnsMemory memory;
    return memory;
}

PrinterColumns::PrinterColumns(std::shared_ptr<PreferencesStore> preferences,
    PrinterEndpointResolver resolve, PrinterColumnsMemory &memory, PrinterColumnsOptions options)
    : m_preferences(std::move(preferences))
    , m_resolve(std::move(resolve))
    , m_memory(memory)
    , m_options(options)
{ }

QString PrinterColumns::columnsPrefsKey(const QString &target)
{
    return QStringLiteral("printer_columns:") + target;
}

std::optional<int> PrinterColumns::savedColumns(const QString &target) const
{
    if (!m_preferences) {
        return std::nullopt;
    }
    const QVariant value = m_preferences->value(columnsPrefsKey(target));
    bool ok = false;
    const int columns = value.toInt(&ok);
    // A stored value other than 42 or 48 is treated as absent, so the printer is asked again.
    if (!ok || (columns != kNarrow && columns != kWide)) {
        return std::nullopt;
    }
    return columns;
}

QCoro::Task<int> PrinterColumns::columnsFor(QString target)
{
    if (target.isEmpty() || target == printing::kBuiltInPrinterAddress) {
        co_return kWide;
    }
    // A finished lookup answers at once; a running one is awaited through its signal. The shared
    // pointer held here keeps the lookup alive even if resolveColumns removes it from the memory
    // meanwhile.
    if (const auto running = m_memory.columnsByTarget.value(target)) {
        if (running->result) {
            co_return *running->result;
        }
        co_return co_await qCoro(running.get(), &ColumnLookup::finished);
    }
    const auto lookup = std::make_shared<ColumnLookup>();
    // Inserted before the first suspension, so that a second caller finds this lookup instead of
    // opening another connection.
    m_memory.columnsByTarget.insert(target, lookup);
    const int columns = co_await resolveColumns(target);
    // The result is set before the signal goes out. A caller arriving later reads it and does not
    // wait for a signal that has already passed.
    lookup->result = columns;
    emit lookup->finished(columns);
    co_return columns;
}

QCoro::Task<int> PrinterColumns::resolveColumns(QString target)
{
    if (const std::optional<int> saved = savedColumns(target)) {
        co_return *saved;
    }
    if (m_memory.unansweredAt.contains(target)) {
        const auto age = Clock::instance().elapsed() - m_memory.unansweredAt.value(target);
        // With the default options, a printer that failed 9 minutes ago gets the wide width
        // without a connection, and after 10 minutes it is asked again. Three silent queries end
        // the asking for as long as this memory lives.
        if (m_memory.unansweredCount.value(target) >= m_options.maxUnanswered
            || age < m_options.retryAfter) {
            // Removing the entry keeps this fallback from being remembered as an answer. Callers
            // already waiting still receive it through the signal.
            m_memory.columnsByTarget.remove(target);
            co_return kWide;
        }
    }
    std::optional<QString> model;
    try {
        model = co_await queryPrinterModel(target);
    } catch (const std::exception &error) {
        // An unreachable printer is left alone for a while like a silent one, so that every
        // document does not wait for its connection again; failing to connect says nothing
        // about its model, so it does not count towards never asking again.
        qCInfo(lcPrinterService).noquote() << QStringLiteral("Model query to %1 failed: %2")
                                                  .arg(target, QString::fromUtf8(error.what()));
        m_memory.columnsByTarget.remove(target);
        m_memory.unansweredAt.insert(target, Clock::instance().elapsed());
        co_return kWide;
    }
    if (!model) {
        m_memory.columnsByTarget.remove(target);
        m_memory.unansweredAt.insert(target, Clock::instance().elapsed());
        // A target not counted yet starts from 0. A reply without a usable model name counts the
        // same as silence.
        m_memory.unansweredCount[target] += 1;
        co_return kWide;
    }
    const int columns = columnsForModel(*model);
    // A failed save is only logged: the width still holds for this run through the finished
    // lookup, but the next start has to ask again.
    if (m_preferences && !m_preferences->setValue(columnsPrefsKey(target), columns)) {
        qCWarning(lcPrinterService).noquote()
            << QStringLiteral("Could not remember the columns of %1").arg(target);
    }
    co_return columns;
}

QCoro::Task<std::optional<QString>> PrinterColumns::queryPrinterModel(QString target)
{
    const PrinterEndpoint endpoint = m_resolve(target, printing::kRawPort);
    PrinterSocket::Handle link = co_await printing::connectRaw(endpoint, m_options.connectTimeout);
    QByteArray buffer;
    QAbstractSocket &socket = link->socket();
    socket.write(kModelQuery);
    socket.flush();
    // Each check first drains the socket into the buffer, as a reply may arrive in pieces. Waiting
    // ends on a complete reply, too many bytes or a lost connection; otherwise the deadline ends
    // it.
    const std::function<bool()> answered = [&buffer, &socket] {
        buffer.append(socket.readAll());
        return buffer.size() > kMaxModelReplyBytes || parseModelReply(buffer).has_value()
            || socket.state() != QAbstractSocket::ConnectedState;
    };
    co_await link->until(answered, QDeadlineTimer(m_options.replyTimeout));
    // Picks up bytes that arrived after the last check, unless the limit is already passed.
    if (buffer.size() <= kMaxModelReplyBytes) {
        buffer.append(socket.readAll());
    }
    co_return parseModelReply(buffer.left(kMaxModelReplyBytes));
}

std::optional<QString> PrinterColumns::parseModelReply(const QByteArray &bytes)
{
    const qsizetype start = bytes.indexOf('_');
    if (start < 0) {
        return std::nullopt;
    }
    // The name lies between an underscore and a zero byte: "_TM-T88V" plus the zero gives
    // "TM-T88V". Without the zero the reply is still incomplete, and the caller goes on waiting.
    const qsizetype end = bytes.indexOf('\0', start + 1);
    if (end < 0) {
        return std::nullopt;
    }
    QString model;
    for (qsizetype i = start + 1; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        if (byte >= 32 && byte <= 126) {
            model.append(QChar(byte));
        }
    }
    model = model.trimmed();
    return model.isEmpty() ? std::nullopt : std::optional<QString>(model);
}

int PrinterColumns::columnsForModel(const QString &model)
{
    // Case, spaces and underscores are evened out first, so "tm-t 88v" becomes "TM-T88V".
    QString compact;
    for (const QChar c : model.toUpper()) {
        if (!c.isSpace() && c != QLatin1Char('_')) {
            compact.append(c);
        }
    }
    for (const char *narrow : { "TM-T88", "TM-T70", "TM-T90", "TM-L90" }) {
        // Matching a part of the name covers variants: "TM-T88V" contains "TM-T88" and gives 42. A
        // model not listed gives 48.
        if (compact.contains(QLatin1StringView(narrow))) {
            return kNarrow;
        }
    }
    return kWide;
}

} // namespace escpos
