#pragma once

#include "cache/navigation_controller.h"
#include "shared/components/menu/models/menu_item.h"
#include "shared/components/menu/models/menu_view_models.h"
#include "shared/components/menu/models/selected_side.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class MenuCounts;
class MenuSnoozeService;
class FlagController;

using MenuItemAction = std::function<void(const MenuItem &item)>;
using MenuIndexAction = std::function<void(int index)>;

// What the order-taking screen gives the menu panel on every rebuild. The panel keeps no state:
// it turns these into the model of one view and calls back through the actions, any of which may
// be none.
struct MenuInputs
{
    bool showBack = false;
    bool sidesComplete = false;
    bool showStepper = false;
    bool showOptions = false;
    std::optional<SelectedSide> selectedSide; // the focused option group
    std::optional<QString> focusedValueId;
    // Option value id to chosen quantity over every group of the product.
    std::optional<QHash<qint64, int>> chosenQuantities;
    QList<MenuItem> items;
    std::optional<bool> isDeal;
    std::optional<QString> dealId;
    std::optional<QString> dealLineId;
    bool isEditing = false;
    bool isFeatured = false;
    MenuAction onHome;
    MenuAction onBrandLongPress;
    std::optional<QString> brandName;
    MenuAction onBack;
    MenuAction onAdd;
    MenuAction onIncrease;
    MenuAction onDecrease;
    MenuItemAction onItemTap;
    // The menu path's trail as the navigation controller gives it ("Home" first).
    QList<BreadcrumbSegment> breadcrumbSegments;
    MenuIndexAction onBreadcrumbTap;
    QList<MenuItem> railItems;
    std::optional<QString> selectedRailId;
    std::optional<QString> storeLabel;
    MenuAction onRepeatLastOrder;
    std::optional<QString> repeatDisabledReason;
    MenuItemAction onRailTap;
    std::optional<ArgbColor> parentColor;
    std::optional<QString> splitChargeText;
    std::optional<QString> productDescription;
    std::optional<double> basePrice;
    std::optional<Deal> deal;
    QList<DealLine> dealLines;
    QList<DealLine> completedDealLines;
    std::optional<DealLine> currentDealLine;
    QStringList dealStepSummaries;
    std::optional<QString> halfSizeLabel;
    std::optional<MenuItemType> currentItemType;
    MenuAction onCancelDeal;
    MenuIndexAction onReopenDealLine;
};

// The snooze sheets the panel opens (filled by the snooze screens; none does nothing).
struct MenuSnoozeSheets
{
    MenuItemAction showSnoozeSheet;
    MenuItemAction showBringBackSheet;
    MenuAction showSnoozedListSheet;
};

// What the panel reads from the running program, passed in by the screen.
struct MenuPanelContext
{
    std::optional<QString> currencySymbol; // the configuration's; "£" when unset
    const MenuSnoozeService *snooze = nullptr; // none where the service is not available
    MenuCounts *counts = nullptr; // the remembered category sizes; none remembers nothing
    const FlagController *menuController = nullptr; // none when it is not registered
    MenuSnoozeSheets sheets;

    QString symbol() const;
};
