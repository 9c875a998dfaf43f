#pragma once

#include "server/dto/order.h"
#include "server/dto/user.h"
#include "server/json/value_parsers.h"
#include "utils/money.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

// Where a driver's current (first listed) shift stands.
enum class PosDriverShiftState { notStarted, onShift, ended };

// One driver as the drivers view's card shows it.
struct PosDriverCard
{
    QString id;
    QString name;
    PosDriverShiftState state = PosDriverShiftState::notStarted;
    QString statusLine;
    QString todayCount;
    QString cashDue;
    bool hasCashDue = false;
    QString outNow;
    // (number, detail) per unpaid order of the current shift.
    QList<std::pair<QString, QString>> outWith;
    std::optional<QString> endedAt;
    std::optional<QString> initials;
};

// One driver of the assign dialog.
struct PosAssignDriverRow
{
    QString id;
    QString name;
    QString initials;
    PosDriverShiftState state = PosDriverShiftState::notStarted;
    QString caption;
    qint64 outCount = 0;
    bool selected = false;
};

// One delivery group still in the restaurant, as a chip of the assign dialog.
struct PosDeliveryGroupChip
{
    QString id;
    QString label;
    std::optional<ArgbColor> color;
    bool selected = false;
};

// A tab's orders sorted for "Complete all": those that move and how many stay, by reason.
struct CompleteAllSplit
{
    QList<Order> completable;
    int noNextStep = 0;
    int unpaid = 0;
    int waitingForDriver = 0;
};

// One unpaid order of a driver's shift in the collect dialog.
struct PosCollectOrderRow
{
    QString orderId;
    QString time;
    QString customer;
    std::optional<QString> area;
    QString number;
    QString total;
    bool selected = false;
    bool collectable = true;
};

struct PosCollectMethod
{
    QString id;
    QString name;
    bool operator==(const PosCollectMethod &) const = default;
};

// The collect dialog's sums, all in minor units: each order's total is rounded once.
struct CollectSums
{
    MinorUnits due = 0; // the ticked orders
    MinorUnits grandTotal = 0; // every unpaid order
    int count = 0; // ticked orders
    bool isShort = false;
    MinorUnits change = 0; // what the driver keeps
    MinorUnits shortfall = 0;

    static CollectSums of(
        const QList<Order> &unpaid, const QSet<qint64> &selected, MinorUnits handedIn);
};

// What the operator chose in the assign dialog.
struct AssignDriverChoice
{
    enum class Kind { cancel, assign, groupOnly, removeFromGroup };
    Kind kind = Kind::cancel;
    std::optional<User> driver; // assign
    std::optional<QString> groupId; // assign and groupOnly: an existing group, none for new
};

// How the hub opens the dialog.
struct AssignDriverRequest
{
    QList<Order> orders;
    std::optional<QString> initialGroupId;
    std::optional<QString> lockedReason;
    bool offerGroupOnly = false;
    bool offerRemoveFromGroup = false;
};

// What the collect dialog hands back: the cash recorded (the ticked orders' due amount), the
// ticked orders and the chosen method's payment type.
struct CollectShiftDialogResult
{
    MinorUnits amountCents = 0;
    QList<qint64> orderIds; // in the shift's order

    QString paymentType;
};

// A grouping choice for the selected orders: a new group, an existing one, or out of one.
struct DeliveryGroupDialogResult
{
    bool createNew = false;
    std::optional<qint64> groupId;
    bool remove = false;
};
