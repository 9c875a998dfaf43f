/*
 * Builds the short strings and states of a status bar from values the caller passes in, keeping no
 * state between calls. onlineState words its waiting time through waitingLabel, and both place
 * texts pass their parts through prefixed and joined, so a missing value vanishes together with
 * its label and separator. The current time is an argument wherever it matters, so a text only
 * moves on when the caller asks again.
 */
#include "shared/status_bar/status_bar_texts.h"

#include "server/dto/terminal_details.h"
#include "server/dto/user.h"

#include <QStringList>

namespace status_bar {

namespace {

constexpr qint64 kOfflineAfterSeconds = 45;

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString joined(const QStringList &parts)
{
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty()) {
            present << part;
        }
    }
    return present.join(QStringLiteral(" · "));
}

QString prefixed(const QString &prefix, const std::optional<QString> &value)
{
    // The label goes with its value: an absent or empty id gives an empty string, which joined
    // then drops, so "Store " never stands alone.
    return value && !value->isEmpty() ? prefix + *value : QString();
}

} // namespace

QString waitingLabel(qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < 60) {
        return QStringLiteral("%1s").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("%1m %2s").arg(seconds / 60).arg(twoDigits(seconds % 60));
    }
    // Leftover seconds are dropped: 7620 s is 2 whole hours with 420 s over, giving "2h 07m".
    return QStringLiteral("%1h %2m").arg(seconds / 3600).arg(twoDigits((seconds % 3600) / 60));
}

OnlineState onlineState(std::optional<ConnectivityStatus> status,
    const std::optional<QDateTime> &disconnectedSince, const QDateTime &now)
{
    std::optional<qint64> waitedSeconds;
    if (status && *status != ConnectivityStatus::connected && disconnectedSince) {
        // A clock set back behind the disconnection would give a negative span, so it counts as 0.
        waitedSeconds = std::max<qint64>(disconnectedSince->secsTo(now), 0);
    }
    OnlineState state;
    if (waitedSeconds) {
        state.waited = waitingLabel(*waitedSeconds);
    }
    if (!status) {
        return state;
    }
    switch (*status) {
    case ConnectivityStatus::connected:
        state.online = true;
        break;
    case ConnectivityStatus::disconnected:
        state.online = false;
        break;
    case ConnectivityStatus::connecting:
        // Without a known start of the outage there is nothing to measure, so a connecting channel
        // stays undecided; at 44 s it is still undecided, at 45 s it is down.
        if (waitedSeconds && *waitedSeconds >= kOfflineAfterSeconds) {
            state.online = false;
        }
        break;
    case ConnectivityStatus::unsupported:
        break;
    }
    return state;
}

ApiState apiState(int statusCode, const std::optional<QString> &statusMessage)
{
    // Code 0 is good only without a message; with one it becomes "API error 0 · " and the message.
    const bool none = statusCode == 0 && !statusMessage;
    if (none || (statusCode >= 200 && statusCode <= 299)) {
        return { true, QStringLiteral("API OK") };
    }
    QString text = QStringLiteral("API error %1").arg(statusCode);
    const QString message = statusMessage.value_or(QString()).trimmed();
    if (!message.isEmpty()) {
        text += QStringLiteral(" · ") + message;
    }
    return { false, text };
}

QString placeText(const TerminalDetails *terminal)
{
    if (!terminal) {
        return {};
    }
    std::optional<QString> storeId = terminal->storeId;
    // An empty store id counts as missing, so the id of the nested store is used instead.
    if ((!storeId || storeId->isEmpty()) && terminal->store) {
        storeId = terminal->store->id;
    }
    return joined({ prefixed(QStringLiteral("Till "), terminal->name),
        prefixed(QStringLiteral("Terminal "), terminal->id),
        prefixed(QStringLiteral("Store "), storeId) });
}

QString placeTextCompact(const TerminalDetails *terminal)
{
    if (!terminal) {
        return {};
    }
    return joined({ prefixed(QStringLiteral("Till "), terminal->name),
        prefixed(QStringLiteral("#"), terminal->id) });
}

QString userText(const User *user)
{
    if (!user || !user->profile) {
        return {};
    }
    return (user->profile->firstName + QLatin1Char(' ') + user->profile->lastName).trimmed();
}

QString orderText(const std::optional<QString> &orderId)
{
    if (!orderId || orderId->isEmpty()) {
        return QStringLiteral("No order yet");
    }
    return QStringLiteral("Order #") + *orderId;
}

QString clockText(const QDateTime &now)
{
    return now.toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace status_bar
