/*
 * Turns an order into the texts, tones and right-hand control of its row, and also maps status
 * tabs, driver initials and the reason drivers are locked. row() reads the clock once and hands
 * that reading to rowAt(), which first brings the times to one local form through a LocalTimes and
 * then gets the captions from dueCaptionFor() and kitchenFor(). Those two compare against the
 * `now` they are given, so both captions of a row agree on the time. Building many rows with one
 * shared LocalTimes saves repeated zone lookups.
 */
#include "pages/order_hub/model/pos_track_mapper.h"

#include "server/dto/order.h"
#include "server/dto/order_status_filter.h"
#include "server/dto/user.h"
#include "shared/components/order_panel/model/pos_order_mapper.h"
#include "utils/clock.h"
#include "utils/money.h"
#include "utils/utils.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

using std::chrono::milliseconds;

constexpr qint64 kMsPerMinute = 60'000;
constexpr qint64 kMsPerHour = 60 * kMsPerMinute;
constexpr qint64 kMsPerDay = 24 * kMsPerHour;
// An order due further than this after it was placed counts as scheduled (unless due asap).
constexpr qint64 kScheduledLeadMs = 45 * kMsPerMinute;

QString trackFormat(const QDateTime &t, const QString &format)
{
    return QLocale().toString(t, format);
}

// An absent status is in no set, so a negated call counts an unknown status as outside the set.
bool trackStatusIn(const std::optional<OrderStatus> &status, std::initializer_list<OrderStatus> set)
{
    return status && std::find(set.begin(), set.end(), *status) != set.end();
}

std::optional<QDateTime> trackLocal(
    const std::optional<QDateTime> &t, PosTrackMapper::LocalTimes &local)
{
    return t ? std::optional<QDateTime>(local(*t)) : std::nullopt;
}

// Both callers get here from 24 hours up, so `days` is at least 1.
QString daysText(qint64 days)
{
    return QString::number(days) + (days == 1 ? QStringLiteral(" day") : QStringLiteral(" days"));
}

} // namespace

// Returns a reference to a static, so callers may bind it with `const QString &`, as the caption
// methods do when they choose between two formats.
const QString &PosTrackMapper::hhmm()
{
    static const QString format = QStringLiteral("HH:mm");
    return format;
}

const QString &PosTrackMapper::dayTime()
{
    static const QString format = QStringLiteral("d MMM \u00b7 HH:mm");
    return format;
}

// Compares the dates as each value carries them, so both must already be in local form, as rowAt()
// makes them.
bool PosTrackMapper::sameDay(const QDateTime &a, const QDateTime &b)
{
    return a.date() == b.date();
}

// Each ASCII capital starts a new word, so a run of them falls apart: "inKDS" becomes "In k d s".
// The text is expected to start in lower case, because a leading capital would put a space first.
std::optional<QString> PosTrackMapper::humanise(const std::optional<QString> &text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    QString out;
    out.reserve(text->size() + 4);
    for (const QChar c : *text) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            out += QLatin1Char(' ');
            out += c.toLower();
        } else {
            out += c;
        }
    }
    // Index 0 exists because empty text has already returned.
    out[0] = out[0].toUpper();
    return out;
}

// Cuts down to whole minutes first: 65 minutes gives h = 1 and rest = 5, so "1h 05"; 120 minutes
// gives "2h"; 25 hours gives "1 day".
QString PosTrackMapper::span(milliseconds d)
{
    const qint64 m = d.count() / kMsPerMinute;
    if (m < 1) {
        return QStringLiteral("<1 min");
    }
    if (m < 60) {
        return QString::number(m) + QStringLiteral(" min");
    }
    const qint64 h = d.count() / kMsPerHour;
    if (h < 24) {
        const qint64 rest = m - 60 * h;
        return rest == 0 ? QString::number(h) + QLatin1Char('h')
                         : QStringLiteral("%1h %2").arg(h).arg(rest, 2, 10, QLatin1Char('0'));
    }
    return daysText(d.count() / kMsPerDay);
}

// Keeps just the largest unit, so 119 minutes reads "1h".
QString PosTrackMapper::shortSpan(milliseconds d)
{
    const qint64 m = d.count() / kMsPerMinute;
    if (m < 1) {
        return QStringLiteral("<1m");
    }
    if (m < 60) {
        return QString::number(m) + QLatin1Char('m');
    }
    const qint64 h = d.count() / kMsPerHour;
    if (h < 24) {
        return QString::number(h) + QLatin1Char('h');
    }
    return daysText(d.count() / kMsPerDay);
}

// The order of the checks decides the caption: completed first, then overdue, then the two urgent
// bands, and last the scheduled wording.
PosTrackCaption PosTrackMapper::dueCaptionFor(
    const std::optional<QDateTime> &due, bool completed, const QDateTime &now, bool scheduled)
{
    if (!due) {
        return { std::nullopt, PosStatusTone::neutral };
    }
    // Handled before the comparison with `now`, so a completed order shows its due time and not
    // "Overdue", however late it was.
    if (completed) {
        const QString &format = sameDay(*due, now) ? hhmm() : dayTime();
        return { QStringLiteral("@ ") + trackFormat(*due, format), PosStatusTone::neutral };
    }
    const milliseconds d(now.msecsTo(*due));
    // Tested in milliseconds: 30 seconds late already reads "Overdue <1m". In truncated minutes it
    // would count as 0 and pass for due. shortSpan() needs a non-negative duration, hence the sign
    // change.
    if (d.count() < 0) {
        return { QStringLiteral("Overdue ") + shortSpan(-d), PosStatusTone::negative };
    }
    // Whole minutes, so 9 min 59 s is still in the negative band and exactly 10 min starts the
    // attention band.
    const qint64 minutes = d.count() / kMsPerMinute;
    if (minutes < 10) {
        return { QStringLiteral("Due ") + span(d), PosStatusTone::negative };
    }
    if (minutes < 20) {
        return { QStringLiteral("Due ") + span(d), PosStatusTone::attention };
    }
    // Reached from 20 minutes up, so a scheduled order that is nearly due has already been given
    // the same urgent caption as any other.
    if (scheduled) {
        const std::optional<QString> day = PosOrderMapper::dayLabel(*due, now);
        return { day ? *day : QStringLiteral("In ") + shortSpan(d), PosStatusTone::info };
    }
    // At least 20 minutes remain here: 20 to 59 is positive, an hour or more is neutral.
    return { QStringLiteral("Due ") + span(d),
        d.count() / kMsPerHour == 0 ? PosStatusTone::positive : PosStatusTone::neutral };
}

PosTrackCaption PosTrackMapper::kitchenFor(
    const std::optional<QDateTime> &kitchenTime, const QDateTime &now, bool sent)
{
    if (!kitchenTime) {
        return sent ? PosTrackCaption { QStringLiteral("Sent"), PosStatusTone::positive }
                    : PosTrackCaption { std::nullopt, PosStatusTone::neutral };
    }
    // A sent order shows its time without measuring it against `now`; the date is added when it
    // was on another day.
    if (sent) {
        const QString &format = sameDay(*kitchenTime, now) ? hhmm() : dayTime();
        return { QStringLiteral("Sent ") + trackFormat(*kitchenTime, format),
            PosStatusTone::positive };
    }
    const milliseconds d(now.msecsTo(*kitchenTime));
    // Division truncates towards zero, so this covers everything less than a minute before or
    // after `now`. It has to come before the negative test, or a time 30 seconds past would read
    // "Late <1 min".
    if (d.count() / kMsPerMinute == 0) {
        return { QStringLiteral("Any second now"), PosStatusTone::positive };
    }
    if (d.count() < 0) {
        return { QStringLiteral("Late ") + span(-d), PosStatusTone::negative };
    }
    if (d.count() / kMsPerHour < 1) {
        return { QStringLiteral("In ") + span(d), PosStatusTone::attention };
    }
    // An hour or more ahead: a day label, where there is one, is shown with the clock time,
    // otherwise the remaining span is.
    if (const std::optional<QString> day = PosOrderMapper::dayLabel(*kitchenTime, now)) {
        return { *day + QStringLiteral(" \u00b7 ") + trackFormat(*kitchenTime, hhmm()),
            PosStatusTone::neutral };
    }
    return { QStringLiteral("In ") + span(d), PosStatusTone::neutral };
}

PosTrackRow PosTrackMapper::row(
    const Order &order, const QString &currencySymbol, bool selected, bool open)
{
    return rowAt(order, currencySymbol, selected, open, Clock::instance().now().toLocalTime());
}

// Finds the quarter hour the time falls in and reuses its cached offset, filling the cache on
// first use. With an offset of 3600 s, 12:07 UTC comes back as 13:07 at +01:00.
QDateTime PosTrackMapper::LocalTimes::operator()(const QDateTime &t)
{
    constexpr qint64 kQuarterMs = 15 * kMsPerMinute;
    // A local time is keyed by its wall clock (reading it needs no lookup), any other by its
    // instant; both give the offset at each end of the quarter they fall in.
    const bool wall = t.timeSpec() == Qt::LocalTime;
    // For a local time the clock digits are read as if they were UTC, simply to get a number:
    // 14:05 local gives the milliseconds of 14:05 UTC. This is a key and not the true instant, so
    // the offset must come off before it is used as one.
    const qint64 ms
        = wall ? QDateTime(t.date(), t.time(), Qt::UTC).toMSecsSinceEpoch() : t.toMSecsSinceEpoch();
    // Rounds down for times before 1970 too, where plain division would round towards zero: -1 ms
    // falls in quarter -1, and so does -900000 ms.
    const qint64 quarter = ms >= 0 ? ms / kQuarterMs : (ms - kQuarterMs + 1) / kQuarterMs;
    QHash<qint64, std::optional<int>> &offsets = wall ? m_wallOffsets : m_offsets;
    auto found = offsets.constFind(quarter);
    if (found == offsets.cend()) {
        // Takes a true instant, whereas offsetAt() below takes wall-clock digits when `wall` is
        // set.
        const auto utcOffsetAt = [](qint64 at) {
            return QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toLocalTime().offsetFromUtc();
        };
        const auto offsetAt = [&](qint64 at) {
            const QDateTime utc = QDateTime::fromMSecsSinceEpoch(at, Qt::UTC);
            return wall ? QDateTime(utc.date(), utc.time(), Qt::LocalTime).offsetFromUtc()
                        : utcOffsetAt(at);
        };
        const qint64 start = quarter * kQuarterMs;
        const qint64 end = start + kQuarterMs - 1;
        const int first = offsetAt(start);
        std::optional<int> offset;
        // If the two ends differ, the offset stays none and that is what gets cached.
        if (first == offsetAt(end)) {
            offset = first;
        }
        // A wall clock read near a change of offset may be skipped or repeated: it is read
        // exactly unless the offset holds for three hours either side of the quarter.
        constexpr qint64 kMarginMs = 3 * kMsPerHour;
        // `start` and `end` are wall digits here, and subtracting the offset makes them instants.
        // For the 14:00 quarter at 3600 s, the start is 13:00 UTC, so the earlier probe is at
        // 10:00 UTC and the later one just before 16:15 UTC.
        if (wall && offset
            && (utcOffsetAt(start - first * 1000LL - kMarginMs) != first
                || utcOffsetAt(end - first * 1000LL + kMarginMs) != first)) {
            offset.reset();
        }
        // None is stored as well, so the probes run once per quarter even where each time then
        // needs its own lookup.
        found = offsets.insert(quarter, offset);
    }
    if (!*found) {
        return t.toLocalTime();
    }
    const int offset = **found;
    // A wall key loses its offset to become the instant: 14:05 at 3600 s is 13:05 UTC, which reads
    // as 14:05 again at that offset.
    return QDateTime::fromMSecsSinceEpoch(
        wall ? ms - qint64(offset) * 1000 : ms, Qt::OffsetFromUTC, offset);
}

PosTrackRow PosTrackMapper::rowAt(const Order &order, const QString &currencySymbol, bool selected,
    bool open, const QDateTime &now)
{
    // This cache lasts for one row; use the overload below to share it across a list.
    LocalTimes local;
    return rowAt(order, currencySymbol, selected, open, now, local);
}

PosTrackRow PosTrackMapper::rowAt(const Order &order, const QString &currencySymbol, bool selected,
    bool open, const QDateTime &localNow, LocalTimes &local)
{
    // Every time of the row in the same form, so comparing them needs no zone lookup.
    const QDateTime now = local(localNow);
    PosTrackRow row;
    row.id = order.id;
    const bool completed = order.completedAt.has_value();
    const std::optional<QDateTime> due = trackLocal(order.dueTime, local);
    // Needs dueAsap to be present and false; when it is unset the order is not scheduled. The lead
    // must exceed 45 minutes: placed at 12:00, an order due at 12:45 is not scheduled, one due at
    // 12:46 is.
    const bool scheduled = order.dueAsap.has_value() && !*order.dueAsap && due
        && local(order.createdAt).msecsTo(*due) > kScheduledLeadMs;
    std::tie(row.dueCaption, row.dueTone) = dueCaptionFor(due, completed, now, scheduled);

    std::optional<QString> customerText;
    if (order.customer) {
        customerText = utils::joinNonEmpty(
            { order.customer->firstName,
                utils::initial(order.customer->lastName.value_or(QString())) },
            QStringLiteral(" "));
    }
    std::optional<QString> tableText;
    if (order.table) {
        tableText = QStringLiteral("Table ")
            + utils::joinNonEmpty(
                { order.table->tableArea ? std::optional<QString>(order.table->tableArea->name)
                                         : std::nullopt,
                    order.table->name },
                QStringLiteral(" "));
    }
    const std::optional<OrderType> type = knownValue(order.orderType);
    std::optional<QString> postcode;
    if (type == OrderType::delivery && order.address) {
        postcode = order.address->postCode;
    }
    row.title = utils::joinNonEmpty({ QStringLiteral("#") + QString::number(order.orderId),
                                        order.remoteDisplayId, tableText, customerText, postcode },
        QStringLiteral(" \u00b7 "));

    // Tags appear in the order they are appended: brand, priority, amended, payment.
    if (const std::optional<QString> brand = order.brandLabel()) {
        row.tags.append({ *brand, PosStatusTone::neutral });
    }
    if (order.boostedAt) {
        row.tags.append({ QStringLiteral("Priority"), PosStatusTone::attention });
    }
    if (order.amendmentCount > 0) {
        row.tags.append({ QStringLiteral("Amended"), PosStatusTone::attention });
    }
    const std::optional<PaymentStatus> payment = knownValue(order.paymentStatus);
    if (payment == PaymentStatus::refunded) {
        row.tags.append({ QStringLiteral("Refunded"), PosStatusTone::neutral });
    } else if (payment == PaymentStatus::partiallyRefunded) {
        // Every remaining status except paid ends up as "Not paid", including one that has no
        // known value.
        row.tags.append({ QStringLiteral("Partial refund"), PosStatusTone::neutral });
    } else if (payment != PaymentStatus::paid) {
        row.tags.append({ QStringLiteral("Not paid"), PosStatusTone::negative });
    }

    const std::optional<OrderStatus> own = knownValue(order.orderStatus);
    // The label and its tone prefer currentStatus, while the kitchen and trailing decisions below
    // use the order's own status.
    const std::optional<OrderStatus> rowStatus
        = order.currentStatus ? std::optional<OrderStatus>(order.currentStatus->status) : own;
    std::optional<QString> label
        = order.currentStatus ? order.currentStatus->statusName : std::nullopt;
    // Fallbacks in turn: the status name that came with currentStatus, the enum name made
    // readable, then a dash when no status is known.
    if (!label && rowStatus) {
        label = humanise(EnumCodec<OrderStatus>::name(*rowStatus));
    }
    row.statusLabel = label.value_or(QStringLiteral("\u2014"));
    row.statusTone = PosOrderMapper::statusTone(rowStatus);

    // A pending order waits to be sent to the kitchen (its next step is the kitchen).
    const bool sent = !trackStatusIn(own,
        { OrderStatus::toPrepare, OrderStatus::unconfirmed, OrderStatus::unconfirmedUnpaid,
            OrderStatus::cart, OrderStatus::pending });
    // kitchenSentAt wins when present, and kitchenSendTime stands in otherwise, whatever `sent`
    // says.
    const std::optional<QDateTime> kitchenTime
        = trackLocal(order.kitchenSentAt ? order.kitchenSentAt : order.kitchenSendTime, local);
    std::tie(row.kitchenCaption, row.kitchenTone) = kitchenFor(kitchenTime, now, sent);

    if (order.deliveryGroup) {
        row.groupColor = order.deliveryGroup->color;
    }
    // A delivery shows its driver, a missing driver or nothing. It never reaches the "Take"
    // branch, even when unpaid.
    if (type == OrderType::delivery) {
        if (order.deliveryGroup && order.deliveryGroup->driver) {
            row.trailing = PosTrackTrailingKind::driver;
            row.trailingLabel = initials(*order.deliveryGroup->driver);
        } else if (trackStatusIn(own,
                       { OrderStatus::toPrepare, OrderStatus::inKitchen,
                           OrderStatus::readyToDispatch, OrderStatus::assigned })) {
            row.trailing = PosTrackTrailingKind::noDriver;
        }
    } else if (!completed && payment == PaymentStatus::unpaid
        && !trackStatusIn(own, { OrderStatus::failed, OrderStatus::voided })) {
        // Without a paymentDue the whole total is to be taken. The amount is tested after
        // conversion by money::fromDecimal(), so one that converts to zero shows no control.
        const double amount = order.paymentDue.value_or(order.total);
        if (money::fromDecimal(amount) > 0) {
            row.trailing = PosTrackTrailingKind::take;
            row.trailingLabel
                = QStringLiteral("Take ") + PosOrderMapper::money(currencySymbol, amount);
        }
    }

    row.dueText = due ? trackFormat(*due, hhmm()) : QStringLiteral("\u2014");
    // A completed order drops the flag; its caption was unaffected, since dueCaptionFor() returns
    // for completed orders before it looks at `scheduled`.
    row.scheduled = scheduled && !completed;
    const QString sourceName = order.orderSource && !order.orderSource->name.isEmpty()
        ? order.orderSource->name
        : QStringLiteral("POS");
    row.sourceLine = sourceName + QStringLiteral(" \u00b7 ") + PosOrderMapper::orderTypeLabel(type);
    if (order.orderSource) {
        row.sourceColor = order.orderSource->color;
    }
    row.selected = selected;
    row.open = open;
    return row;
}

// Keeps the order of the filters. The key is the id's enum name, which tabId() reads back; if
// `active` is not among the filters, no tab is marked.
QList<PosTrackTab> PosTrackMapper::tabs(
    const QList<OrderStatusFilter> &filters, OrderStatusFilterId active)
{
    QList<PosTrackTab> out;
    out.reserve(filters.size());
    for (const OrderStatusFilter &f : filters) {
        out.append({ EnumCodec<OrderStatusFilterId>::name(f.id), f.name, f.count, f.id == active });
    }
    return out;
}

std::optional<OrderStatusFilterId> PosTrackMapper::tabId(const QString &key)
{
    return EnumCodec<OrderStatusFilterId>::fromName(key);
}

// A profile wins even if its names are empty, in which case the result is shorter or empty.
// Without one, a name such as "delivery van two" gives "DV".
QString PosTrackMapper::initials(const User &driver)
{
    QStringList words;
    if (driver.profile) {
        words = { driver.profile->firstName, driver.profile->lastName };
    } else {
        words = driver.name.value_or(QString()).trimmed().split(
            QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    }
    QString out;
    for (const QString &word : words) {
        if (!word.isEmpty() && out.size() < 2) {
            out += word.at(0).toUpper();
        }
    }
    return out;
}

std::optional<QString> PosTrackMapper::driversLockedReason(const QList<Order> &orders)
{
    // The empty check is needed because std::all_of is true for an empty range, which would unlock
    // drivers with nothing selected.
    const bool allReady
        = !orders.isEmpty() && std::all_of(orders.begin(), orders.end(), [](const Order &o) {
              return trackStatusIn(knownValue(o.orderStatus),
                  { OrderStatus::readyToDispatch, OrderStatus::assigned });
          });
    if (allReady) {
        return std::nullopt;
    }
    // No orders and one order both get the singular text.
    return orders.size() < 2
        ? QStringLiteral("Drivers can be assigned once the order is ready to dispatch. You can "
                         "group it now.")
        : QStringLiteral("Drivers can be assigned once every order is ready to dispatch. You can "
                         "group them now.");
}
