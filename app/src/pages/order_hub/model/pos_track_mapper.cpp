#include "pages/order_hub/model/pos_track_mapper.h"

#include <QLocale>

std::optional<QString> PosTrackMapper::dayLabel(const QDateTime &when, const QDateTime &now)
{
    const QDate day = when.date();
    const QDate today = now.date();
    if (day == today) {
        return std::nullopt;
    }
    if (day == today.addDays(1)) {
        return QStringLiteral("Tomorrow");
    }
    return QLocale().toString(day, QStringLiteral("ddd d MMM"));
}
