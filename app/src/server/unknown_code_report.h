#pragma once

#include "server/dto/enums/enum_value.h"

#include <QList>

class Order;

// Codes from the server that our enumerations do not know. A record keeps such a code as sent;
// the service that read the record reports it here, once per key and code for the life of the
// process, so a new server value shows up in the log and the error reports without flooding them.
namespace unknown_code_report {

// For each code not reported before: the warning line "Unknown <key> from API: <code>" and one
// error report at warning level with the same text, whatever the terminal's logging setting.
void report(const QList<UnknownCode> &codes);

// The unknown codes of a freshly read order, and of each order of a list.
void reportOrder(const Order &order);
void reportOrders(const QList<Order> &orders);

} // namespace unknown_code_report
