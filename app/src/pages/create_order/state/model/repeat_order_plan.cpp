/*
 * Decides which lines of an old order can be added again, matches their options to today's menu
 * and words the outcome. planRepeatOrder() puts each line either in the skipped list with a reason
 * or through resolveRepeatLine(), whose named option values resolveRepeatOptions() later turns
 * into request options. What goes wrong during a run gathers in RepeatOrderResult, and
 * describeRepeatOutcome() turns that into paragraphs for staff. Apart from addMissing(), which
 * changes its own result, the functions work only on their arguments and keep no state.
 */
#include "pages/create_order/state/model/repeat_order_plan.h"

#include "shared/components/menu/models/selected_side.h"

#include <QHash>
#include <QSet>

namespace repeat_order_plan_detail {

// Wording for staff, placed in brackets after the line's name. The empty string after the switch
// is reached only by a value outside the enum.
QString reasonText(RepeatSkipReason reason)
{
    switch (reason) {
    case RepeatSkipReason::deal:
        return QStringLiteral("part of a deal");
    case RepeatSkipReason::splitProducts:
        return QStringLiteral("half & half");
    case RepeatSkipReason::noOrderProducts:
        return QStringLiteral("no products on the line");
    case RepeatSkipReason::multiAttribute:
        return QStringLiteral("multiple sizes on one line");
    case RepeatSkipReason::zeroQuantity:
        return QStringLiteral("zero quantity");
    }
    return QString();
}

// The first match wins, so a deal line with two products and zero quantity is reported as a deal.
// The empty check must stay first, because the attribute check calls first() on the product list.
std::optional<RepeatSkipReason> skipReason(const CartItem &item)
{
    if (item.orderProducts.isEmpty()) {
        return RepeatSkipReason::noOrderProducts;
    }
    if (item.deal) {
        return RepeatSkipReason::deal;
    }
    if (item.orderProducts.size() > 1) {
        return RepeatSkipReason::splitProducts;
    }
    if (item.orderProducts.first().orderAttributes.size() > 1) {
        return RepeatSkipReason::multiAttribute;
    }
    if (item.quantity <= 0) {
        return RepeatSkipReason::zeroQuantity;
    }
    return std::nullopt;
}

QString quoted(const QString &text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

} // namespace repeat_order_plan_detail

using namespace repeat_order_plan_detail;

QString repeatSkipReasonName(RepeatSkipReason reason)
{
    // Indexed by the enum's numeric value, so the order must match RepeatSkipReason exactly; a
    // reason added there without a name here would read past the end.
    static const char *const names[]
        = { "deal", "splitProducts", "noOrderProducts", "multiAttribute", "zeroQuantity" };
    return QStringLiteral("RepeatSkipReason.")
        + QString::fromLatin1(names[static_cast<int>(reason)]);
}

QString RepeatOrderLine::productKey() const
{
    // The prefix keeps the two id ranges apart: product 12 gives "p_12" and product attribute 12
    // gives "pa_12".
    return (isAttribute ? QStringLiteral("pa_") : QStringLiteral("p_")) + productId;
}

bool RepeatOrderResult::isClean() const
{
    // Requiring a planned line keeps an empty order from counting as a success; it gets its own
    // message in describeRepeatOutcome().
    return !error && !attachError && linesPlanned > 0 && skipped.isEmpty()
        && missingOptions.isEmpty() && notesNotCarried.isEmpty() && linesAdded == linesPlanned;
}

// Lines that share a name share one entry, and entries keep the order in which they were first
// met. Names are appended as they come, repeats included. An empty list for a new line would still
// create an entry and make the result unclean.
void RepeatOrderResult::addMissing(const QString &line, const QStringList &names)
{
    for (auto &entry : missingOptions) {
        if (entry.first == line) {
            entry.second += names;
            return;
        }
    }
    missingOptions.append({ line, names });
}

RepeatOrderIdentityError::RepeatOrderIdentityError()
    : StateError("Repeat returned a different order")
{ }

RepeatOrderPlan planRepeatOrder(const std::optional<QList<CartItem>> &items)
{
    RepeatOrderPlan plan;
    // An order without a line list gives an empty plan with no skips, the same as an order with an
    // empty list.
    if (!items) {
        return plan;
    }
    for (const CartItem &item : *items) {
        if (const std::optional<RepeatSkipReason> reason = skipReason(item)) {
            plan.skipped.append({ item.name, *reason });
        } else {
            plan.lines.append(resolveRepeatLine(item));
        }
    }
    return plan;
}

RepeatOrderLine resolveRepeatLine(const CartItem &item)
{
    RepeatOrderLine line;
    line.name = item.name;
    line.quantity = item.quantity;
    // planRepeatOrder() has already filtered such lines out; for another caller this returns a
    // line with an empty productId instead of reading a missing product.
    if (item.orderProducts.isEmpty()) {
        return line;
    }
    const OrderProduct &product = item.orderProducts.first();
    const QList<OrderProductOptionValue> *values = &product.orderProductOptionValues;
    // When the line has an attribute, both the id and the option values come from it, and the
    // product's own option values are not read. The note below is taken from the product in either
    // case.
    if (!product.orderAttributes.isEmpty()) {
        const OrderAttribute &attribute = product.orderAttributes.first();
        line.productId = QString::number(attribute.productAttributeId);
        line.isAttribute = true;
        values = &attribute.orderProductOptionValues;
    } else {
        line.productId = QString::number(product.productId);
    }
    for (const OrderProductOptionValue &value : *values) {
        const QString name = value.name.value_or(QString());
        // Negative quantities pass on purpose: they stand for defaults taken off, which
        // resolveRepeatOptions() marks as removed.
        if (!name.isEmpty() && value.quantity != 0) {
            line.options.append({ name, value.quantity });
        }
    }
    if (product.note && !product.note->isEmpty()) {
        line.note = product.note;
    }
    return line;
}

ResolvedRepeatOptions resolveRepeatOptions(
    const QList<RepeatOptionValue> &values, const QList<Side> &sides)
{
    ResolvedRepeatOptions resolved;
    // Returns before any group is turned into a selection, so a line without option values sends
    // no options at all.
    if (values.isEmpty()) {
        return resolved;
    }
    QList<SelectedSide> selections;
    selections.reserve(sides.size());
    for (const Side &side : sides) {
        selections.append(SelectedSide(side));
    }
    // Keyed by name, so a group is closed only to a second value of the same name. If groups 0 and
    // 1 both offer "Cheese", a first "Cheese" lands in 0, a second in 1, and a third is missing.
    QHash<QString, QSet<int>> groupsTaken; // value name → groups that already took it
    for (const RepeatOptionValue &value : values) {
        // The reference stays valid because nothing else is inserted into the hash while this
        // value is handled.
        QSet<int> &taken = groupsTaken[value.name];
        bool found = false;
        for (int group = 0; group < selections.size() && !found; ++group) {
            if (taken.contains(group)) {
                continue;
            }
            SelectedSide &selection = selections[group];
            for (const ProductOptionCustomValue &offered :
                selection.side().productOptionCustomValues) {
                if (offered.productOptionValue.name != value.name) {
                    continue;
                }
                // Quantities from resolveRepeatLine() are never 0, so below 1 means a removed
                // default here.
                if (value.quantity < 1) {
                    selection.markAsRemoved(offered);
                } else {
                    selection.selectWithQuantity(offered, static_cast<int>(value.quantity));
                }
                taken.insert(group);
                found = true;
                break;
            }
        }
        if (!found) {
            resolved.missing.append(value.name);
        }
    }
    // Built only after every value is placed, and in the order of the groups, not of the old
    // line's values. Groups that no value touched are asked for their request too.
    for (const SelectedSide &selection : selections) {
        resolved.options += selection.toRequest();
    }
    return resolved;
}

// Shown only for a clean result, where the count is at least 1.
QString repeatedItemsText(int lines)
{
    return lines == 1 ? QStringLiteral("Repeated 1 item")
                      : QStringLiteral("Repeated %1 items").arg(lines);
}

// Paragraphs run from the overall count to single lines, and the closing hint ends every report
// that gets past the two early returns. With 3 lines planned and 2 added, the first reads "Added 2
// of 3 items."
QStringList describeRepeatOutcome(const RepeatOrderResult &result)
{
    if (result.isClean()) {
        return {};
    }
    if (result.linesPlanned == 0 && result.skipped.isEmpty()) {
        return { QStringLiteral("That order has no items to repeat.") };
    }
    QStringList texts;
    // An order whose lines were all skipped has 0 added of 0 planned, so it gets no count and
    // starts with the skipped lines.
    if (result.linesAdded < result.linesPlanned) {
        texts.append(QStringLiteral("Added %1 of %2 items.")
                         .arg(result.linesAdded)
                         .arg(result.linesPlanned));
    }
    if (result.failedLine) {
        texts.append(quoted(*result.failedLine) + QStringLiteral(" couldn't be added."));
    }
    if (!result.skipped.isEmpty()) {
        QStringList parts;
        for (const RepeatOrderSkip &skip : result.skipped) {
            parts.append(
                skip.name + QStringLiteral(" (") + reasonText(skip.reason) + QLatin1Char(')'));
        }
        texts.append(QStringLiteral("Couldn't repeat automatically: ")
            + parts.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    for (const auto &[line, names] : result.missingOptions) {
        QStringList quotedNames;
        for (const QString &name : names) {
            quotedNames.append(quoted(name));
        }
        texts.append(quoted(line) + QStringLiteral(": ") + quotedNames.join(QStringLiteral(", "))
            + QStringLiteral(" no longer on the menu."));
    }
    for (const QString &line : result.notesNotCarried) {
        texts.append(quoted(line) + QStringLiteral(": the item note couldn't be carried over."));
    }
    if (result.attachError) {
        texts.append(QStringLiteral("The customer and order details couldn't be set on the new "
                                    "basket. Check them before sending."));
    }
    texts.append(QStringLiteral("Add anything missing from the menu."));
    return texts;
}
