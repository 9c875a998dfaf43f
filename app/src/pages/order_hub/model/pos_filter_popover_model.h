#pragma once

#include "server/dto/order.h"
#include "server/dto/order_filter_criteria.h"
#include "server/dto/order_source.h"

#include <QList>
#include <QString>

#include <optional>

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
class PosTrackDialogMapper
{
public:
    static bool matches(const Order &order, const OrderFilterCriteria &criteria);
    static int countMatching(const QList<Order> &orders, const OrderFilterCriteria &criteria);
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
