// The drivers' cards and the texts of the drivers' dialogs (assign, complete all, collect).
#include "pages/order_hub/drivers/driver_models.h"
#include "pages/order_hub/model/pos_filter_popover_model.h"
#include "pages/order_hub/model/pos_track_mapper.h"

#include "server/dto/customer.h"
#include "server/dto/delivery_group.h"
#include "server/dto/driver_shift.h"
#include "server/dto/order.h"
#include "server/dto/user.h"
#include "utils/clock.h"
#include "utils/utils.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kDriverDot = QStringLiteral(" \u00b7 ");

// Null when the list is absent or empty. The pointer leads into the driver's own list, so it holds
// only while that driver lives and its shifts are unchanged.
const DriverShift *firstShiftOf(const User &driver)
{
    if (!driver.openShifts || driver.openShifts->isEmpty()) {
        return nullptr;
    }
    return &driver.openShifts->first();
}

// A null shift gives notStarted, and ended is given only when endTime is set. Callers rely on both
// when they dereference the shift or its end time without a further check.
PosDriverShiftState shiftStateOf(const DriverShift *shift)
{
    if (!shift) {
        return PosDriverShiftState::notStarted;
    }
    return shift->endTime ? PosDriverShiftState::ended : PosDriverShiftState::onShift;
}

// Only exactly 1 takes the singular, so 0 reads "0 orders". The words carry their own leading
// space.
QString pluralOf(qint64 n, const QString &one, const QString &many)
{
    return QString::number(n) + (n == 1 ? one : many);
}

// Refunded and partly refunded orders count as paid, so completeAllSplit does not hold them back.
// When knownValue gives none, no comparison matches and the order counts as unpaid.
bool driverOrderPaid(const Order &order)
{
    const std::optional<PaymentStatus> s = knownValue(order.paymentStatus);
    return s == PaymentStatus::paid || s == PaymentStatus::refunded
        || s == PaymentStatus::partiallyRefunded;
}

} // namespace

// --- Drivers view
// ---------------------------------------------------------------------------------

PosDriverCard PosTrackMapper::driver(const User &driver, const QString &currencySymbol)
{
    // The clock is read once here; driverAt takes the time as an argument, so its elapsed text can
    // be worked out for any chosen moment.
    return driverAt(driver, currencySymbol, Clock::instance().now());
}

PosDriverCard PosTrackMapper::driverAt(
    const User &driver, const QString &currencySymbol, const QDateTime &now)
{
    const DriverShift *shift = firstShiftOf(driver);
    const qint64 pending = driver.deliveries ? driver.deliveries->pending : 0;
    const qint64 ready = driver.deliveries ? driver.deliveries->ready : 0;
    const qint64 completed = driver.deliveries ? driver.deliveries->completed : 0;
    const qint64 today = pending + ready + completed;
    // An amount that yields no value becomes 0, which also leaves hasCashDue false.
    const MinorUnits cashDue = money::parse(driver.totalUnpaidDeliveriesAmount).value_or(0);

    PosDriverCard card;
    card.id = driver.id;
    // Only an absent name falls through to the e-mail and then to the id; a name that is present
    // but empty is kept as it is.
    card.name = driver.name ? *driver.name
        : driver.email      ? *driver.email
                            : QStringLiteral("Driver ") + driver.id;
    card.state = shiftStateOf(shift);
    const QString todayText = today == 0
        ? QStringLiteral("No deliveries today")
        : pluralOf(today, QStringLiteral(" delivery"), QStringLiteral(" deliveries"))
            + QStringLiteral(" today");
    const QString dueText = money::format(currencySymbol, cashDue);
    // The state was derived from this same shift, so the onShift branch has a non-null shift to
    // read from.
    switch (card.state) {
    case PosDriverShiftState::ended:
        card.statusLine = todayText + kDriverDot + dueText + QStringLiteral(" outstanding");
        break;
    case PosDriverShiftState::onShift: {
        const QDateTime start = shift->startTime.toLocalTime();
        card.statusLine = QStringLiteral("Started ") + PosTrackDialogMapper::hhmm(start)
            + kDriverDot + elapsed(std::chrono::milliseconds(start.msecsTo(now))) + kDriverDot
            + QStringLiteral("float ")
            + money::format(currencySymbol, money::fromDecimal(shift->floatAmount));
        break;
    }
    case PosDriverShiftState::notStarted:
        card.statusLine
            = todayText + QStringLiteral(" \u00b7 can't be assigned until the shift starts");
        break;
    }
    card.todayCount = QString::number(today);
    card.cashDue = dueText;
    card.hasCashDue = cashDue > 0;
    // Completed deliveries are in today's count but not in this one: 2 pending, 1 ready and 4
    // completed give 7 today and 3 out now.
    card.outNow = QString::number(pending + ready);
    // This looks at the shift and not at the state, so an ended shift still lists its unpaid
    // orders.
    if (shift && shift->unpaidOrders) {
        for (const Order &order : *shift->unpaidOrders) {
            QList<std::optional<QString>> parts;
            parts.append(order.address ? order.address->postCode : std::nullopt);
            if (order.dueTime) {
                parts.append(QStringLiteral("due ") + PosTrackDialogMapper::hhmm(*order.dueTime));
            }
            card.outWith.append({ QStringLiteral("#") + QString::number(order.orderId),
                utils::joinNonEmpty(parts, kDriverDot) });
        }
    }
    if (shift && shift->endTime) {
        card.endedAt = PosTrackDialogMapper::hhmm(*shift->endTime);
    }
    const QString initials = PosTrackMapper::initials(driver);
    // Left unset instead of empty, so the card can tell that there are no initials.
    if (!initials.isEmpty()) {
        card.initials = initials;
    }
    return card;
}

// Casts cut towards zero, so 59 seconds is still "<1m" and 59 minutes 59 seconds is "59m". Hours
// are not split into days: 25 hours reads "25h 00m".
QString PosTrackMapper::elapsed(std::chrono::milliseconds d)
{
    using namespace std::chrono;
    // A start time ahead of the given clock makes the span negative; it reads as just started.
    if (d.count() < 0) {
        return QStringLiteral("<1m");
    }
    const qint64 m = duration_cast<minutes>(d).count();
    if (m < 1) {
        return QStringLiteral("<1m");
    }
    const qint64 h = duration_cast<hours>(d).count();
    if (h < 1) {
        return QString::number(m) + QStringLiteral("m");
    }
    // Minutes are what is left after whole hours, padded to two digits: 7,500,000 ms is 125
    // minutes, so h is 2, m % 60 is 5 and the text is "2h 05m".
    return QStringLiteral("%1h %2m").arg(h).arg(m % 60, 2, 10, QLatin1Char('0'));
}

// --- Assign-driver dialog
// -------------------------------------------------------------------------

QString PosTrackDialogMapper::hhmm(const QDateTime &time)
{
    // Built on the first call and kept, so a default locale set later does not change these times.
    static const QLocale locale;
    // The conversion to local time happens here, so callers may pass UTC or local times; a time
    // that is already local is unchanged.
    return locale.toString(time.toLocalTime(), PosTrackMapper::hhmm());
}

PosAssignDriverRow PosTrackDialogMapper::driverRow(const User &driver, bool selected)
{
    const DriverShift *shift = firstShiftOf(driver);
    PosAssignDriverRow row;
    row.id = driver.id;
    // Unlike the card, a driver without a name gets an empty text here, with no fallback to the
    // e-mail or id.
    row.name = driver.name.value_or(QString());
    row.initials = PosTrackMapper::initials(driver);
    row.state = shiftStateOf(shift);
    switch (row.state) {
    case PosDriverShiftState::notStarted:
        row.caption = QStringLiteral("Shift not started \u00b7 start it from Drivers first");
        break;
    case PosDriverShiftState::onShift:
        row.caption = QStringLiteral("On shift \u00b7 started ") + hhmm(shift->startTime);
        break;
    case PosDriverShiftState::ended:
        // shiftStateOf gives ended only when endTime is set, so the value is there to dereference.
        // Changing that rule would break this line.
        row.caption = QStringLiteral("Shift ended ") + hhmm(*shift->endTime);
        break;
    }
    row.outCount = driver.deliveries ? driver.deliveries->pending + driver.deliveries->ready : 0;
    row.selected = selected;
    return row;
}

PosDeliveryGroupChip PosTrackDialogMapper::groupChip(
    const DeliveryGroup &group, int position, bool selected)
{
    // The id list wins whenever it is present, even if it is empty; the orders themselves are
    // counted only when there is no id list.
    const qsizetype count = group.orderIds ? group.orderIds->size()
        : group.orders                     ? group.orders->size()
                                           : 0;
    PosDeliveryGroupChip chip;
    // position counts from 0 while the label counts from 1. The first group with three orders
    // reads "Group 1 · 3 orders", and if it has no id of its own its chip id is "0".
    chip.id = group.id.value_or(QString::number(position));
    chip.label = QStringLiteral("Group %1 \u00b7 ").arg(position + 1)
        + pluralOf(count, QStringLiteral(" order"), QStringLiteral(" orders"));
    chip.color = group.color;
    chip.selected = selected;
    return chip;
}

// A missing customer and one whose name parts come out empty both give none, so callers have one
// case to handle.
std::optional<QString> PosTrackDialogMapper::customerShortName(const Customer *customer)
{
    if (!customer) {
        return std::nullopt;
    }
    const QString text = utils::joinNonEmpty(
        { customer->firstName, utils::initial(customer->lastName.value_or(QString())) },
        QStringLiteral(" "));
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// One order is described by number, customer, post code and due time. Several are only counted and
// numbered, without a cut: orders 12 and 15 give "2 orders · #12, #15".
QString PosTrackDialogMapper::assignSubtitle(const QList<Order> &orders)
{
    if (orders.isEmpty()) {
        return {};
    }
    if (orders.size() == 1) {
        const Order &o = orders.first();
        QList<std::optional<QString>> parts { QStringLiteral("#") + QString::number(o.orderId),
            customerShortName(o.customer.get()), o.address ? o.address->postCode : std::nullopt };
        if (o.dueTime) {
            parts.append(QStringLiteral("due ") + hhmm(*o.dueTime));
        }
        return utils::joinNonEmpty(parts, kDriverDot);
    }
    QStringList numbers;
    for (const Order &o : orders) {
        numbers.append(QStringLiteral("#") + QString::number(o.orderId));
    }
    return QString::number(orders.size()) + QStringLiteral(" orders \u00b7 ")
        + numbers.join(QStringLiteral(", "));
}

// --- Complete all
// ---------------------------------------------------------------------------------

CompleteAllSplit PosTrackDialogMapper::completeAllSplit(const QList<Order> &orders)
{
    CompleteAllSplit split;
    for (const Order &o : orders) {
        // The first matching reason wins, so each order lands in exactly one place and the three
        // counts plus the completable list add up to the input. An unpaid order that is also ready
        // to dispatch counts as unpaid only.
        if (!driverOrderPaid(o)) {
            ++split.unpaid;
        } else if (o.currentStatus && o.currentStatus->status == OrderStatus::readyToDispatch) {
            ++split.waitingForDriver;
        } else if (!o.nextStatus) {
            ++split.noNextStep;
        } else {
            // Orders that get here have a next status, which completeAllBody reads for its
            // wording.
            split.completable.append(o);
        }
    }
    return split;
}

QString PosTrackDialogMapper::andList(const QStringList &items, std::optional<int> more)
{
    if (items.isEmpty()) {
        return {};
    }
    if (items.size() == 1) {
        return items.first();
    }
    // `more` is how many items to show before cutting, and the cut is made only when it hides at
    // least two. With 5, six items are all listed, since 5 + 1 < 6 is false; seven become the
    // first five "and 2 more".
    if (more && *more + 1 < items.size()) {
        return QStringList(items.mid(0, *more)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
            + QString::number(items.size() - *more) + QStringLiteral(" more");
    }
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", "))
        + QStringLiteral(" and ") + items.last();
}

QString PosTrackDialogMapper::completeAllBody(const QList<Order> &orders, int noNextStep,
    const std::optional<QString> &tabLabel, int unpaid, int waiting)
{
    QStringList numbers;
    QList<std::optional<QString>> targets;
    for (const Order &o : orders) {
        numbers.append(QStringLiteral("#") + QString::number(o.orderId));
        std::optional<QString> target;
        if (o.nextStatus && o.nextStatus->statusName) {
            // Trimmed and lower-cased before comparing, so names that differ only in case or outer
            // spaces count as one target.
            target = o.nextStatus->statusName->trimmed().toLower();
        }
        // An order without a status name adds an empty entry of its own, so mixing named and
        // unnamed steps makes two targets.
        if (!targets.contains(target)) {
            targets.append(target);
        }
    }
    // The status name is used only when all orders share one that is not empty. If some go to
    // "delivered" and others to "collected", the sentence says "complete" instead.
    const QString target = targets.size() == 1 && targets.first() && !targets.first()->isEmpty()
        ? *targets.first()
        : QStringLiteral("complete");
    QString text
        = andList(numbers, 5) + QStringLiteral(" will be marked ") + target + QStringLiteral(".");
    QStringList parts;
    if (unpaid > 0) {
        parts.append(
            pluralOf(unpaid, QStringLiteral(" unpaid order"), QStringLiteral(" unpaid orders")));
    }
    if (waiting > 0) {
        parts.append(QString::number(waiting) + QStringLiteral(" waiting for a driver"));
    }
    if (noNextStep > 0) {
        parts.append(QString::number(noNextStep) + QStringLiteral(" with no next step"));
    }
    if (parts.isEmpty()) {
        return text;
    }
    // The verb follows the total and not the number of parts: 1 unpaid order alone "stays", while
    // 1 unpaid order and 1 waiting for a driver "stay".
    text += QStringLiteral(" ") + andList(parts) + QStringLiteral(" ")
        + (unpaid + waiting + noNextStep == 1 ? QStringLiteral("stays") : QStringLiteral("stay"));
    if (tabLabel) {
        text += QStringLiteral(" in ") + *tabLabel;
    }
    return text + QStringLiteral(".");
}

// --- Cash collection
// ------------------------------------------------------------------------------

CollectSums CollectSums::of(
    const QList<Order> &unpaid, const QSet<qint64> &selected, MinorUnits handedIn)
{
    CollectSums sums;
    for (const Order &o : unpaid) {
        // Converted per order before adding, by the same call collectRow uses, so the sums agree
        // with the totals shown in the rows.
        const MinorUnits total = money::fromDecimal(o.total);
        sums.grandTotal += total;
        bool ok = false;
        // The selection holds numeric ids while the order's id is text. An id that does not parse
        // still adds to the grand total but can never count as ticked.
        const qint64 id = o.id.toLongLong(&ok);
        if (ok && selected.contains(id)) {
            sums.due += total;
            ++sums.count;
        }
    }
    // Change and shortfall are never both above zero. With 2500 due, 2000 handed in is short by
    // 500 and 3000 leaves 500 change. With nothing ticked, due is 0, so the sums are not short
    // whatever is handed in.
    sums.isShort = sums.due > 0 && handedIn < sums.due;
    sums.change = handedIn > sums.due ? handedIn - sums.due : 0;
    sums.shortfall = sums.isShort ? sums.due - handedIn : 0;
    return sums;
}

bool PosTrackDialogMapper::isOutForDelivery(const Order &order)
{
    // The current status decides when present; orderStatus is read only in its absence, and if
    // that gives none the order is not out.
    const std::optional<OrderStatus> status = order.currentStatus
        ? std::optional(order.currentStatus->status)
        : knownValue(order.orderStatus);
    return status == OrderStatus::assigned || status == OrderStatus::onTheWay
        || status == OrderStatus::arrived;
}

std::optional<QString> PosTrackDialogMapper::customerFullName(const Customer *customer)
{
    if (!customer) {
        return std::nullopt;
    }
    const QString text
        = utils::joinNonEmpty({ customer->firstName, customer->lastName }, QStringLiteral(" "));
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Takes the first letter of the first two words, so "anna maria smith" gives "AM". Empty parts are
// skipped, so each word has a first character, and a blank name gives an empty text.
QString PosTrackDialogMapper::initialsOf(const QString &name)
{
    const QStringList words
        = name.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QString out;
    for (const QString &word : words) {
        if (out.size() < 2) {
            out += word.at(0).toUpper();
        }
    }
    return out;
}

PosCollectOrderRow PosTrackDialogMapper::collectRow(
    const Order &order, const QString &currencySymbol, bool selected)
{
    PosCollectOrderRow row;
    row.orderId = order.id;
    row.time = order.dueTime ? hhmm(*order.dueTime) : QStringLiteral("\u2014");
    row.customer = customerFullName(order.customer.get()).value_or(QStringLiteral("Customer"));
    // The order's own post code comes first, then that of the customer's first listed address.
    // Later addresses are not tried, and the area stays unset if neither has one.
    if (order.address && order.address->postCode) {
        row.area = order.address->postCode;
    } else if (order.customer && order.customer->addresses && !order.customer->addresses->isEmpty()
        && order.customer->addresses->first().postCode) {
        row.area = order.customer->addresses->first().postCode;
    }
    row.number = QStringLiteral("#") + QString::number(order.orderId);
    row.total = money::format(currencySymbol, money::fromDecimal(order.total));
    row.selected = selected;
    // Set apart from `selected`, which is passed through as given; collectHint later names the
    // rows that are not collectable.
    row.collectable = !isOutForDelivery(order);
    return row;
}

QString PosTrackDialogMapper::collectSummary(
    const QString &currencySymbol, int count, MinorUnits total, MinorUnits floatAmount)
{
    return pluralOf(count, QStringLiteral(" unpaid delivery"), QStringLiteral(" unpaid deliveries"))
        + kDriverDot + money::format(currencySymbol, total) + QStringLiteral(" due \u00b7 float ")
        + money::format(currencySymbol, floatAmount);
}

// Lists the blocked orders without a cut, and the verb follows their number: #12 and #15 give "#12
// and #15 are still out for delivery", #12 alone takes "is".
QString PosTrackDialogMapper::collectHint(const QList<PosCollectOrderRow> &rows)
{
    QStringList out;
    for (const PosCollectOrderRow &r : rows) {
        if (!r.collectable) {
            out.append(r.number);
        }
    }
    const QString base = QStringLiteral("Tap an order to include it");
    if (out.isEmpty()) {
        return base;
    }
    return base + kDriverDot + andList(out)
        + (out.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are"))
        + QStringLiteral(" still out for delivery");
}
