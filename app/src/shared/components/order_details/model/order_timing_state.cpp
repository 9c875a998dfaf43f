/*
 * Works out what the timing dialog holds and returns, with no clock of its own: callers pass the
 * current time in. The constructor sets a due time that is present even for ASAP; setWhen,
 * timePicked and datePicked then keep that due time and the today or another-day choice in step,
 * and submit turns both into a result or an error. The source list arrives separately through
 * sourcesLoaded or sourcesFailed, and the selected code may exist before the list does.
 */
#include "shared/components/order_details/model/order_timing_state.h"

#include <algorithm>

namespace {

// The same day at the hour and minute, seconds dropped.
QDateTime atMinute(const QDate &day, const QTime &time)
{
    return QDateTime(day, QTime(time.hour(), time.minute()), Qt::LocalTime);
}

} // namespace

// m_inputs is declared first, so the other initialisers can read it after inputs has been moved
// from.
OrderTimingState::OrderTimingState(OrderTimingInputs inputs, const QDateTime &now)
    : m_inputs(std::move(inputs))
    , m_selectedCode(m_inputs.orderSourceCode)
    , m_collection(m_inputs.isCollection)
    , m_when(whenFor(m_inputs.orderDate, now))
{
    const QDateTime local = now.toLocalTime();
    // With no date, 12:07:40 gives 12:22:00: the seconds go first, then the window is added.
    m_deliveryDate = m_inputs.orderDate
        ? m_inputs.orderDate->toLocalTime()
        : atMinute(local.date(), local.time()).addSecs(kAsapWindowMinutes * 60);
}

OrderWhen OrderTimingState::whenFor(const std::optional<QDateTime> &date, const QDateTime &now)
{
    if (!date) {
        return OrderWhen::asap;
    }
    return date->toLocalTime().date() == now.toLocalTime().date() ? OrderWhen::today
                                                                  : OrderWhen::anotherDay;
}

QList<OrderSource> OrderTimingState::inDisplayOrder(QList<OrderSource> sources)
{
    std::stable_partition(sources.begin(), sources.end(),
        [](const OrderSource &s) { return s.name.trimmed().toLower() != QLatin1String("other"); });
    return sources;
}

std::optional<QString> OrderTimingState::defaultSourceCode(const QList<OrderSource> &sources)
{
    for (const OrderSource &s : sources) {
        if (s.code == QLatin1String(kPhoneCode)) {
            return s.code;
        }
    }
    for (const OrderSource &s : sources) {
        if (s.orderSourceSetting && s.orderSourceSetting->isDefault) {
            return s.code;
        }
    }
    if (sources.isEmpty()) {
        return std::nullopt;
    }
    return sources.first().code;
}

void OrderTimingState::sourcesLoaded(QList<OrderSource> sources)
{
    m_loading = false;
    // A code that came with the order stays selected even if the list lacks it; orderSourceName
    // then finds no name.
    if (!m_inputs.orderSourceCode) {
        // The server's order decides the default, not the display order.
        m_selectedCode = defaultSourceCode(sources);
    }
    m_sources = inDisplayOrder(std::move(sources));
}

void OrderTimingState::sourcesFailed()
{
    m_loading = false;
    m_sources.clear();
}

OrderTimingState::Picker OrderTimingState::setWhen(OrderWhen when, const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    m_when = when;
    switch (when) {
    case OrderWhen::anotherDay:
        // Only a due date of today moves, to tomorrow at the same hour; one already on another day
        // is kept.
        if (m_deliveryDate.date() == local.date()) {
            m_deliveryDate = m_deliveryDate.addDays(1);
        }
        return Picker::date;
    case OrderWhen::today:
        if (m_deliveryDate.date() != local.date()) {
            m_deliveryDate = atMinute(local.date(), m_deliveryDate.time());
        }
        // The kept hour may be over by now: 18:30 chosen at 19:00 becomes 19:15.
        if (m_deliveryDate < local) {
            m_deliveryDate = local.addSecs(kAsapWindowMinutes * 60);
        }
        return Picker::time;
    case OrderWhen::asap:
        break;
    }
    return Picker::none;
}

void OrderTimingState::timePicked(const QTime &time)
{
    m_deliveryDate = atMinute(m_deliveryDate.date(), time);
}

void OrderTimingState::datePicked(const QDate &date, const QDateTime &now)
{
    m_deliveryDate = atMinute(date, m_deliveryDate.time());
    // Picking the current day here turns another day into today, so the choice follows the date.
    m_when = whenFor(m_deliveryDate, now);
}

OrderTimingState::DateRange OrderTimingState::dateRange(const QDateTime &now) const
{
    const QDate today = now.toLocalTime().date();
    const QDate last = today.addDays(kPickableDays);
    // A due date set elsewhere may lie beyond the pickable days: the picker starts at the last one.
    const QDate initial = std::clamp(m_deliveryDate.date(), today, last);
    return { today, initial, last };
}

std::optional<QString> OrderTimingState::orderSourceName() const
{
    if (!m_selectedCode) {
        return std::nullopt;
    }
    for (const OrderSource &s : m_sources) {
        if (s.code == *m_selectedCode) {
            return s.name;
        }
    }
    return std::nullopt;
}

OrderTimingState::Submission OrderTimingState::submit(const QDateTime &now) const
{
    OrderSourceDialogResult result;
    result.orderSourceCode = m_selectedCode;
    result.orderSourceName = orderSourceName();
    result.isCollection = m_collection;
    // ASAP ignores the kept due time, so one that has passed raises no error.
    if (m_when == OrderWhen::asap) {
        return { result, {} };
    }
    const qint64 ahead = now.secsTo(m_deliveryDate);
    if (ahead < 0) {
        return { std::nullopt, kPassedTimeError };
    }
    // Whole minutes are compared: 959 seconds give 15 and still count as ASAP, 960 give 16 and
    // keep the date.
    if (ahead / 60 > kAsapWindowMinutes) {
        result.orderDate = m_deliveryDate;
    }
    return { result, {} };
}
