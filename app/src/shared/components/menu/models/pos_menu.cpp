/*
 * Translates the menu inputs into what the grid draws, with helpers the options panel shares.
 * gridModel first notes the size of the category on show in the shared MenuCounts, then builds
 * trail, rail, heading and tiles, and last the tap actions; tileFor turns one item into one tile
 * by its type. Tile and rail callbacks receive an id and look the item up again in a copy of the
 * inputs. Tile taps pass tapSnoozed before the screen hears of them.
 */
#include "shared/components/menu/models/pos_menu.h"

#include "shared/components/menu/models/menu_counts.h"
#include "utils/money.h"

#include <algorithm>
#include <memory>

QString MenuPanelContext::symbol() const
{
    return money::symbolOr(currencySymbol);
}

namespace PosMenu {

namespace {

const QString kMiddleDot = QString(QChar(0x00B7));

// "1 item", "3 items".
QString counted(qsizetype count, const char *one, const char *many)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// True for an empty list as well, so callers that need a filled level test for that themselves.
bool everyItemIs(const QList<MenuItem> &items, MenuItemType a, MenuItemType b)
{
    return std::all_of(items.cbegin(), items.cend(),
        [a, b](const MenuItem &item) { return item.type == a || item.type == b; });
}

const MenuItem *firstWithId(const QList<MenuItem> &items, const QString &id)
{
    const auto found = std::find_if(
        items.cbegin(), items.cend(), [&id](const MenuItem &item) { return item.itemId == id; });
    return found == items.cend() ? nullptr : &*found;
}

std::optional<QString> snoozeLabelOf(const MenuItem &item, const MenuSnoozeService *snooze)
{
    // The wording comes from the service, so without one a snoozed item gets no label, though
    // tapSnoozed may still hold its tap.
    if (!snooze) {
        return std::nullopt;
    }
    const SnoozeState state = item.snoozeState(snooze);
    return state.snoozed ? std::optional<QString>(snooze->tileLabel(state.snoozedUntil))
                         : std::nullopt;
}

PosMenuTile productTile(const MenuItem &item, const MenuTileContext &context, bool inDeal)
{
    PosMenuTile tile;
    tile.kind = PosMenuTileKind::item;
    tile.opensFurther = item.hasChildren;
    tile.color = item.color;
    tile.enabled = item.enabled;
    tile.snoozeLabel = snoozeLabelOf(item, context.snooze);
    const auto *product = item.record<Product>();
    if (product && !inDeal) {
        tile.subtitle = productPriceText(*product, context.currencySymbol);
    }
    if (product && context.isFeatured) {
        tile.badge = product->featureReason;
    }
    return tile;
}

PosMenuTile attributeTile(const MenuItem &item, const MenuTileContext &context, bool inDeal)
{
    PosMenuTile tile;
    tile.kind = PosMenuTileKind::item;
    tile.color = context.parentColor.value_or(item.color);
    tile.enabled = item.enabled;
    tile.snoozeLabel = snoozeLabelOf(item, context.snooze);
    const auto *attribute = item.record<ProductAttribute>();
    // The chevron follows the attribute's option values here, not hasChildren as for a product.
    // Outside a deal the subtitle reads like "£9.00 · customise"; inside one only "customise" is
    // left, and nothing for an attribute without option values.
    const bool customise = attribute && attribute->optionValues;
    tile.opensFurther = customise;
    const QString customiseText = QStringLiteral("customise");
    if (inDeal) {
        if (customise) {
            tile.subtitle = customiseText;
        }
    } else if (attribute) {
        QString text = money(context.currencySymbol, attribute->price);
        if (customise) {
            text += QLatin1Char(' ') + kMiddleDot + QLatin1Char(' ') + customiseText;
        }
        tile.subtitle = text;
    }
    return tile;
}

} // namespace

// The order decides: options win even while a deal is being built, so the option groups of a
// deal's product can be shown. A deal with no lines falls through to the grid.
MenuPanelView viewFor(const MenuInputs &inputs)
{
    if (inputs.showOptions) {
        return MenuPanelView::options;
    }
    if (inputs.deal && !inputs.dealLines.isEmpty()) {
        return MenuPanelView::dealBuilder;
    }
    return MenuPanelView::grid;
}

QString money(const QString &symbol, double amount)
{
    // The name before :: is looked up among namespaces and types only, so this function does not
    // hide the money namespace.
    return money::format(symbol, money::fromDecimal(amount));
}

QString productPriceText(const Product &product, const QString &symbol)
{
    const bool withSizes = product.prodType == ProductType::productWithAttributes
        && product.productAttributes && !product.productAttributes->isEmpty();
    if (!withSizes) {
        return money(symbol, product.price);
    }
    std::optional<double> lowest;
    for (const ProductAttribute &attribute : *product.productAttributes) {
        // Sizes priced 0 are passed over, or they would count as the cheapest: 0, 11.50 and 9.00
        // give "from £9.00". If all are 0 and the product costs 8.00, the text is "from £8.00".
        if (attribute.price > 0 && (!lowest || attribute.price < *lowest)) {
            lowest = attribute.price;
        }
    }
    return QStringLiteral("from ") + money(symbol, lowest.value_or(product.price));
}

// The product and attribute helpers replace the whole tile, so anything common to all types has to
// be set after the switch, as the id and the title are. inDeal reaches only those two helpers.
PosMenuTile tileFor(const MenuItem &item, const MenuTileContext &context, bool inDeal)
{
    PosMenuTile tile;
    switch (item.type) {
    case MenuItemType::category: {
        // Featured is a category known by its id, so its icon and colour are chosen here rather
        // than taken from the item.
        const bool featured = item.itemId == kFeaturedId;
        tile.kind = PosMenuTileKind::category;
        tile.opensFurther = true;
        tile.color = featured ? kFeaturedColour : item.color;
        tile.icon = featured ? PosMenuIcon::starOutline : PosMenuIcon::none;
        break;
    }
    case MenuItemType::product:
        tile = productTile(item, context, inDeal);
        break;
    case MenuItemType::attribute:
        tile = attributeTile(item, context, inDeal);
        break;
    case MenuItemType::deals: {
        tile.kind = PosMenuTileKind::category;
        // The count is looked up under the fixed deals key, not the item's id. An unknown count
        // leaves the subtitle out instead of claiming 0 offers.
        const std::optional<int> count
            = context.counts ? context.counts->of(kDealsCountKey) : std::nullopt;
        if (count) {
            tile.subtitle = counted(*count, "offer", "offers");
        }
        tile.opensFurther = true;
        tile.color = kDealsColour;
        tile.icon = PosMenuIcon::offerTag;
        break;
    }
    case MenuItemType::deal: {
        tile.kind = PosMenuTileKind::deal;
        const auto *deal = item.record<Deal>();
        const QString description = deal ? deal->description.trimmed() : QString();
        if (!description.isEmpty()) {
            tile.subtitle = description;
        }
        tile.opensFurther = true;
        break;
    }
    case MenuItemType::dealLine:
        tile.kind = PosMenuTileKind::dealLine;
        tile.opensFurther = true;
        tile.enabled = item.enabled;
        tile.selected = item.dealLineSelected;
        break;
    case MenuItemType::productOption:
    case MenuItemType::productOptionValue:
        tile.kind = PosMenuTileKind::item;
        tile.opensFurther = item.hasChildren;
        tile.color = item.color;
        tile.enabled = item.enabled;
        break;
    }
    tile.id = item.itemId;
    tile.title = item.name;
    return tile;
}

QList<PosCrumb> posCrumbs(const QList<BreadcrumbSegment> &segments, const MenuIndexAction &onTap)
{
    QList<PosCrumb> crumbs;
    // Home alone is no trail. gridModel relies on the empty list to recognise the top level and to
    // title it "Menu".
    if (segments.size() < 2) {
        return crumbs;
    }
    crumbs.reserve(segments.size());
    for (qsizetype i = 0; i < segments.size(); ++i) {
        PosCrumb crumb { segments[i].label, {} };
        if (i + 1 < segments.size() && onTap) {
            // The segment's own index, not i: Home sits at 0 in the list but stands for -1. It is
            // copied out so the action does not refer to the list after this call.
            const int index = segments[i].index;
            crumb.action = [onTap, index] { onTap(index); };
        }
        crumbs.append(std::move(crumb));
    }
    return crumbs;
}

bool tapSnoozed(const MenuItem &item, const MenuPanelContext &context)
{
    if (!item.isSnoozed(context.snooze)) {
        return false;
    }
    // Even with no service or sheet the tap counts as handled: a snoozed item is never chosen by
    // falling through.
    if (context.snooze && context.sheets.showBringBackSheet) {
        context.sheets.showBringBackSheet(item);
    }
    return true;
}

QStringList countKeys(const QList<MenuItem> &railItems)
{
    QStringList keys;
    keys.reserve(railItems.size());
    for (const MenuItem &item : railItems) {
        // Has to pick the same key as railEntry and the deals tile, or their lookups miss.
        keys.append(item.type == MenuItemType::deals ? kDealsCountKey : item.itemId);
    }
    return keys;
}

namespace {

void rememberCategorySize(const MenuInputs &in, MenuCounts *counts)
{
    const QList<BreadcrumbSegment> &segments = in.breadcrumbSegments;
    // Only Home plus one category shows a category's own list; deeper levels or a mix with
    // subcategories would store a wrong size under the rail id. An empty list stores nothing, so
    // an earlier count stays.
    if (!counts || !in.selectedRailId || segments.size() != 2
        || segments.last().type != NavigationType::category || in.items.isEmpty()
        || !everyItemIs(in.items, MenuItemType::product, MenuItemType::deal)) {
        return;
    }
    // Deals shown in a category are not its products.
    const auto products = std::count_if(in.items.cbegin(), in.items.cend(),
        [](const MenuItem &item) { return item.type == MenuItemType::product; });
    // Seven products and two deals are remembered as 7; a list of deals alone as 0.
    counts->remember(*in.selectedRailId, int(products));
}

PosRailItem railEntry(const MenuItem &item, const MenuInputs &in, const MenuCounts *counts)
{
    const bool featured = item.itemId == kFeaturedId;
    const bool deals = item.type == MenuItemType::deals;
    PosRailItem entry;
    entry.id = item.itemId;
    entry.label = featured ? QStringLiteral("Featured") : item.name;
    if (item.type == MenuItemType::category && !featured) {
        entry.color = item.color;
    }
    entry.icon = deals ? PosMenuIcon::offerTag
        : featured     ? PosMenuIcon::starOutline
                       : PosMenuIcon::none;
    entry.selected = in.selectedRailId == item.itemId;
    if (counts) {
        entry.count = counts->of(deals ? kDealsCountKey : item.itemId);
    }
    return entry;
}

} // namespace

PosMenuGridModel gridModel(const MenuInputs &inputs, const MenuPanelContext &context)
{
    // Comes before the rail and the tiles are built, so that they can already show a size learned
    // from this very level.
    rememberCategorySize(inputs, context.counts);

    // The actions outlive this build: they hold their own copy of what they route.
    const auto in = std::make_shared<const MenuInputs>(inputs);
    const MenuTileContext tiles { context.symbol(), context.snooze, context.counts, in->isFeatured,
        in->parentColor };

    PosMenuGridModel model;
    model.breadcrumbs = posCrumbs(in->breadcrumbSegments, in->onBreadcrumbTap);
    model.isHome = model.breadcrumbs.isEmpty() && !in->selectedRailId;
    // The empty check is needed because everyItemIs accepts an empty list, which would then read
    // "0 categories" instead of "0 items".
    const bool allCategories = !in->items.isEmpty()
        && everyItemIs(in->items, MenuItemType::category, MenuItemType::deals);

    if (in->storeLabel || in->brandName) {
        model.brand = PosRailBrand { in->storeLabel ? *in->storeLabel : *in->brandName,
            kBrandColour, in->onBrandLongPress };
    }
    model.rail.reserve(in->railItems.size());
    for (const MenuItem &item : in->railItems) {
        model.rail.append(railEntry(item, *in, context.counts));
    }

    model.title
        = model.breadcrumbs.isEmpty() ? QStringLiteral("Menu") : model.breadcrumbs.last().label;
    if (allCategories) {
        const auto categories = std::count_if(in->items.cbegin(), in->items.cend(),
            [](const MenuItem &item) { return item.type == MenuItemType::category; });
        model.countLine = counted(categories, "category", "categories");
    } else {
        model.countLine = counted(in->items.size(), "item", "items");
    }
    model.noteLine = in->splitChargeText;

    model.tiles.reserve(in->items.size());
    for (const MenuItem &item : in->items) {
        model.tiles.append(tileFor(item, tiles));
    }

    model.onHome = in->onHome;
    model.onRailTap = [in](const QString &id) {
        const MenuItem *item = firstWithId(in->railItems, id);
        if (item && in->onRailTap) {
            in->onRailTap(*item);
        }
    };
    if (in->showBack) {
        model.onBack = in->onBack;
    }
    if (model.isHome) {
        model.onRepeatLastOrder = in->onRepeatLastOrder;
        model.repeatDisabledReason = in->repeatDisabledReason;
    }

    const MenuPanelContext panel = context;
    model.onTileTap = [in, panel](const QString &id) {
        const MenuItem *item = firstWithId(in->items, id);
        // An unknown id is dropped. A disabled part of a deal is refused before the snooze check,
        // so it does not raise the bring-back sheet.
        if (!item || (item->isDeal && !item->enabled)) {
            return;
        }
        if (tapSnoozed(*item, panel)) {
            return;
        }
        if (in->onItemTap) {
            in->onItemTap(*item);
        }
    };
    model.onTileLongPress = [in, panel](const QString &id) {
        const MenuItem *item = firstWithId(in->items, id);
        // Only items that staff can snooze have a reference, so a press on a category or a deal
        // does nothing.
        if (item && item->snoozeRef() && panel.snooze && panel.sheets.showSnoozeSheet) {
            panel.sheets.showSnoozeSheet(*item);
        }
    };

    if (context.snooze && context.snooze->supported()) {
        const auto snoozed = context.snooze->snoozedItems().size();
        // The button stays at zero, without a number; three snoozed items make it "Snoozed (3)".
        model.snoozedLabel = snoozed == 0 ? QStringLiteral("Snoozed")
                                          : QStringLiteral("Snoozed (%1)").arg(snoozed);
        model.onSnoozed = context.sheets.showSnoozedListSheet;
    }
    model.emptyText = QStringLiteral("Nothing here yet");
    return model;
}

} // namespace PosMenu
