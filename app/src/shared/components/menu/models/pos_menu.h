#pragma once

#include "shared/components/menu/models/menu_inputs.h"

#include <QStringList>

// Which view the menu panel shows.
enum class MenuPanelView { grid, options, dealBuilder };

// What a tile depends on besides its item.
struct MenuTileContext
{
    QString currencySymbol;
    const MenuSnoozeService *snooze = nullptr;
    const MenuCounts *counts = nullptr;
    bool isFeatured = false; // the level is the "featured" category: products show why
    std::optional<ArgbColor> parentColor; // given to attribute tiles
};

// The menu panel's helpers, shared by the grid, the options panel and the deal builder.
namespace PosMenu {

inline const QString kFeaturedId = QStringLiteral("featured");
inline const QString kDealsCountKey = QStringLiteral("deals");
inline constexpr ArgbColor kBrandColour = 0xFFC8312Bu;
inline constexpr ArgbColor kFeaturedColour = 0xFFE0842Cu;
inline constexpr ArgbColor kDealsColour = 0xFF6B21A8u;

MenuPanelView viewFor(const MenuInputs &inputs);

// "£4.50": the symbol and the amount with two decimals.
QString money(const QString &symbol, double amount);
// A product with sizes starts "from " its cheapest priced size (its own price when no size has a
// price above 0); any other product shows its price.
QString productPriceText(const Product &product, const QString &symbol);

PosMenuTile tileFor(const MenuItem &item, const MenuTileContext &context, bool inDeal = false);
// The trail with "Home" first; none below two segments. Every crumb but the last calls `onTap`
// with its path index (-1 for Home).
QList<PosCrumb> posCrumbs(const QList<BreadcrumbSegment> &segments, const MenuIndexAction &onTap);
// A tap on a snoozed item asks to bring it back instead of choosing it. True when the item was
// snoozed, so the tap must do nothing else.
bool tapSnoozed(const MenuItem &item, const MenuPanelContext &context);

// The keys the rail's counts are kept under, in rail order.
QStringList countKeys(const QList<MenuItem> &railItems);

PosMenuGridModel gridModel(const MenuInputs &inputs, const MenuPanelContext &context);

} // namespace PosMenu
