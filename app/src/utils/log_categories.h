#pragma once

#include <QLoggingCategory>
#include <QString>

// The application's logging categories. Lines are written with qCInfo / qCWarning / qCDebug on
// one of these; the console handler (utils::installConsoleHandler) prints each with its
// category's prefix, so call sites never type one. A rule such as "pos.push.info=false"
// (QT_LOGGING_RULES or QLoggingCategory::setFilterRules) silences a category.
// The platform layer declares its own in platform/log_categories.h.

Q_DECLARE_LOGGING_CATEGORY(lcLog) // "pos.log": logInfo / logWarning, prefixed by level
Q_DECLARE_LOGGING_CATEGORY(lcLogSuccess) // "pos.log.success": logSuccess
Q_DECLARE_LOGGING_CATEGORY(lcConfig) // "pos.config": the configuration and stored preferences
Q_DECLARE_LOGGING_CATEGORY(lcStartup) // "pos.startup": the start-up sequence
Q_DECLARE_LOGGING_CATEGORY(lcStoreStatus) // "pos.store-status": the store status probe
Q_DECLARE_LOGGING_CATEGORY(lcOrders) // "pos.orders": order pages from the back office
Q_DECLARE_LOGGING_CATEGORY(lcRecords) // "pos.records": reading server records
Q_DECLARE_LOGGING_CATEGORY(lcHttp) // "pos.http": the HTTP client
Q_DECLARE_LOGGING_CATEGORY(lcPush) // "pos.push": the push channel (lines carry "WebSocket")
Q_DECLARE_LOGGING_CATEGORY(lcPrinter) // "pos.printer": printer messages and failures
Q_DECLARE_LOGGING_CATEGORY(lcPrinterDiag) // "pos.printer.diag": printer diagnostics
// "pos.printer.service": printer failures; the failure line at critical level is prefixed
// "PrinterService Error: ", the stack trace that follows it at info level carries no prefix
Q_DECLARE_LOGGING_CATEGORY(lcPrinterService)
Q_DECLARE_LOGGING_CATEGORY(lcMemory) // "pos.memory": memory pressure
Q_DECLARE_LOGGING_CATEGORY(lcMobile) // "pos.mobile": the mobile backend (lines carry "Firebase")
Q_DECLARE_LOGGING_CATEGORY(lcUi) // "pos.ui": fonts, screens and widgets
Q_DECLARE_LOGGING_CATEGORY(lcMenuCache) // "pos.menu-cache": the offline menu store
Q_DECLARE_LOGGING_CATEGORY(lcPrint) // "pos.print": preparing printed documents (logos, layouts)
Q_DECLARE_LOGGING_CATEGORY(lcTrackReceipts) // "pos.track-receipts": printed-receipt records
// "pos.caller-id": the caller-ID channel and controller (lines carry "CallerIdChannel: " or
// "CallerIdController: ")
Q_DECLARE_LOGGING_CATEGORY(lcCallerId)
// "pos.card-reader": card readers and their sessions (lines carry "[CardReaderResolver] ",
// "[Viva] " or "[WisePOS] ")
Q_DECLARE_LOGGING_CATEGORY(lcCardReader)
Q_DECLARE_LOGGING_CATEGORY(lcDiag) // "pos.diag": health diagnostics (lines carry "[QLB-1179] ")
Q_DECLARE_LOGGING_CATEGORY(lcUiWatchdog) // "pos.ui-watchdog": the frame watchdog's trail

namespace utils {

// The console prefix of a line of `category` at `type` ("[AppConfig] ", "[WARNING] ", ...);
// empty for a category that has none (Qt's own, or one whose lines name themselves).
QString consolePrefix(const char *category, QtMsgType type);

} // namespace utils
