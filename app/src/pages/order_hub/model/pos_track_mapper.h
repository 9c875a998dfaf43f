#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Captions of the order hub's tracking rows that other panels share.
class PosTrackMapper
{
public:
    // None when both times fall on the same calendar day; "Tomorrow" for the day after `now`;
    // else the day as "EEE d MMM" in the default locale ("Mon 5 Jan"). Both are local times.
    static std::optional<QString> dayLabel(const QDateTime &when, const QDateTime &now);
};
