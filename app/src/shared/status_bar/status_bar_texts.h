#pragma once

#include "cache/connectivity_status.h"

#include <QDateTime>
#include <QString>

#include <optional>

class AppConfig;
class TerminalDetails;
class User;

// The texts of the status bar at the bottom of the order screens, worked out from what the
// terminal holds in memory. Nothing here fails: a missing value gives an empty text.
namespace status_bar {

// How long the orders channel has been away, truncated to whole units: "42s", "3m 05s", "2h 07m".
QString waitingLabel(qint64 seconds);

// Whether the channel counts as up (true), down (false) or coming back (none), and how long it
// has been away. A connecting channel counts as down once it has been away for 45 s.
struct OnlineState
{
    std::optional<bool> online;
    std::optional<QString> waited;
};
OnlineState onlineState(std::optional<ConnectivityStatus> status,
    const std::optional<QDateTime> &disconnectedSince, const QDateTime &now);

// The last server answer: good when none was recorded (code 0 without a message) or the code is
// in the 2xx class.
struct ApiState
{
    bool ok = true;
    QString text;
};
ApiState apiState(int statusCode, const std::optional<QString> &statusMessage);

// "Till Front · Terminal 12 · Store 7" and "Till Front · #12"; parts without a value are left out.
QString placeText(const TerminalDetails *terminal);
QString placeTextCompact(const TerminalDetails *terminal);

// The signed-in user's first and last name, trimmed; "" without a user or profile.
QString userText(const User *user);

// "Order #id", or "No order yet".
QString orderText(const std::optional<QString> &orderId);

// "HH:MM" of the given time, 24-hour.
QString clockText(const QDateTime &now);

} // namespace status_bar
