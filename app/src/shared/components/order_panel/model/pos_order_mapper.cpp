/*
 * Turns orders and cart items into the text, tones and states the order panel shows. groups()
 * splits the cart by category and calls line() for its items; line() picks a layout by the item's
 * products and fills it through halves(), componentText(), options() and splitChargeTag(). On the
 * way it fills the caller's key map, which itemCount() reads, so the groups have to be built
 * before the count. itemTitle() and itemDetail() describe one item with the same helpers, while
 * totals(), pay() and readOnlyHeader() work on the order as a whole. A null order gives zero
 * amounts or placeholder text instead of failing.
 */
#include "shared/components/order_panel/model/pos_order_mapper.h"

#include "server/category_data.h"
#include "server/dto/order.h"
#include "shared/utils/editable_product/editable_product.h"
#include "utils/clock.h"
#include "utils/money.h"
#include "utils/utils.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace {

const QString kSeparator = QStringLiteral(" · ");
// Stands for "no category". line() compares it with the id of the group being built, so it has to
// equal the id that group has for uncategorised items, or their notes and components would drop
// out.
const QString kOtherCategoryId = QStringLiteral("-1");

// Blank (none, empty or only spaces) counts as missing.
bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// The product's name, else the order product's description, else `fallback`.
QString productName(const OrderProduct &product, const QString &fallback)
{
    if (product.product && !product.product->name.isEmpty()) {
        return product.product->name;
    }
    if (product.description && !product.description->isEmpty()) {
        return *product.description;
    }
    return fallback;
}

// The attribute name, else the description of the first order attribute; trimmed, none when
// blank.
std::optional<QString> attributeOf(const OrderProduct &product)
{
    QString attribute;
    // The source is chosen before trimming, so a name of only spaces ends as none without trying
    // the order attributes.
    if (product.attributeName && !product.attributeName->isEmpty()) {
        attribute = *product.attributeName;
    } else if (!product.orderAttributes.isEmpty()) {
        attribute = product.orderAttributes.first().description;
    }
    attribute = attribute.trimmed();
    return attribute.isEmpty() ? std::nullopt : std::optional<QString>(attribute);
}

QString categoryIdOf(const OrderProduct &product)
{
    return product.product && product.product->category ? product.product->category->id
                                                        : kOtherCategoryId;
}

QString timeText(const QDateTime &time, const QDateTime &now)
{
    // Both times are made local before the day is compared, because the label depends on the
    // calendar date where the till stands.
    const QDateTime local = time.toLocalTime();
    const QString clock = local.toString(QStringLiteral("HH:mm"));
    const std::optional<QString> day = PosOrderMapper::dayLabel(local, now.toLocalTime());
    return day ? *day + QLatin1Char(' ') + clock : clock;
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> trimmedText(const std::optional<QString> &text)
{
    // A blank text comes back as an empty string, not as none; callers that must not show it check
    // for that or join with joinNonEmpty.
    return text ? std::optional<QString>(text->trimmed()) : std::nullopt;
}

} // namespace

QString PosOrderMapper::money(const QString &symbol, double amount)
{
    return money::format(symbol, money::fromDecimal(amount));
}

// An item whose products belong to several categories can appear in several groups. The key map is
// added to and not cleared, so keys from an earlier order stay in it unless the caller passes a
// fresh map.
QList<PosOrderGroup> PosOrderMapper::groups(
    const Order *order, const QString &symbol, bool editable, PosLineKeyMap &keys)
{
    if (order == nullptr) {
        return {};
    }
    const QList<CategoryData> categories = splitIntoCategories(order->cartItems);
    qsizetype lines = 0;
    for (const CategoryData &category : categories) {
        lines += category.items.size();
    }
    // Counting the lines first lets the map grow once, on top of what it already holds.
    keys.reserve(keys.size() + lines);
    QList<PosOrderGroup> out;
    out.reserve(categories.size());
    for (const CategoryData &category : categories) {
        PosOrderGroup group;
        group.categoryName = category.category.name;
        group.lines.reserve(category.items.size());
        for (const CartItem &item : category.items) {
            group.lines.append(line(item, category.category.id, symbol, editable, keys));
        }
        out.append(std::move(group));
    }
    return out;
}

PosOrderLine PosOrderMapper::line(const CartItem &item, const QString &categoryId,
    const QString &symbol, bool editable, PosLineKeyMap &keys)
{
    PosOrderLine out;
    // The category is part of the key because one item can have a line in more than one group:
    // item 7 in categories 3 and 5 gets "3:7" and "5:7".
    out.key = categoryId + QLatin1Char(':') + item.id;
    keys.insert(out.key, item);
    // Both must agree: the panel has to allow editing, and the item has to be of a kind that can
    // be edited.
    out.editable
        = editable && utils::getEditableProductType(item) != EditableProductType::notEditable;
    out.quantity = item.quantity;
    out.price = money(symbol, item.price);

    QList<const OrderProduct *> shown;
    for (const OrderProduct &product : item.orderProducts) {
        // A deal stays whole wherever it is listed; another item contributes only the products of
        // this category, so notes and the added-after-send mark do not leak into the other group's
        // line.
        if (item.deal || categoryIdOf(product) == categoryId) {
            shown.append(&product);
        }
    }
    QStringList notes;
    for (const OrderProduct *product : shown) {
        if (!isBlank(product->note)) {
            notes.append(*product->note);
        }
        out.addedAfterSend = out.addedAfterSend || product->addedAfterKitchenSend;
    }
    out.note = nonEmpty(notes.join(kSeparator));

    const auto unitLine = [&](double unit) {
        // A single item needs no unit line, since its price already is the unit price.
        if (item.quantity >= 2) {
            out.unitLine
                = QString::number(item.quantity) + QStringLiteral(" × ") + money(symbol, unit);
        }
    };
    // A line of 3 at 12.00 gives 4.00 each. The check avoids a division by zero when the quantity
    // is 0.
    const double perItem
        = item.quantity > 0 ? item.price / static_cast<double>(item.quantity) : item.price;

    // Tested first because a half and half item has two products and would also fit the next
    // branch, which would list them as separate components. It reads the whole item, so both
    // halves appear even if their categories differ.
    if (const auto pair = halves(item)) {
        const auto [primary, other] = *pair;
        out.name = item.name;
        const auto attribute = [](const OrderProduct *p) {
            return p->attributeName ? *p->attributeName : QString();
        };
        // The primary half's attribute is used, and the other half's only when the primary has
        // none, so a shared size is not shown twice.
        out.variant
            = nonEmpty(attribute(primary).isEmpty() ? attribute(other) : attribute(primary));
        unitLine(perItem);
        out.isDeal = true;
        out.components = { QStringLiteral("½ ") + productName(*primary, QString()) + kSeparator
            + QStringLiteral("½ ") + productName(*other, QString()) };
        out.options = options(*primary, symbol) + options(*other, symbol);
        out.splitChargeTag = splitChargeTag(item, symbol);
    } else if (item.deal || item.orderProducts.size() >= 2) {
        out.name = item.name;
        unitLine(perItem);
        // Several products without a deal use this layout too, but are not marked as a deal.
        out.isDeal = item.deal.has_value();
        for (const OrderProduct *product : shown) {
            out.components.append(componentText(*product));
            out.options.append(options(*product, symbol));
        }
        out.splitChargeTag = splitChargeTag(item, symbol);
    } else if (item.orderProducts.size() == 1) {
        const OrderProduct &product = item.orderProducts.first();
        out.name = productName(product, item.name);
        out.variant = attributeOf(product);
        // With one product, the unit line shows that product's own price, not the line price
        // divided by the quantity as in the other layouts.
        unitLine(product.price);
        out.options = options(product, symbol);
    } else {
        // A line without products is never grouped; kept readable should one ever be.
        out.name = item.name;
        unitLine(perItem);
    }
    return out;
}

std::optional<std::pair<const OrderProduct *, const OrderProduct *>> PosOrderMapper::halves(
    const CartItem &item)
{
    // A pair needs exactly two products, one marked primary and one marked not primary, in either
    // order. Two primaries, or a product without the mark, give none. The returned pointers point
    // into the item's own list, so they are valid only as long as that list lives unchanged.
    if (item.orderProducts.size() != 2) {
        return std::nullopt;
    }
    const OrderProduct *primary = nullptr;
    const OrderProduct *other = nullptr;
    for (const OrderProduct &product : item.orderProducts) {
        if (product.primary == true && primary == nullptr) {
            primary = &product;
        } else if (product.primary == false && other == nullptr) {
            other = &product;
        }
    }
    if (primary == nullptr || other == nullptr) {
        return std::nullopt;
    }
    return std::make_pair(primary, other);
}

QString PosOrderMapper::componentText(const OrderProduct &product)
{
    QString text;
    // The count is shown from two upwards, giving texts such as "2 × Cola · Large".
    if (product.quantity >= 2) {
        text = QString::number(product.quantity) + QStringLiteral(" × ");
    }
    text += productName(product, QString());
    if (const auto attribute = attributeOf(product)) {
        text += kSeparator + *attribute;
    }
    return text;
}

QList<PosOrderOption> PosOrderMapper::options(const OrderProduct &product, const QString &symbol)
{
    QList<PosOrderOption> out;
    const auto add = [&](const OrderProductOptionValue &value) {
        PosOrderOption option;
        option.name = value.name.value_or(QString());
        // A quantity of zero or less marks a removed option. It is still shown with quantity 1, so
        // the removed flag, not the quantity, tells the two apart.
        option.quantity = std::max<qint64>(1, value.quantity);
        option.removed = value.quantity <= 0;
        // The sign is written before the currency symbol, so a negative price is formatted from
        // its positive amount. A price of zero gets no text at all.
        if (value.price > 0) {
            option.price = QLatin1Char('+') + money(symbol, value.price);
        } else if (value.price < 0) {
            option.price = QLatin1Char('-') + money(symbol, -value.price);
        }
        out.append(std::move(option));
    };
    // Options set directly on the product come first, then those of its attributes; nothing is
    // merged, so one present in both places is listed twice.
    for (const OrderProductOptionValue &value : product.orderProductOptionValues) {
        add(value);
    }
    for (const OrderAttribute &attribute : product.orderAttributes) {
        for (const OrderProductOptionValue &value : attribute.orderProductOptionValues) {
            add(value);
        }
    }
    return out;
}

std::optional<QString> PosOrderMapper::splitChargeTag(const CartItem &item, const QString &symbol)
{
    // The tag needs a half_half deal with a charge above zero; a missing, zero or negative charge
    // gives none.
    if (!item.deal || item.deal->code != QStringLiteral("half_half")
        || !item.deal->splitProductsCharge || *item.deal->splitProductsCharge <= 0) {
        return std::nullopt;
    }
    return QLatin1Char('+') + money(symbol, *item.deal->splitProductsCharge)
        + QStringLiteral(" split charge");
}

QString PosOrderMapper::itemTitle(const CartItem &item)
{
    // Follows the naming in line(): only an item with a single product and no deal is called by
    // its product.
    if (item.deal || item.orderProducts.size() != 1) {
        return item.name;
    }
    return productName(item.orderProducts.first(), item.name);
}

std::optional<QString> PosOrderMapper::itemDetail(const CartItem &item)
{
    QStringList parts;
    if (const auto pair = halves(item)) {
        parts.append(QStringLiteral("½ ") + productName(*pair->first, QString()) + kSeparator
            + QStringLiteral("½ ") + productName(*pair->second, QString()));
    } else if (item.deal || item.orderProducts.size() >= 2) {
        // Unlike line(), this lists the products of all categories, since the text describes the
        // item and not its place in a group.
        for (const OrderProduct &product : item.orderProducts) {
            parts.append(componentText(product));
        }
    } else if (item.orderProducts.size() == 1) {
        const OrderProduct &product = item.orderProducts.first();
        parts.append(attributeOf(product).value_or(QString()));
        // The symbol can be empty because only the option names are used here, not their prices.
        for (const PosOrderOption &option : options(product, QString())) {
            parts.append(option.removed ? QStringLiteral("No ") + option.name : option.name);
        }
    }
    // Drops the empty entry of a missing attribute and unnamed options, which would otherwise
    // leave stray separators.
    parts.removeIf([](const QString &part) { return part.trimmed().isEmpty(); });
    return nonEmpty(parts.join(kSeparator));
}

std::optional<QString> PosOrderMapper::discountLabel(
    const std::optional<QList<Discount>> &discounts)
{
    // With several discounts, one percentage would not explain the total, so a label is made for
    // exactly one.
    if (!discounts || discounts->size() != 1) {
        return std::nullopt;
    }
    const Discount &discount = discounts->first();
    if (discount.pricingType != QStringLiteral("percentage_off") || !discount.pricingValue
        || !(*discount.pricingValue > 0)) {
        return std::nullopt;
    }
    const double value = *discount.pricingValue;
    // Whole numbers lose their decimals and others keep one: 10 gives "10% off" and 12.5 gives
    // "12.5% off".
    const QString number = value == std::floor(value) ? QString::number(value, 'f', 0)
                                                      : QString::number(value, 'f', 1);
    return number + QStringLiteral("% off");
}

PosOrderTotals PosOrderMapper::totals(const Order *order, const QString &symbol)
{
    PosOrderTotals out;
    const double discount = order ? order->discountTotal : 0;
    // The absolute value makes the text the same whether the order holds the discount as 5 or as
    // -5: a single minus sign in front.
    out.discount
        = discount != 0 ? QLatin1Char('-') + money(symbol, std::abs(discount)) : money(symbol, 0);
    if (discount != 0 && order) {
        out.discountLabel = discountLabel(order->discounts);
    }
    MinorUnits delivery = 0;
    MinorUnits service = 0;
    if (order && order->charges) {
        // Amounts are added in minor units, so the small errors of decimal fractions do not build
        // up over many charges. A charge without a type, or with one other than delivery, counts
        // as service.
        for (const Charge &charge : *order->charges) {
            if (charge.chargeType && *charge.chargeType == ChargeType::delivery) {
                delivery += money::fromDecimal(charge.amount);
            } else {
                service += money::fromDecimal(charge.amount);
            }
        }
    }
    // The delivery text is left unset when there is nothing to charge, while service is filled in
    // even at zero.
    if (delivery != 0) {
        out.delivery = money::format(symbol, delivery);
    }
    out.service = money::format(symbol, service);
    out.vat = money(symbol, order ? order->orderTax.value_or(0) : 0);
    out.subtotal = money(symbol, order ? order->subTotal : 0);
    out.total = money(symbol, order ? order->total : 0);
    // A payment status that is not recognised is treated as unpaid, which leaves the pill unset.
    switch (order ? knownValue(order->paymentStatus).value_or(PaymentStatus::unpaid)
                  : PaymentStatus::unpaid) {
    case PaymentStatus::paid:
        out.payPill = QStringLiteral("Paid");
        out.payPillTone = PosStatusTone::positive;
        break;
    case PaymentStatus::refunded:
        out.payPill = QStringLiteral("Refunded");
        out.payPillTone = PosStatusTone::neutral;
        break;
    case PaymentStatus::partiallyRefunded:
        out.payPill = QStringLiteral("Partial refund");
        out.payPillTone = PosStatusTone::attention;
        break;
    case PaymentStatus::unpaid:
        break;
    }
    return out;
}

std::pair<QString, PosPayState> PosOrderMapper::pay(
    const Order *order, const QString &symbol, bool hasLines)
{
    if (order == nullptr || !hasLines) {
        return { money(symbol, 0), PosPayState::disabled };
    }
    const double total = order->total;
    const MinorUnits totalMinor = money::fromDecimal(total);
    // The amount due is held between zero and the total: with a total of 20.00, a due of 25.00
    // becomes 20.00 and one of -3.00 becomes 0. Without a due amount the whole total is asked for.
    const MinorUnits due = order->paymentDue
        ? std::max<MinorUnits>(0, std::min(money::fromDecimal(*order->paymentDue), totalMinor))
        : totalMinor;
    // Settled orders show their full total and ignore the amount due; only an unpaid one goes on
    // to the check below.
    switch (knownValue(order->paymentStatus).value_or(PaymentStatus::unpaid)) {
    case PaymentStatus::paid:
        return { money(symbol, total), PosPayState::paid };
    case PaymentStatus::refunded:
        return { money(symbol, total), PosPayState::refunded };
    case PaymentStatus::partiallyRefunded:
        return { money(symbol, total), PosPayState::partiallyRefunded };
    case PaymentStatus::unpaid:
        break;
    }
    if (due > 0) {
        return { money::format(symbol, due), PosPayState::pay };
    }
    // Unpaid but with nothing due, such as a free order, leaves no payment to take.
    return { money(symbol, 0), PosPayState::disabled };
}

PosOrderHeader PosOrderMapper::readOnlyHeader(const Order *order)
{
    return readOnlyHeader(order, Clock::instance().now());
}

// The time is passed in so that the day labels of one header are judged against the same moment;
// the overload above supplies the clock's.
PosOrderHeader PosOrderMapper::readOnlyHeader(const Order *order, const QDateTime &now)
{
    PosOrderHeader out;
    if (order == nullptr) {
        out.title = QStringLiteral("No order selected");
        out.statusTone = PosStatusTone::attention;
        return out;
    }
    out.title = QLatin1Char('#') + QString::number(order->orderId) + kSeparator
        + orderTypeLabel(knownValue(order->orderType));
    if (order->currentStatus) {
        out.statusLabel = trimmedText(order->currentStatus->statusName);
        // A blank name must not show as an empty label, so it becomes none; the tone still follows
        // the status.
        if (out.statusLabel && out.statusLabel->isEmpty()) {
            out.statusLabel.reset();
        }
        out.statusTone = statusTone(order->currentStatus->status);
    } else {
        out.statusTone = statusTone(std::nullopt);
    }
    out.priority = order->boostedAt.has_value();

    if (order->customer) {
        const Customer &c = *order->customer;
        const QString name = utils::joinNonEmpty(
            { trimmedText(c.firstName), trimmedText(c.lastName) }, QStringLiteral(" "));
        out.customerLine
            = nonEmpty(utils::joinNonEmpty({ name, trimmedText(c.mobile) }, kSeparator));
    }
    // A delivery shows its address; without one it falls through to the table, as the other order
    // types do.
    if (order->orderType == OrderType::delivery && order->address) {
        const Address &a = *order->address;
        out.placeLine
            = nonEmpty(utils::joinNonEmpty({ trimmedText(a.line1), trimmedText(a.line2),
                                               trimmedText(a.city), trimmedText(a.postCode) },
                QStringLiteral(", ")));
    } else if (order->table) {
        const std::optional<QString> area = order->table->tableArea
            ? std::optional<QString>(order->table->tableArea->name.trimmed())
            : std::nullopt;
        out.placeLine = nonEmpty(
            utils::joinNonEmpty({ area, order->table->name.trimmed() }, QStringLiteral(" ")));
    }

    std::optional<QString> placed;
    if (order->createdAt.isValid()) {
        placed = QStringLiteral("Placed ") + timeText(order->createdAt, now);
        // The source is part of the "Placed" text, so an order without a valid creation time shows
        // neither.
        if (order->orderSource && !order->orderSource->name.trimmed().isEmpty()) {
            *placed += QStringLiteral(" by ") + order->orderSource->name.trimmed();
        }
    }
    std::optional<QString> due;
    // A valid due time wins over the ASAP mark, which is used only when there is no such time.
    // Together with the placing time this reads like "Placed 18:05 · due Tomorrow 12:30".
    if (order->dueTime && order->dueTime->isValid()) {
        due = QStringLiteral("due ") + timeText(*order->dueTime, now);
    } else if (order->dueAsap == true) {
        due = QStringLiteral("ASAP");
    }
    out.timeLine = nonEmpty(utils::joinNonEmpty({ placed, due }, kSeparator));
    return out;
}

// No hint does not mean that the order can be sent: a missing order or an empty cart also gives
// none, and other order types are not checked.
std::optional<QString> PosOrderMapper::sendDisabledHint(
    const Order *order, bool hasLines, const Customer *chosenCustomer)
{
    if (order == nullptr || !hasLines || order->orderType != OrderType::delivery) {
        return std::nullopt;
    }
    const bool noCustomer = !order->customer && chosenCustomer == nullptr;
    // Either the order has an address or the chosen customer has at least one. Addresses listed on
    // the order's own customer are not looked at.
    const bool noAddress = !order->address
        && (chosenCustomer == nullptr || !chosenCustomer->addresses
            || chosenCustomer->addresses->isEmpty());
    if (noCustomer || noAddress) {
        return QStringLiteral("A delivery order needs a customer with an address");
    }
    return std::nullopt;
}

QString PosOrderMapper::customerChipLabel(
    const std::optional<QString> &name, const std::optional<QString> &postcode)
{
    return utils::joinNonEmpty({ name, trimmedText(postcode) }, kSeparator);
}

PosStatusTone PosOrderMapper::statusTone(std::optional<OrderStatus> status)
{
    if (!status) {
        return PosStatusTone::neutral;
    }
    // Groups the statuses by how they should stand out: failed ones negative, completed ones
    // positive, those with a driver or ready for one info, and those still needing work attention.
    // A value outside the list ends as neutral.
    switch (*status) {
    case OrderStatus::failed:
    case OrderStatus::voided:
        return PosStatusTone::negative;
    case OrderStatus::delivered:
    case OrderStatus::collected:
    case OrderStatus::served:
    case OrderStatus::paid:
        return PosStatusTone::positive;
    case OrderStatus::onTheWay:
    case OrderStatus::assigned:
    case OrderStatus::arrived:
    case OrderStatus::readyToDispatch:
        return PosStatusTone::info;
    case OrderStatus::refunded:
    case OrderStatus::cart:
        return PosStatusTone::neutral;
    case OrderStatus::pending:
    case OrderStatus::unconfirmed:
    case OrderStatus::unconfirmedUnpaid:
    case OrderStatus::sent:
    case OrderStatus::inKitchen:
    case OrderStatus::readyToCollect:
    case OrderStatus::readyToServe:
    case OrderStatus::toPrepare:
    case OrderStatus::accepted:
        return PosStatusTone::attention;
    }
    return PosStatusTone::neutral;
}

// Compares calendar dates, not hours: at 23:50, a time twenty minutes later is already "Tomorrow".
// Both arguments therefore have to be in the same time zone. Today gives none, and past days get a
// date like later ones.
std::optional<QString> PosOrderMapper::dayLabel(const QDateTime &when, const QDateTime &now)
{
    if (when.date() == now.date()) {
        return std::nullopt;
    }
    if (when.date() == now.date().addDays(1)) {
        return QStringLiteral("Tomorrow");
    }
    return QLocale().toString(when.date(), QStringLiteral("ddd d MMM"));
}

QString PosOrderMapper::orderTypeLabel(std::optional<OrderType> type)
{
    // An order without a known type is shown as takeaway.
    switch (type.value_or(OrderType::takeAway)) {
    case OrderType::delivery:
        return QStringLiteral("Delivery");
    case OrderType::collection:
        return QStringLiteral("Collection");
    case OrderType::tableOrder:
        return QStringLiteral("Table");
    case OrderType::eatIn:
        return QStringLiteral("Eat in");
    case OrderType::takeAway:
        break;
    }
    return QStringLiteral("Takeaway");
}

qint64 PosOrderMapper::itemCount(const PosLineKeyMap &keys)
{
    QSet<QString> seen;
    qint64 count = 0;
    // An item listed in two groups has two keys but must count once: with quantity 2 it adds 2,
    // not 4. The item's id, not the key, decides what was already counted.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (!seen.contains(it->id)) {
            seen.insert(it->id);
            count += it->quantity;
        }
    }
    return count;
}
