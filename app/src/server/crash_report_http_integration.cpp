/*
 * Leaves a breadcrumb in the crash reporter for each exchange the HTTP client reports, through an
 * observer added to that client. A crumb holds the method, the normalised path and, when there was
 * an answer, its status.
 */
#include "server/crash_report_http_integration.h"

#include "server/http_client.h"
#include "server/http_failure_text.h"

#include "platform/crash_report.h"

void attachCrashReportHttpIntegration(
    HttpClient &client, std::function<platform::CrashReportClient &()> reporter)
{
    // The default looks up the shared instance at each exchange, not when the observer is
    // attached.
    if (!reporter) {
        reporter = []() -> platform::CrashReportClient & {
            return platform::CrashReportClient::instance();
        };
    }
    client.addExchangeObserver([reporter](const HttpExchangeSummary &exchange) {
        const QString path = normalisePathForGrouping(exchange.url.path(QUrl::FullyEncoded));
        const QString method = QString::fromLatin1(exchange.method);
        platform::Breadcrumb crumb;
        crumb.category = QStringLiteral("http");
        crumb.message = method + QLatin1Char(' ') + path;
        crumb.data.insert(QStringLiteral("method"), method);
        crumb.data.insert(QStringLiteral("path"), path);
        if (exchange.statusCode) {
            crumb.data.insert(QStringLiteral("status_code"), *exchange.statusCode);
        }
        // A missing status counts as an error despite the 0 here, as it is tested first: 503 gives
        // Error, 404 Warning, 200 Info.
        const int status = exchange.statusCode.value_or(0);
        crumb.level = !exchange.statusCode || status >= 500 ? platform::ReportLevel::Error
            : status >= 400                                 ? platform::ReportLevel::Warning
                                                            : platform::ReportLevel::Info;
        reporter().addBreadcrumb(std::move(crumb));
    });
}
