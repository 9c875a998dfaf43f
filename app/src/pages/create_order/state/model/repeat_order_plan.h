#pragma once

#include "config/config_errors.h"
#include "server/dto/cart_item.h"
#include "server/dto/order.h"
#include "server/dto/requests/cart_requests.h"
#include "server/dto/side.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

// Why a line of an old order is not repeated.
enum class RepeatSkipReason { deal, splitProducts, noOrderProducts, multiAttribute, zeroQuantity };

// "RepeatSkipReason.deal", …
QString repeatSkipReasonName(RepeatSkipReason reason);

struct RepeatOrderSkip
{
    QString name;
    RepeatSkipReason reason = RepeatSkipReason::deal;

    bool operator==(const RepeatOrderSkip &) const = default;
};

// One option value of an old line: never an empty name, never a quantity of 0; a negative
// quantity is a default that was taken off.
struct RepeatOptionValue
{
    QString name;
    qint64 quantity = 1;

    bool operator==(const RepeatOptionValue &) const = default;
};

// A line of an old order that is added again.
struct RepeatOrderLine
{
    QString name;
    QString productId; // the product number, or the product-attribute id when isAttribute
    bool isAttribute = false;
    qint64 quantity = 1;
    QList<RepeatOptionValue> options;
    std::optional<QString> note; // an empty note counts as none

    // The key its option groups are kept under: "pa_<id>" or "p_<id>".
    QString productKey() const;

    bool operator==(const RepeatOrderLine &) const = default;
};

struct RepeatOrderPlan
{
    QList<RepeatOrderLine> lines;
    QList<RepeatOrderSkip> skipped;

    bool isEmpty() const { return lines.isEmpty(); }
};

struct ResolvedRepeatOptions
{
    QList<AddProductOptionRequest> options;
    QStringList missing; // option value names that no group offers any more
};

// What a repeat run did. The engine never throws: a failure that stopped the run is `error`.
struct RepeatOrderResult
{
    std::optional<Order> cart; // the last cart answer; none when nothing was added
    QList<RepeatOrderSkip> skipped;
    // Per repeated line (by name, in the order met), the option values no group offers any more.
    QList<std::pair<QString, QStringList>> missingOptions;
    QStringList notesNotCarried;
    int linesAdded = 0;
    int linesPlanned = 0;
    std::exception_ptr error;
    QString stackTrace;
    std::optional<QString> failedLine;
    // The new cart could not be given its customer, type, timing or table; the lines went on.
    std::exception_ptr attachError;

    bool isClean() const;
    void addMissing(const QString &line, const QStringList &names);
};

// The answer of a repeat's cart call was another order than the cart the run is building.
class RepeatOrderIdentityError : public StateError
{
public:
    RepeatOrderIdentityError();
};

namespace repeat_order {

// The failure of a run whose screen no longer wants it.
inline constexpr const char *kAbandoned = "Repeat order was abandoned";

} // namespace repeat_order

// Sorts the old order's lines into lines to add again and lines skipped, both in line order.
RepeatOrderPlan planRepeatOrder(const std::optional<QList<CartItem>> &items);
// The line to add for a cart line with exactly one order product and at most one attribute.
RepeatOrderLine resolveRepeatLine(const CartItem &item);
// Maps old option values onto today's option groups by name; a group takes a given name once, so
// a name chosen in two groups lands in the first two groups that offer it. Throws
// OptionValueIdError when a matched value's id cannot be sent.
ResolvedRepeatOptions resolveRepeatOptions(
    const QList<RepeatOptionValue> &values, const QList<Side> &sides);
// The report's paragraphs; empty for a clean result.
QStringList describeRepeatOutcome(const RepeatOrderResult &result);
// "Repeated 1 item", "Repeated 3 items".
QString repeatedItemsText(int lines);
