/*
 * Turns orders and terminals into the text and attribute maps used for logs and crash reports, and
 * hands failures and warnings to the crash reporter. The small text helpers feed the two attribute
 * builders, so a field reads the same in both. Nothing is kept between calls. Whether a report
 * goes out depends on the terminal passed in: without one, or with its logging switch unset, none
 * is sent.
 */
#include "order_processor_reports.h"

#include "server/dto/terminal_details.h"
#include "server/json/json_write.h"
#include "utils/clock.h"
#include "utils/log_categories.h"

namespace order_reports {

QString number(const Order &order)
{
    return QString::number(order.orderId);
}

QString terminalIdOf(const TerminalDetails *terminal)
{
    return terminal && terminal->id ? *terminal->id : QStringLiteral("unknown");
}

QString flag(const std::optional<bool> &value)
{
    // Unset stays distinct from off: nullopt gives "unknown", while a stored false gives "false".
    if (!value) {
        return QStringLiteral("unknown");
    }
    return *value ? QStringLiteral("true") : QStringLiteral("false");
}

QString orderSourceOf(const Order &order)
{
    return order.orderSource ? order.orderSource->code : QStringLiteral("unknown");
}

QString utcNow()
{
    return Clock::instance().now().toUTC().toString(Qt::ISODateWithMs);
}

// Goes through the same conversion as reportFailure, so this text matches the value that is
// reported.
QString errorText(const std::exception_ptr &error)
{
    return platform::reportExceptionFrom(error).value;
}

QVariantMap orderAttributes(const Order &order, const TerminalDetails *terminal)
{
    return { { QStringLiteral("order_id"), number(order) },
        { QStringLiteral("order_type"), enumText(order.orderType) },
        { QStringLiteral("terminal_id"), terminalIdOf(terminal) } };
}

// The terminal may be null: both of its switches then count as unset and come out as "unknown".
QVariantMap receiptAttributes(
    const Order &order, const TerminalDetails *terminal, const QString &receiptType)
{
    return { { QStringLiteral("order_id"), number(order) },
        { QStringLiteral("receipt_type"), receiptType },
        { QStringLiteral("terminal_id"), terminalIdOf(terminal) },
        { QStringLiteral("is_web_order"), flag(order.isWeborder) },
        { QStringLiteral("customer_receipt_enabled"),
            flag(terminal ? terminal->customerReceipt : std::nullopt) },
        { QStringLiteral("auto_fire_web_orders"),
            flag(terminal ? terminal->autoFireWebOrders : std::nullopt) },
        { QStringLiteral("order_source"), orderSourceOf(order) },
        { QStringLiteral("order_status"), enumText(order.orderStatus) } };
}

QVariantMap terminalDocument(const TerminalDetails *terminal)
{
    if (!terminal) {
        return {};
    }
    // The resource form never carries the API key.
    return jsonToVariantMap(terminal->toJson());
}

bool loggingOn(const TerminalDetails *terminal)
{
    return terminal && terminal->enableLogging.value_or(false);
}

void reportFailure(const std::exception_ptr &error, const TerminalDetails *terminal,
    platform::ReportScope scope, QVariantMap hint)
{
    if (!loggingOn(terminal)) {
        return;
    }
    try {
        platform::CrashReportClient::instance().captureException(
            platform::reportExceptionFrom(error), platform::ReportLevel::Error, std::move(scope),
            std::move(hint));
    } catch (...) {
        // A report that cannot be handed over changes nothing for the order.
    }
}

void sendWarning(const QString &message, const TerminalDetails *terminal)
{
    // The local log gets the warning whatever the terminal's switch says; the switch decides only
    // about the crash report.
    qCWarning(lcOrders).noquote() << message;
    if (!loggingOn(terminal)) {
        return;
    }
    try {
        platform::CrashReportClient::instance().captureMessage(
            message, platform::ReportLevel::Warning);
    } catch (...) { }
}

} // namespace order_reports
