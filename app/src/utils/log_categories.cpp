/*
 * Defines the logging categories and turns a category name and level into a console prefix. The
 * general log chooses its prefix by level, the printer service has one only at critical level, and
 * other names are looked up in a table, with an empty string when nothing matches. Categories are
 * compared by name because the caller passes only the name, not the category object.
 */
#include "utils/log_categories.h"

#include "platform/log_categories.h"

#include <cstring>

Q_LOGGING_CATEGORY(lcLog, "pos.log")
Q_LOGGING_CATEGORY(lcLogSuccess, "pos.log.success")
Q_LOGGING_CATEGORY(lcConfig, "pos.config")
Q_LOGGING_CATEGORY(lcStartup, "pos.startup")
Q_LOGGING_CATEGORY(lcStoreStatus, "pos.store-status")
Q_LOGGING_CATEGORY(lcOrders, "pos.orders")
Q_LOGGING_CATEGORY(lcRecords, "pos.records")
Q_LOGGING_CATEGORY(lcHttp, "pos.http")
Q_LOGGING_CATEGORY(lcPush, "pos.push")
Q_LOGGING_CATEGORY(lcPrinter, "pos.printer")
Q_LOGGING_CATEGORY(lcPrinterDiag, "pos.printer.diag")
Q_LOGGING_CATEGORY(lcPrinterService, "pos.printer.service")
Q_LOGGING_CATEGORY(lcMemory, "pos.memory")
Q_LOGGING_CATEGORY(lcMobile, "pos.mobile")
Q_LOGGING_CATEGORY(lcUi, "pos.ui")
Q_LOGGING_CATEGORY(lcMenuCache, "pos.menu-cache")
Q_LOGGING_CATEGORY(lcPrint, "pos.print")
Q_LOGGING_CATEGORY(lcTrackReceipts, "pos.track-receipts")
Q_LOGGING_CATEGORY(lcCallerId, "pos.caller-id")
Q_LOGGING_CATEGORY(lcCardReader, "pos.card-reader")
Q_LOGGING_CATEGORY(lcDiag, "pos.diag")
Q_LOGGING_CATEGORY(lcUiWatchdog, "pos.ui-watchdog")

namespace utils {

namespace {

struct CategoryPrefix
{
    // A pointer to the function that Q_LOGGING_CATEGORY defines. The category object is created
    // inside that function when it is first called, so the table itself can be constexpr.
    const QLoggingCategory &(*category)();
    const char *prefix;
};

// Prefixes staff and support already know from the terminal's console. The push channel's and
// the mobile backend's lines name themselves ("WebSocket: ...", "Firebase ..."), so they have none.
constexpr CategoryPrefix kPrefixes[] = {
    { lcLogSuccess, "[SUCCESS] " },
    { lcConfig, "[AppConfig] " },
    { lcStartup, "[Startup] " },
    { lcStoreStatus, "[StoreStatus] " },
    { lcOrders, "[KDS:API] " },
    { lcRecords, "[DTO] " },
    { lcHttp, "[HTTP] " },
    { lcPrinter, "[PRINTER] " },
    { lcPrinterDiag, "[PRINTER-DIAG] " },
    { lcMemory, "[Memory] " },
    { lcUi, "[UI] " },
    { lcMenuCache, "[MenuCache] " },
    { lcPrint, "[Print] " },
    { lcTrackReceipts, "[TrackReceipts] " },
    { lcUiWatchdog, "[UiWatchdog] " },
    { platform::lcCredentials, "[Credentials] " },
    { platform::lcCrashReport, "[CRASH-REPORT] " },
};

} // namespace

QString consolePrefix(const char *category, QtMsgType type)
{
    // A message can come without a category, and strcmp must not be given null.
    if (category == nullptr) {
        return QString();
    }
    // Whole names are compared, so "pos.log.success" does not match "pos.log" here and gets
    // "[SUCCESS] " from the table.
    if (std::strcmp(category, lcLog().categoryName()) == 0) {
        // There is no default label: a level outside those listed goes on to the lookups below and
        // ends with an empty prefix.
        switch (type) {
        case QtDebugMsg:
        case QtInfoMsg:
            return QStringLiteral("[INFO] ");
        case QtWarningMsg:
            return QStringLiteral("[WARNING] ");
        case QtCriticalMsg:
        case QtFatalMsg:
            return QStringLiteral("[ERROR] ");
        }
    }
    if (std::strcmp(category, lcPrinterService().categoryName()) == 0) {
        return type == QtCriticalMsg ? QStringLiteral("PrinterService Error: ") : QString();
    }
    for (const CategoryPrefix &entry : kPrefixes) {
        if (std::strcmp(category, entry.category().categoryName()) == 0) {
            return QLatin1String(entry.prefix);
        }
    }
    return QString();
}

} // namespace utils
