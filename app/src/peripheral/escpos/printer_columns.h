#pragma once

#include "peripheral/printing/printer_link.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class PreferencesStore;

namespace escpos {

// One column lookup that every document asking for the same printer at once waits on.
class ColumnLookup : public QObject
{
    Q_OBJECT
public:
    std::optional<int> result;

signals:
    void finished(int columns);
};

// What the process remembers about printers' widths: lookups (kept while they run and after
// they succeed) and the printers that did not answer the model query.
struct PrinterColumnsMemory
{
    QHash<QString, std::shared_ptr<ColumnLookup>> columnsByTarget;
    // When the last model query went unanswered, on the clock's monotonic time, so that a
    // change of the system time neither shortens nor stretches the back-off.
    QHash<QString, std::chrono::milliseconds> unansweredAt;
    QHash<QString, int> unansweredCount;

    // The one memory of the running program.
    static PrinterColumnsMemory &shared();
};

struct PrinterColumnsOptions
{
    std::chrono::milliseconds connectTimeout { 3000 };
    std::chrono::milliseconds replyTimeout { 2000 };
    std::chrono::seconds retryAfter {
        600
    }; // a printer that did not answer is left alone this long
    int maxUnanswered = 3; // and is not asked again after this many unanswered queries
};

// The characters per line of a receipt printer: 42 for the narrower models, 48 for the others.
// A remembered preference answers first; otherwise the printer is asked for its model on port
// 9100, with a back-off for printers that stay silent. Runs on the UI thread.
class PrinterColumns
{
public:
    static constexpr int kNarrow = 42;
    static constexpr int kWide = 48;

    PrinterColumns(std::shared_ptr<PreferencesStore> preferences, PrinterEndpointResolver resolve,
        PrinterColumnsMemory &memory = PrinterColumnsMemory::shared(),
        PrinterColumnsOptions options = {});

    // 42 or 48; never fails. Callers asking for one printer at the same time share one lookup.
    QCoro::Task<int> columnsFor(QString target);

    std::optional<int> savedColumns(const QString &target) const;
    static QString columnsPrefsKey(const QString &target);
    // The model name the printer reports; none when it says nothing usable in time. Throws
    // PrinterConnectionException when it cannot be reached.
    QCoro::Task<std::optional<QString>> queryPrinterModel(QString target);
    static std::optional<QString> parseModelReply(const QByteArray &bytes);
    static int columnsForModel(const QString &model);

private:
    QCoro::Task<int> resolveColumns(QString target);

    std::shared_ptr<PreferencesStore> m_preferences;
    PrinterEndpointResolver m_resolve;
    PrinterColumnsMemory &m_memory;
    PrinterColumnsOptions m_options;
};

} // namespace escpos
