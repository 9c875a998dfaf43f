#include "server/unknown_code_report.h"

#include "platform/crash_report.h"
#include "server/dto/order.h"
#include "utils/logging.h"

#include <QSet>

namespace unknown_code_report {

namespace {

// The key and code of every report made so far; it only grows.
QSet<QString> &reportedCodes()
{
    static QSet<QString> reported;
    return reported;
}

} // namespace

void report(const QList<UnknownCode> &codes)
{
    for (const UnknownCode &unknown : codes) {
        // A key never holds a NUL, so the pair cannot be mistaken for another.
        const QString seen = unknown.key + QChar(u'\0') + unknown.code;
        if (reportedCodes().contains(seen)) {
            continue;
        }
        reportedCodes().insert(seen);
        const QString message
            = QStringLiteral("Unknown %1 from API: %2").arg(unknown.key, unknown.code);
        utils::logWarning(message);
        utils::reportMessage(message, platform::ReportLevel::Warning);
    }
}

void reportOrder(const Order &order)
{
    report(order.unknownCodes);
}

void reportOrders(const QList<Order> &orders)
{
    for (const Order &order : orders) {
        report(order.unknownCodes);
    }
}

} // namespace unknown_code_report
