/*
 * Turns orders, terminals and caught exceptions into the log records and failure reports that the
 * order engine sends out. The record builders return an open record, which the caller extends with
 * its own fields and closes with a call such as info, warning or success; receiptRecord starts
 * from documentRecord and adds the switches and states that decide a receipt. They accept a null
 * terminal, so an order can be logged before a terminal is registered. No state is kept here.
 */
#include "order_processor/order_processor_reports.h"

#include "config/app_config.h"
#include "server/dto/terminal_details.h"
#include "server/json/json_write.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

namespace order_reports {

QString number(const Order &order)
{
    return QString::number(order.orderId);
}

QString terminalIdOf(const TerminalDetails *terminal)
{
    // A missing terminal and a terminal without an id both read as "unknown", so the field is
    // present either way.
    return terminal && terminal->id ? *terminal->id : QStringLiteral("unknown");
}

QString orderSourceOf(const Order &order)
{
    return order.orderSource ? order.orderSource->code : QStringLiteral("unknown");
}

QString errorText(const std::exception_ptr &error)
{
    return platform::reportExceptionFrom(error).value;
}

utils::LogRecord orderRecord(const Order &order, const TerminalDetails *terminal)
{
    utils::LogRecord record;
    record.order(number(order))
        .with(QStringLiteral("order_type"), enumText(order.orderType))
        .with(QStringLiteral("terminal_id"), terminalIdOf(terminal));
    return record;
}

utils::LogRecord documentRecord(
    const Order &order, const TerminalDetails *terminal, const QString &receiptType)
{
    utils::LogRecord record;
    record.order(number(order))
        .with(QStringLiteral("receipt_type"), receiptType)
        .with(QStringLiteral("terminal_id"), terminalIdOf(terminal));
    return record;
}

utils::LogRecord receiptRecord(
    const Order &order, const TerminalDetails *terminal, const QString &receiptType)
{
    utils::LogRecord record = documentRecord(order, terminal, receiptType);
    // Without a terminal its two switches are passed as nullopt, which keeps "not known" apart
    // from "off".
    record.flag(QStringLiteral("is_web_order"), order.isWeborder)
        .flag(QStringLiteral("customer_receipt_enabled"),
            terminal ? terminal->customerReceipt : std::nullopt)
        .flag(QStringLiteral("auto_fire_web_orders"),
            terminal ? terminal->autoFireWebOrders : std::nullopt)
        .with(QStringLiteral("order_source"), orderSourceOf(order))
        .with(QStringLiteral("order_status"), enumText(order.orderStatus));
    return record;
}

QVariantMap terminalDocument(const TerminalDetails *terminal)
{
    if (!terminal) {
        return {};
    }
    // The resource form never carries the API key.
    return jsonToVariantMap(terminal->toJson());
}

void reportFailure(const std::exception_ptr &error, const TerminalDetails *terminal,
    platform::ReportScope scope, QVariantMap hint)
{
    if (AppConfig::loggingEnabled(terminal)) {
        utils::reportException(
            error, platform::ReportLevel::Error, std::move(scope), std::move(hint));
    }
}

void sendWarning(const QString &message, const TerminalDetails *terminal)
{
    // Written to the local log first, whatever the terminal's logging switch says; the switch
    // governs only the sending.
    qCWarning(lcOrders).noquote() << message;
    if (AppConfig::loggingEnabled(terminal)) {
        utils::reportMessage(message, platform::ReportLevel::Warning);
    }
}

} // namespace order_reports
