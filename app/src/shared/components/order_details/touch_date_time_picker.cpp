/*
 * Asks for a time or a date through grids of touch tiles and returns nothing as soon as a picker
 * is dismissed. A time takes two pickers in a row, with the chosen hour shown in the title of the
 * second; a date takes one.
 */
#include "shared/components/order_details/touch_date_time_picker.h"

#include "shared/components/pos_touch_picker.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

template<typename T> PosTouchPickerItem<T> tile(T value, QString label)
{
    PosTouchPickerItem<T> item;
    item.value = std::move(value);
    item.label = std::move(label);
    return item;
}

} // namespace

QCoro::Task<std::optional<QTime>> TouchDateTimePicker::pickTime(QWidget *context, QTime initial)
{
    // The context can be destroyed while the hour picker is open, so it is checked before the
    // second picker is opened over it.
    const QPointer<QWidget> guard(context);
    QList<PosTouchPickerItem<int>> hours;
    for (int h = 0; h < 24; ++h) {
        hours.push_back(tile(h, twoDigits(h)));
    }
    const std::optional<int> hour = co_await PosTouchPicker::show<int>(
        context, QStringLiteral("Hour"), hours, initial.hour(), 6, 56);
    if (!hour || !guard) {
        co_return std::nullopt;
    }
    QList<int> offered;
    for (int m = 0; m < 60; m += kMinuteStep) {
        offered << m;
    }
    // The starting minute has to be among the tiles to be preselected: 18:37 adds 37 between 35
    // and 40.
    if (!offered.contains(initial.minute())) {
        offered << initial.minute();
        std::sort(offered.begin(), offered.end());
    }
    QList<PosTouchPickerItem<int>> minutes;
    for (int m : offered) {
        minutes.push_back(tile(m, twoDigits(m)));
    }
    const std::optional<int> minute = co_await PosTouchPicker::show<int>(
        context, twoDigits(*hour) + QStringLiteral(" : --"), minutes, initial.minute(), 6, 56);
    if (!minute) {
        co_return std::nullopt;
    }
    co_return QTime(*hour, *minute);
}

QCoro::Task<std::optional<QDate>> TouchDateTimePicker::pickDate(
    QWidget *context, QDate first, QDate initial, QDate last)
{
    QList<PosTouchPickerItem<QDate>> days;
    const QLocale c = QLocale::c();
    // Both ends are offered; a first day after the last one gives no tiles.
    for (QDate d = first; d.isValid() && d <= last; d = d.addDays(1)) {
        days.push_back(tile(d, c.toString(d, QStringLiteral("ddd d MMM"))));
    }
    co_return co_await PosTouchPicker::show<QDate>(
        context, QStringLiteral("Date"), days, initial, 4, 56);
}
