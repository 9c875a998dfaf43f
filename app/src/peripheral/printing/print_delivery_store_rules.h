#pragma once

// The print ledger's rules of room, shared by its parts: which copies count against its limits,
// which may make room and in what order, and which printers are paused.
#include "peripheral/printing/print_delivery_record.h"

#include <QDateTime>

#include <optional>

namespace print_delivery_rules {

inline constexpr qint64 kStaleOpenSeconds = 24 * 60 * 60;
inline constexpr qint64 kCompletedKeptSeconds = 7 * 24 * 60 * 60;

// Now, in UTC, by the program's clock.
QDateTime nowUtc();
// A date as a number to compare; a missing date is older than any.
qint64 msecsOf(const QDateTime &at);
std::optional<int> evictionGroup(PrintDeliveryStatus status, qint64 updated, qint64 staleBefore);
bool countsAgainstRecords(const PrintDeliveryRecord &r, qint64 staleBefore);
bool inDoubt(PrintDeliveryStatus status);

} // namespace print_delivery_rules
