#pragma once

#include "pages/create_order/state/model/action_debouncer.h"
#include "pages/create_order/state/model/menu_levels.h"
#include "server/dto/requests/cart_requests.h"
#include "server/dto/virtual_brand.h"
#include "shared/components/menu/models/menu_item.h"
#include "shared/components/menu/models/selected_side.h"
#include "shared/ports/screen_ui_port.h"
#include "utils/timers.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class DealService;
class MenuSnoozeService;
class MenuService;
class NavigationController;

// What an add of a product to the order came to. Only `added` put anything in the cart.
enum class AddOutcome {
    added,
    snoozed, // the product is off sale; nothing was sent
    failed, // the server refused it or could not be reached; the add has told staff
    dropped, // overtaken (the cart was reset or replaced meanwhile)
};

// A short message for the snack bar under the menu.
using MenuNotice = ScreenNotice;

// A load that failed with something other than a network failure.
struct MenuLoadError
{
    std::exception_ptr error;
    QString message;
};

// The menu side of the order-taking screen's state: which level is current, what it shows and
// the deal and option choices being made there.
struct MenuLevelState
{
    std::optional<MenuItem> currentItem; // none at the root
    QList<MenuItem> parentItems; // root first
    QList<MenuItem> rootItems; // the category rail
    QList<MenuItem> menuItems;
    bool menuLoading = false;
    std::optional<MenuLoadError> menuError;
    QHash<QString, SelectedSide> selectedSides; // by side id
    bool hasSelectedSides = false; // none versus an empty map
    std::optional<QString> openSideId; // the key in selectedSides of the group being edited
    quint64 menuRevision = 0;
    QList<Deal> deals;
    DealProgress deal;
    QList<VirtualBrand> brands;
    std::optional<VirtualBrand> selectedBrand;
    std::optional<QString> selectedBrandId;
    bool editMode = false;

    const SelectedSide *openSide() const;
};

// What the screen lends the menu: the services (looked up on every load, so a replaced service is
// used from the next load on), the menu path, and the screen's own operations.
struct MenuNavigatorDeps
{
    std::function<std::shared_ptr<MenuService>()> menuService;
    std::function<std::shared_ptr<DealService>()> dealService;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Timers> timers = Timers::eventLoop();
    const MenuSnoozeService *snooze = nullptr; // starts snoozed defaults taken off; may be none
    // Adds a product to the order and says how that went.
    std::function<QCoro::Task<AddOutcome>(MenuItem)> addProduct;
    // Puts a chosen item into the deal being built.
    std::function<QCoro::Task<void>(MenuItem)> applyDeal;
    // Saves the line being edited with the current choices.
    std::function<QCoro::Task<void>()> handleSaveEditedCartItem;
    // Ends an edit: the screen drops its edited line and quantity.
    std::function<void()> endEdit;
    // Drops the lines of the deal request being put together.
    std::function<void()> dropDealRequest;
    // Stores the brand choice (memory and preferences).
    std::function<QCoro::Task<void>(QString)> storeBrandChoice;
    // Tells the rest of the terminal that the brand changed.
    std::function<void()> announceBrandChanged;
    // Runs on the items of every applied load (the automatic deal step).
    std::function<void(const QList<MenuItem> &)> afterLoad;
};

// The menu levels of the order-taking screen: loads each level after a short debounce, shows the
// loading view only when a load outlasts the spinner delay, and keeps the rail, the breadcrumb
// path, home, back and the brand in step. Every load carries a sequence number and only the
// newest applies, so the items of one level never show under another level's title. Widget-free:
// views watch `changed` (a full rebuild), `menuChanged` (menu-only) and `notice`.
class MenuNavigator : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds loadDelay { 50 };
    static constexpr std::chrono::milliseconds spinnerDelay { 200 };
    static constexpr std::chrono::milliseconds actionDelay { 250 };

    explicit MenuNavigator(MenuNavigatorDeps deps, QObject *parent = nullptr);
    ~MenuNavigator() override;

    const MenuLevelState &state() const { return m_state; }
    bool isMounted() const { return m_mounted; }
    void setMounted(bool mounted) { m_mounted = mounted; }
    // Stops every waiting action and timer; answers still on their way change nothing.
    void dispose();
    // Whether a tile action, an Add or a load is waiting (the screen's busy check).
    bool hasPendingAction() const;
    // An Add was tapped and has not been answered yet: the Add button shows it is busy.
    bool isAdding() const { return m_adding; }
    // Runs the tile taps and the Add still in their quiet time now, so that what they add joins
    // the cart's chain before anything that waits for the chain (leaving the level, Send, Pay).
    void settleUserActions();

    // The brands and the selected one, as the configuration holds them.
    void setBrands(QList<VirtualBrand> brands, std::optional<VirtualBrand> selected);
    void setSelectedBrandId(std::optional<QString> brandId) { m_state.selectedBrandId = brandId; }
    void setEditMode(bool editing) { m_state.editMode = editing; }
    // The deal builder's own changes to the deal in progress.
    void setDealProgress(DealProgress deal);

    void refreshMenu();
    void reloadRail();
    void retry();
    // Runs a menu-only change and bumps the menu revision.
    void setMenuState(const std::function<void(MenuLevelState &)> &change);

    // The panel's gestures.
    void onTileTap(const MenuItem &item);
    void onAdd();
    void onIncrease();
    void onDecrease();
    void onBack();
    void onHomeTap();
    void onRailTap(const MenuItem &item);
    void onBreadcrumbTap(int index);
    // The id of the selected rail entry.
    std::optional<QString> selectedRailId() const;

    bool hasMultipleBrands() const { return m_state.brands.size() > 1; }
    // A pick from the brand sheet; the current brand or an unknown id changes nothing.
    QCoro::Task<void> pickBrand(QString brandId);
    QCoro::Task<void> onBrandChanged(QString brandId);
    void onMenuUpdated();
    // The header's menu-search pick.
    QCoro::Task<void> navigateToProduct(QString categoryId, QString productId);

    // The option requests of the product being put together, group by group in the order the
    // groups show on the menu; empty unless `item` is that product (a search pick adds another
    // product without the choices on show).
    QList<AddProductOptionRequest> chosenOptions(const MenuItem &item) const;
    // A product went into the cart: its choices are dropped, the menu goes back to the nearest
    // category above it (returnToCategoryAfterAdd) and that level is loaded again.
    void afterAdd();
    // Inside a category: stays. Otherwise back to the last category above (its trail laid again
    // from the root), or to the root when there is none.
    void returnToCategoryAfterAdd();

Q_SIGNALS:
    void changed();
    void menuChanged();
    void notice(const MenuNotice &notice);
    void addingChanged(bool adding);

private:
    QCoro::Task<void> runAdd(MenuItem product);
    void setAdding(bool adding);
    QCoro::Task<void> runLoad(quint64 sequence);
    QCoro::Task<void> runRailLoad(quint64 sequence);
    QCoro::Task<void> runAction(MenuItem item, bool forAdd);
    void applyLevel(MenuLevel level);
    void trackNavigation(const MenuItem &item);
    void clearPath();
    void resetToRoot(); // home's state change, without the refresh
    void dropChoices();
    void abandonDeal();
    void endEdit();
    // The load's warning sits under the menu; the search pick's notices float above it.
    void show(MenuNotice::Tone tone, QString text, std::chrono::milliseconds duration,
        bool floating = true);
    void start(QCoro::Task<void> &&task);
    MenuLevels levels() const;

    MenuNavigatorDeps m_deps;
    MenuLevelState m_state;
    ActionDebouncer m_debouncer;
    Timers::Handle m_spinner;
    bool m_mounted = true;
    bool m_adding = false; // from the Add tap until its add has been answered
    bool m_addRunning = false; // the add itself is under way
    quint64 m_loadSequence = 0;
    quint64 m_railSequence = 0;
};
