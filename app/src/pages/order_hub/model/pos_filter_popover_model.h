#pragma once

#include "pages/order_hub/drivers/driver_models.h"
#include "server/dto/order.h"
#include "server/dto/order_filter_criteria.h"
#include "server/dto/order_source.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Customer;
class DeliveryGroup;
class User;

// One chip of the filter popover.
struct PosFilterChipModel
{
    QString key;
    QString label;
    bool selected = false;
    std::optional<quint32> color;
    bool operator==(const PosFilterChipModel &) const = default;
};

// What the filter popover draws.
struct PosFilterPopoverModel
{
    QList<PosFilterChipModel> typeChips;
    QList<PosFilterChipModel> sourceChips;
    QList<PosFilterChipModel> paymentChips;
    bool sourcesLoading = false;
    std::optional<int> matchCount; // none: the tab has no cached list
    bool hasActiveFilters = false;

    // "Show orders", or "Show 1 order" / "Show 3 orders" with a count.
    QString applyLabel() const;
};

// The local preview of a filter over the tab's cached orders.
// The drivers' dialogs' texts (assign, complete all, cash collection) live here too.
class PosTrackDialogMapper
{
public:
    static bool matches(const Order &order, const OrderFilterCriteria &criteria);
    static int countMatching(const QList<Order> &orders, const OrderFilterCriteria &criteria);

    // Assign-driver dialog.
    static PosAssignDriverRow driverRow(const User &driver, bool selected);
    static PosDeliveryGroupChip groupChip(const DeliveryGroup &group, int position, bool selected);
    static QString assignSubtitle(const QList<Order> &orders);
    static std::optional<QString> customerShortName(const Customer *customer);
    // "HH:mm" in local time.
    static QString hhmm(const QDateTime &time);

    // Complete all.
    static CompleteAllSplit completeAllSplit(const QList<Order> &orders);
    static QString completeAllBody(const QList<Order> &orders, int noNextStep,
        const std::optional<QString> &tabLabel, int unpaid, int waiting);
    // "a", "a and b", "a, b and c"; with `more`, "a, b and 3 more" once more than more + 1.
    static QString andList(const QStringList &items, std::optional<int> more = std::nullopt);

    // Cash collection.
    static PosCollectOrderRow collectRow(
        const Order &order, const QString &currencySymbol, bool selected);
    static QString collectSummary(
        const QString &currencySymbol, int count, MinorUnits total, MinorUnits floatAmount);
    static QString collectHint(const QList<PosCollectOrderRow> &rows);
    static QString initialsOf(const QString &name);
    static bool isOutForDelivery(const Order &order);
    static std::optional<QString> customerFullName(const Customer *customer);
};

// The working criteria of the open popover and the chips built from them.
namespace order_filter_panel {

// The pseudo source that stands for every delivery platform.
inline const QString kDeliveryPlatformsKey = QStringLiteral("__delivery_platforms__");
// The platform filter's only server value.
inline const QString kPlatformCode = QStringLiteral("hubrise");

bool isDeliveryPlatform(const OrderSource &source);
OrderFilterCriteria toggleOrderType(const OrderFilterCriteria &c, OrderType type);
OrderFilterCriteria toggleOrderSource(const OrderFilterCriteria &c, const QString &code);
OrderFilterCriteria toggleDeliveryPlatforms(const OrderFilterCriteria &c);
OrderFilterCriteria togglePaymentStatus(const OrderFilterCriteria &c, PaymentStatus status);
// A chip's key turned into its toggle; an unknown key changes nothing.
OrderFilterCriteria toggleTypeKey(const OrderFilterCriteria &c, const QString &key);
OrderFilterCriteria toggleSourceKey(const OrderFilterCriteria &c, const QString &key);
OrderFilterCriteria togglePaymentKey(const OrderFilterCriteria &c, const QString &key);

// `sources` none while the request runs or after it failed; `tabOrders` none without a cached
// list for the tab.
PosFilterPopoverModel model(const OrderFilterCriteria &criteria,
    const std::optional<QList<OrderSource>> &sources, bool sourcesLoading,
    const std::optional<QList<Order>> &tabOrders);

} // namespace order_filter_panel
