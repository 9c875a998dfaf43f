/*
 * Builds the uniform items of the menu from its different records, and answers from them what an
 * item opens and whether it is snoozed. Each factory sets the type and, but for the Deals entry,
 * stores the source record in data. The later questions read that record back through record<T>(),
 * for products and attributes after a check of the type, so a new factory must keep type and
 * record matched.
 */
#include "shared/components/menu/models/menu_item.h"

namespace {

// The product type alone is not enough: the attribute list must also be present and hold an entry.
bool hasAttributes(const Product &product)
{
    return product.prodType == ProductType::productWithAttributes && product.productAttributes
        && !product.productAttributes->isEmpty();
}

// The record's own snooze fields, under the reference the service knows them by.
struct OwnSnooze
{
    // The kind and id under which the snooze service is asked.
    MenuItemRef ref;
    bool snoozed = false;
    std::optional<QDateTime> until;
};

// Products and attributes are picked by type. For the other types only an option value record
// gives a result, so categories, sides, deals and deal lines have no snooze of their own.
std::optional<OwnSnooze> ownSnoozeOf(const MenuItem &item)
{
    if (item.type == MenuItemType::product) {
        if (const auto *product = item.record<Product>()) {
            return OwnSnooze { { QStringLiteral("Product"), product->id }, product->snoozed,
                product->snoozedUntil };
        }
        return std::nullopt;
    }
    if (item.type == MenuItemType::attribute) {
        if (const auto *attribute = item.record<ProductAttribute>()) {
            return OwnSnooze { { QStringLiteral("ProductAttribute"), attribute->id },
                attribute->snoozed, attribute->snoozedUntil };
        }
        return std::nullopt;
    }
    if (const auto *value = item.record<ProductOptionCustomValue>()) {
        const ProductOptionValue &option = value->productOptionValue;
        // The reference takes the option's own id, while the item's itemId is the id of the value
        // wrapped around it. Snooze calls therefore need snoozeRef, not itemId.
        return OwnSnooze { { QStringLiteral("ProductOptionValue"), option.id }, option.snoozed,
            option.snoozedUntil };
    }
    return std::nullopt;
}

} // namespace

MenuItem MenuItem::fromCategory(const Category &category)
{
    MenuItem item;
    item.itemId = category.id;
    item.name = category.name;
    item.type = MenuItemType::category;
    item.color = category.bgBtnColour;
    item.data = category;
    item.hasChildren = true;
    return item;
}

MenuItem MenuItem::fromProduct(const Product &product, std::optional<QString> dealId, bool isDeal)
{
    MenuItem item;
    item.itemId = product.id;
    item.name = product.name;
    item.type = MenuItemType::product;
    item.color = product.bgBtnColour;
    // Option values or a filled attribute list make a next level; a product with neither is a
    // leaf.
    item.hasChildren = product.optionValues || hasAttributes(product);
    item.data = product;
    item.isDeal = isDeal;
    item.dealId = std::move(dealId);
    return item;
}

MenuItem MenuItem::fromProductAttribute(const ProductAttribute &attribute,
    std::optional<QString> dealId, std::optional<QString> dealLineId, bool isDeal)
{
    MenuItem item;
    item.itemId = attribute.id;
    item.name = attribute.name;
    item.type = MenuItemType::attribute;
    item.color = kAttributeColour;
    item.hasChildren = attribute.optionValues;
    item.data = attribute;
    item.isDeal = isDeal;
    item.dealId = std::move(dealId);
    item.dealLineId = std::move(dealLineId);
    return item;
}

// An option group of a product. A missing id or option name becomes an empty string, so the item
// is still built.
MenuItem MenuItem::fromSide(
    const Side &side, bool isDeal, std::optional<QString> dealId, std::optional<QString> dealLineId)
{
    MenuItem item;
    item.itemId = side.id.value_or(QString());
    item.name = side.productOption ? side.productOption->name.value_or(QString()) : QString();
    item.type = MenuItemType::productOption;
    // A minimum of 1 or more makes the group required and gives it its own colour; 0 or no minimum
    // leaves it white.
    const bool required = side.productOption && side.productOption->minValPerOpt
        && *side.productOption->minValPerOpt >= 1;
    item.color = required ? kRequiredGroupColour : kWhite;
    item.hasChildren = true;
    item.data = side;
    item.isDeal = isDeal;
    item.dealId = std::move(dealId);
    item.dealLineId = std::move(dealLineId);
    return item;
}

// The last level of the menu path, hence no children. Name and colour come from the wrapped
// option, the id from the value itself.
MenuItem MenuItem::fromProductOptionCustomValue(const ProductOptionCustomValue &value,
    std::optional<QString> dealId, std::optional<QString> dealLineId, bool isDeal)
{
    MenuItem item;
    item.itemId = value.id;
    item.name = value.productOptionValue.name;
    item.type = MenuItemType::productOptionValue;
    item.color = value.productOptionValue.bgBtnColour;
    item.hasChildren = false;
    item.data = value;
    item.isDeal = isDeal;
    item.dealId = std::move(dealId);
    item.dealLineId = std::move(dealLineId);
    return item;
}

// dealId stays unset here; the deal's id is in itemId.
MenuItem MenuItem::fromDeal(const Deal &deal)
{
    MenuItem item;
    item.itemId = deal.id;
    item.name = deal.name;
    item.type = MenuItemType::deal;
    item.color = kWhite;
    item.hasChildren = true;
    item.data = deal;
    item.isDeal = true;
    return item;
}

// A label replaces only the name shown; the record in data keeps the line's own. The line's id
// goes into both itemId and dealLineId.
MenuItem MenuItem::fromDealLine(
    const DealLine &line, std::optional<QString> label, bool enabled, bool dealLineSelected)
{
    MenuItem item;
    item.itemId = line.id;
    item.name = label.value_or(line.name);
    item.type = MenuItemType::dealLine;
    item.color = kWhite;
    item.hasChildren = true;
    item.data = line;
    item.isDeal = true;
    item.dealLineId = line.id;
    item.enabled = enabled;
    item.dealLineSelected = dealLineSelected;
    return item;
}

// Carries no record, so the type is what tells this entry apart, and its id is a fixed text
// instead of one from the menu.
MenuItem MenuItem::dealsEntry()
{
    MenuItem item;
    item.itemId = QStringLiteral("1");
    item.name = QStringLiteral("Deals");
    item.type = MenuItemType::deals;
    item.color = kWhite;
    item.hasChildren = true;
    return item;
}

// Narrower than hasChildren: a product with attributes gives false even when it has option values,
// and each of its attributes answers for itself.
bool MenuItem::opensOptions() const
{
    if (type == MenuItemType::product) {
        const auto *product = record<Product>();
        return product && product->optionValues
            && product->prodType != ProductType::productWithAttributes;
    }
    if (type == MenuItemType::attribute) {
        const auto *attribute = record<ProductAttribute>();
        return attribute && attribute->optionValues;
    }
    return false;
}

std::optional<MenuItemRef> MenuItem::snoozeRef() const
{
    if (const auto own = ownSnoozeOf(*this)) {
        return own->ref;
    }
    return std::nullopt;
}

// With a service, the record's own fields are handed to it along with the reference, and its
// answer counts. Without one they are returned as they stand. An item that has no snooze of its
// own gets the default state, and the service is not asked.
SnoozeState MenuItem::snoozeState(const MenuSnoozeService *snooze) const
{
    const auto own = ownSnoozeOf(*this);
    if (!own) {
        return {};
    }
    if (snooze) {
        return snooze->stateOf(own->ref.kind, own->ref.id, own->snoozed, own->until);
    }
    return { own->snoozed, own->until };
}

QString menuItemTypeText(MenuItemType type)
{
    return EnumCodec<MenuItemType>::text(type);
}
