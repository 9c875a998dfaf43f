/*
 * Turns caught exceptions into report entries and gives access to the process-wide reporting
 * client. Without an installed client, callers get a disabled one that accepts each call and sends
 * nothing, so they need no null check.
 */
#include "platform/crash_report.h"

#include <cxxabi.h>

#include <atomic>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace platform {

namespace {

// Read by the thread that watches the UI thread as well.
std::atomic<CrashReportClient *> g_installed { nullptr };

QString demangle(const char *name)
{
    int status = 0;
    // The demangler allocates its result with malloc(), hence std::free. On failure the raw name
    // is used; on success "St13runtime_error" becomes "std::runtime_error".
    std::unique_ptr<char, void (*)(void *)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

} // namespace

QString reportLevelName(ReportLevel level)
{
    switch (level) {
    case ReportLevel::Debug:
        return QStringLiteral("debug");
    case ReportLevel::Info:
        return QStringLiteral("info");
    case ReportLevel::Warning:
        return QStringLiteral("warning");
    case ReportLevel::Error:
        return QStringLiteral("error");
    case ReportLevel::Fatal:
        return QStringLiteral("fatal");
    }
    // Reached only by a value outside the enumerators, for example one made by a cast.
    return QStringLiteral("error");
}

ReportException reportExceptionFrom(const std::exception &error, QString stackTrace)
{
    // typeid on a reference to a polymorphic class gives the dynamic type, so a derived exception
    // keeps its own name.
    return ReportException { demangle(typeid(error).name()), QString::fromUtf8(error.what()),
        std::move(stackTrace), true };
}

ReportException reportExceptionFrom(const std::exception_ptr &error, QString stackTrace)
{
    if (!error) {
        return ReportException { QStringLiteral("unknown"), QString(), std::move(stackTrace),
            true };
    }
    try {
        // An exception_ptr cannot be inspected directly, so it is thrown again and sorted by the
        // handlers.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return reportExceptionFrom(e, std::move(stackTrace));
    } catch (...) {
        // Works only inside a handler, where an exception is current. A thrown int 42 is reported
        // with the type "int" and an empty text, as there is no what() to ask.
        const std::type_info *type = abi::__cxa_current_exception_type();
        return ReportException { type != nullptr ? demangle(type->name())
                                                 : QStringLiteral("unknown"),
            QString(), std::move(stackTrace), true };
    }
}

CrashReportClient &CrashReportClient::instance()
{
    static DisabledCrashReportClient disabled;
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread installs a client in between.
    CrashReportClient *installed = g_installed.load();
    return installed != nullptr ? *installed : disabled;
}

void CrashReportClient::install(CrashReportClient *client)
{
    g_installed = client;
}

bool CrashReportClient::sendMessageNow(QString, ReportLevel, ReportScope, std::chrono::milliseconds)
{
    return false;
}

QString DisabledCrashReportClient::captureException(
    ReportException, ReportLevel, ReportScope, QVariantMap)
{
    return QString::fromLatin1(kEmptyEventId);
}

QString DisabledCrashReportClient::captureMessage(QString, ReportLevel, ReportScope, QVariantMap)
{
    return QString::fromLatin1(kEmptyEventId);
}

QCoro::Task<void> DisabledCrashReportClient::flush(std::chrono::milliseconds)
{
    // The task is already finished when it is returned, so awaiting it does not use up the
    // timeout.
    co_return;
}

} // namespace platform
