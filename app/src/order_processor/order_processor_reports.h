#pragma once

#include "server/dto/enums/enum_value.h"
#include "server/dto/order.h"

#include "platform/crash_report.h"
#include "utils/log_record.h"

#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>

class TerminalDetails;

// The texts the live order engine's log records and reports carry, in one place so that every
// record of an order reads the same way.
namespace order_reports {

// The order's number as staff know it.
QString number(const Order &order);
// The terminal's id, or "unknown".
QString terminalIdOf(const TerminalDetails *terminal);
// The order source's code, or "unknown".
QString orderSourceOf(const Order &order);
// The failure's text.
QString errorText(const std::exception_ptr &error);

// "<Enumeration>.<name>" for a known value ("OrderType.delivery"), the code as sent for an
// unknown one, "unknown" when missing.
template<class E> QString enumText(const std::optional<EnumValue<E>> &value)
{
    if (!value) {
        return QStringLiteral("unknown");
    }
    return value->known() ? EnumCodec<E>::text(*value->known()) : value->code();
}

// A record about the order: order_id, order_type and terminal_id.
utils::LogRecord orderRecord(const Order &order, const TerminalDetails *terminal);
// A record about one receipt of an order: order_id, receipt_type, terminal_id, is_web_order,
// customer_receipt_enabled, auto_fire_web_orders, order_source and order_status.
utils::LogRecord receiptRecord(
    const Order &order, const TerminalDetails *terminal, const QString &receiptType);
// A record about one printed document of an order: order_id, receipt_type and terminal_id.
utils::LogRecord documentRecord(
    const Order &order, const TerminalDetails *terminal, const QString &receiptType);

// The terminal's record as its document, without its API key; empty without a terminal.
QVariantMap terminalDocument(const TerminalDetails *terminal);

// Sends the failure to the crash-report service when the terminal's logging is on (the
// engine's reports go out only then).
void reportFailure(const std::exception_ptr &error, const TerminalDetails *terminal,
    platform::ReportScope scope = {}, QVariantMap hint = {});
// Prints the message at warning level and, when the terminal's logging is on, sends it.
void sendWarning(const QString &message, const TerminalDetails *terminal);

} // namespace order_reports
