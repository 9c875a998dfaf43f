#pragma once

#include "server/dto/category.h"
#include "server/dto/deal.h"
#include "server/dto/deal_line.h"
#include "server/dto/enums/enum_codec.h"
#include "server/dto/product.h"
#include "server/dto/product_attribute.h"
#include "server/dto/side.h"
#include "services/menu_snooze_service.h"

#include <QString>

#include <optional>
#include <variant>

// The kind of one entry of the order-taking screen's menu.
enum class MenuItemType {
    category,
    product,
    attribute,
    productOption, // an option group (a Side)
    productOptionValue,
    deals, // the entry that lists every deal
    deal,
    dealLine,
};

template<> struct EnumTable<MenuItemType>
{
    static constexpr const char *enumeration = "MenuItemType";
    static constexpr EnumEntry<MenuItemType> entries[] = {
        { MenuItemType::category, "category", "category" },
        { MenuItemType::product, "product", "product" },
        { MenuItemType::attribute, "attribute", "attribute" },
        { MenuItemType::productOption, "productOption", "productOption" },
        { MenuItemType::productOptionValue, "productOptionValue", "productOptionValue" },
        { MenuItemType::deals, "deals", "deals" },
        { MenuItemType::deal, "deal", "deal" },
        { MenuItemType::dealLine, "dealLine", "dealLine" },
    };
};

// The menu record an entry was made from; none for the deals entry.
using MenuItemData = std::variant<std::monostate, Category, Product, ProductAttribute, Side,
    ProductOptionCustomValue, Deal, DealLine>;

// One entry of the current menu level, as the screen hands it to the menu panel and the panel
// hands the chosen one back. Immutable: made by the named constructors below.
class MenuItem
{
public:
    // Tile colours the menu records do not carry.
    static constexpr ArgbColor kWhite = 0xFFFFFFFFu;
    static constexpr ArgbColor kAttributeColour = 0xFFF9F3D8u;
    static constexpr ArgbColor kRequiredGroupColour = 0xFFE64A19u; // deep orange

    static MenuItem fromCategory(const Category &category);
    static MenuItem fromProduct(
        const Product &product, std::optional<QString> dealId = {}, bool isDeal = false);
    static MenuItem fromProductAttribute(const ProductAttribute &attribute,
        std::optional<QString> dealId = {}, std::optional<QString> dealLineId = {},
        bool isDeal = false);
    // The deal fields are copied from the item whose option groups are shown.
    static MenuItem fromSide(const Side &side, bool isDeal = false,
        std::optional<QString> dealId = {}, std::optional<QString> dealLineId = {});
    static MenuItem fromProductOptionCustomValue(const ProductOptionCustomValue &value,
        std::optional<QString> dealId = {}, std::optional<QString> dealLineId = {},
        bool isDeal = false);
    static MenuItem fromDeal(const Deal &deal);
    // `label` replaces the line's name when given.
    static MenuItem fromDealLine(const DealLine &line, std::optional<QString> label, bool enabled,
        bool dealLineSelected = false);
    // The one entry that lists every deal, first on the top level of a store with deals.
    static MenuItem dealsEntry();

    QString itemId;
    QString name;
    MenuItemType type = MenuItemType::category;
    ArgbColor color = kWhite;
    MenuItemData data;
    bool hasChildren = false;
    bool isDeal = false;
    std::optional<QString> dealId;
    std::optional<QString> dealLineId;
    bool enabled = true;
    bool dealLineSelected = false;

    // A tap shows the item's option groups rather than adding it or opening a further level.
    bool opensOptions() const;
    // The reference staff snooze the item under: products, attributes and option values only.
    std::optional<MenuItemRef> snoozeRef() const;
    // The record's own state, brought up to date by the snooze service when there is one (recent
    // changes on this terminal, ends that have passed).
    SnoozeState snoozeState(const MenuSnoozeService *snooze) const;
    bool isSnoozed(const MenuSnoozeService *snooze) const { return snoozeState(snooze).snoozed; }

    template<class T> const T *record() const { return std::get_if<T>(&data); }
};

// "MenuItemType.productOption"
QString menuItemTypeText(MenuItemType type);
