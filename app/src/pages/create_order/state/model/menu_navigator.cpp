/*
 * Walks the menu one level at a time: gestures change the current item and its chain of parents,
 * then ask for a reload, and the loaded level is written into one shared state that views read
 * after a signal. A load, a tile action or an Add first waits out a quiet time in the debouncer,
 * then runs as a detached coroutine. Sequence numbers decide whether an answer may still be
 * applied, because gestures can move the level while a request is under way. Waiting actions are
 * settled before the level, deal or edit they depend on is reset. The breadcrumb trail is written
 * alongside, and a failure there never stops the menu.
 */
#include "pages/create_order/state/model/menu_navigator.h"

#include "cache/navigation_controller.h"
#include "server/deal_service.h"
#include "server/error_texts.h"
#include "server/menu_service.h"
#include "utils/logging.h"

#include <QPointer>

#include <stdexcept>

namespace {

const QString kUnableToLoad
    = QStringLiteral("Unable to load menu. Please check your internet connection.");
constexpr std::chrono::milliseconds kLoadNoticeTime { 3000 };

// Path changes are quick local writes; one that fails leaves the trail as it was.
QCoro::Task<void> guardedPath(QCoro::Task<void> change)
{
    // The task runs detached, so an exception is logged here and goes no further. The caller has
    // already changed the menu level and does not wait for the trail.
    try {
        co_await std::move(change);
    } catch (...) {
        utils::logWarning(QStringLiteral("Menu path not updated: %1")
                              .arg(humanizeError(std::current_exception())));
    }
}

} // namespace

// Gives null both when no group is open and when the open id has no entry in selectedSides. A
// non-null result therefore proves that the key exists, which the callers rely on before they
// dereference find().
const SelectedSide *MenuLevelState::openSide() const
{
    if (!openSideId) {
        return nullptr;
    }
    const auto it = selectedSides.constFind(*openSideId);
    return it == selectedSides.constEnd() ? nullptr : &it.value();
}

MenuNavigator::MenuNavigator(MenuNavigatorDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_debouncer(m_deps.timers)
{ }

MenuNavigator::~MenuNavigator()
{
    dispose();
}

// Coroutines already under way cannot be cancelled, so both sequence numbers move on: a load that
// answers later finds its own number outdated and leaves without touching the state.
void MenuNavigator::dispose()
{
    m_mounted = false;
    m_debouncer.cancelAll();
    m_spinner.reset();
    ++m_loadSequence;
    ++m_railSequence;
}

// Tile taps are checked by kind because each tile waits under its own key. The Add needs the flag
// as well as its key: once the quiet time is over nothing is pending in the debouncer, yet the
// request may still be unanswered.
bool MenuNavigator::hasPendingAction() const
{
    return m_debouncer.pending(debounce_keys::menuLoad)
        || m_debouncer.pendingKind(debounce_keys::tileTap)
        || m_debouncer.pending(debounce_keys::add) || m_adding;
}

// Emits no signal; views pick the new values up with the next one.
void MenuNavigator::setBrands(QList<VirtualBrand> brands, std::optional<VirtualBrand> selected)
{
    m_state.brands = std::move(brands);
    m_state.selectedBrand = std::move(selected);
}

void MenuNavigator::setDealProgress(DealProgress deal)
{
    m_state.deal = std::move(deal);
}

MenuLevels MenuNavigator::levels() const
{
    return MenuLevels(m_deps.menuService(), m_deps.dealService());
}

// The task is not tied to the life of this object; only the empty callback is. A coroutine that
// uses members after a co_await must therefore check a QPointer first, as runLoad, runRailLoad and
// runAdd do.
void MenuNavigator::start(QCoro::Task<void> &&task)
{
    QCoro::connect(std::move(task), this, [] {});
}

void MenuNavigator::show(
    MenuNotice::Tone tone, QString text, std::chrono::milliseconds duration, bool floating)
{
    if (!m_mounted) {
        return;
    }
    Q_EMIT notice(MenuNotice { tone, std::move(text), duration, floating });
}

void MenuNavigator::refreshMenu()
{
    m_spinner.reset();
    // Taken at once, not when the debounce fires, so a load already under way is outdated from
    // this moment and cannot fill the new level with the old level's items.
    const quint64 sequence = ++m_loadSequence;
    if (m_mounted) {
        m_state.menuError.reset();
        // With nothing on screen the loading view shows immediately. Otherwise the old items stay
        // until the spinner delay has passed: a load starts 50 ms after the request, so one that
        // takes 100 ms ends at 150 ms, before the spinner is due at 200 ms.
        m_state.menuLoading = m_state.menuItems.isEmpty();
        Q_EMIT changed();
    }
    if (!m_state.menuItems.isEmpty()) {
        // A load that ends before this fires never shows the loading view over the menu.
        m_spinner = m_deps.timers->after(spinnerDelay, [this] {
            if (m_mounted) {
                m_state.menuLoading = true;
                Q_EMIT changed();
            }
        });
    }
    m_debouncer.debounce(
        debounce_keys::menuLoad, loadDelay, [this, sequence] { start(runLoad(sequence)); });
}

QCoro::Task<void> MenuNavigator::runLoad(quint64 sequence)
{
    QPointer<MenuNavigator> self(this);
    // Kept in the coroutine frame so that the services it shares stay alive until the answer is
    // in, even if the screen is given others meanwhile.
    const MenuLevels reader = levels();
    std::exception_ptr failure;
    try {
        MenuLevel level
            = co_await reader.getChildItems(m_state.currentItem, m_state.deals, m_state.deal);
        if (!self || sequence != m_loadSequence) {
            co_return; // overtaken: a newer load decides what is shown
        }
        m_spinner.reset();
        if (m_mounted) {
            applyLevel(std::move(level));
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked again because a failure can also arrive late: an outdated load must not put its
    // error or warning over the level that replaced it.
    if (!self || sequence != m_loadSequence) {
        co_return;
    }
    m_spinner.reset();
    if (!m_mounted) {
        co_return;
    }
    // A network failure leaves the items in place and only warns. Any other failure is stored as
    // menuError for the view to show.
    m_state.menuLoading = false;
    if (isNetworkFailure(failure)) {
        Q_EMIT changed();
        show(MenuNotice::Tone::warning, kUnableToLoad, kLoadNoticeTime, false);
        co_return;
    }
    m_state.menuError = MenuLoadError { failure, humanizeError(failure) };
    Q_EMIT changed();
    utils::logError(failure);
}

void MenuNavigator::applyLevel(MenuLevel level)
{
    m_state.menuLoading = false;
    m_state.menuItems = std::move(level.items);
    if (level.deals) {
        m_state.deals = std::move(*level.deals);
    }
    // dealLines marks that a deal was opened, so the deal and its lines are replaced together and
    // never mix two deals.
    if (level.dealLines) {
        m_state.deal.selectedDeal = std::move(level.selectedDeal);
        m_state.deal.dealLines = std::move(*level.dealLines);
    }
    if (level.activeDealLine) {
        m_state.deal.activeDealLine = std::move(level.activeDealLine);
    }
    if (level.optionGroups) {
        // Choices are built only the first time a product's options load. A reload of the same
        // level finds hasSelectedSides set and keeps what was picked; dropChoices clears the flag
        // when the level is left.
        if (!m_state.hasSelectedSides) {
            m_state.selectedSides.clear();
            for (const Side &side : *level.optionGroups) {
                if (side.id) {
                    m_state.selectedSides.insert(*side.id, SelectedSide(side, m_deps.snooze));
                }
            }
            m_state.hasSelectedSides = true;
        }
        // The groups arrive sorted with required ones first, so the group opened by default is one
        // that must be answered, if there is any. A group the operator already opened stays open.
        if (!m_state.openSideId && !level.optionGroups->isEmpty()) {
            const std::optional<QString> &first = level.optionGroups->first().id;
            if (first && m_state.selectedSides.contains(*first)) {
                m_state.openSideId = first;
            }
        }
    }
    // Must come after the deal line has been applied: with a deal line active, a level without a
    // current item is the deal's line list and not the root, and it must not replace the rail.
    if (!m_state.currentItem && !m_state.deal.activeDealLine) {
        m_state.rootItems = m_state.menuItems;
        ++m_railSequence; // an older rail load must not overwrite this
    }
    Q_EMIT changed();
    // Runs last, when the state is complete and views have been told, because the callback may act
    // on the new items.
    if (m_deps.afterLoad) {
        m_deps.afterLoad(m_state.menuItems);
    }
}

void MenuNavigator::reloadRail()
{
    start(runRailLoad(++m_railSequence));
}

QCoro::Task<void> MenuNavigator::runRailLoad(quint64 sequence)
{
    QPointer<MenuNavigator> self(this);
    const MenuLevels reader = levels();
    try {
        // Always the root: a deal's line list never replaces the rail.
        DealProgress noDeal;
        MenuLevel level
            = co_await reader.getChildItems(std::nullopt, m_state.deals, std::move(noDeal));
        // At the root the main load writes the rail itself, so this answer is used only while a
        // level below the root is open.
        if (!self || sequence != m_railSequence || !m_mounted || !m_state.currentItem) {
            co_return;
        }
        m_state.rootItems = std::move(level.items);
        Q_EMIT changed();
    } catch (...) {
        // The rail stays as it was.
    }
}

void MenuNavigator::retry()
{
    m_state.menuError.reset();
    refreshMenu();
}

// Runs the change synchronously, so callers may capture references and pointers in it. It emits
// menuChanged and not changed, which spares views a full rebuild.
void MenuNavigator::setMenuState(const std::function<void(MenuLevelState &)> &change)
{
    if (!m_mounted) {
        return;
    }
    change(m_state);
    ++m_state.menuRevision;
    Q_EMIT menuChanged();
}

// The three fields go together: a cleared map with hasSelectedSides still set would read as a
// product whose choices are loaded and empty, and applyLevel would not fill it again.
void MenuNavigator::dropChoices()
{
    m_state.selectedSides.clear();
    m_state.hasSelectedSides = false;
    m_state.openSideId.reset();
}

void MenuNavigator::abandonDeal()
{
    m_state.deal = DealProgress {};
    if (m_deps.dropDealRequest) {
        m_deps.dropDealRequest();
    }
}

void MenuNavigator::endEdit()
{
    if (!m_state.editMode) {
        return;
    }
    // Cleared before the callback, so a nested call returns early and the screen is told once per
    // edit.
    m_state.editMode = false;
    if (m_deps.endEdit) {
        m_deps.endEdit();
    }
}

void MenuNavigator::settleUserActions()
{
    // A tile tap or Add still waiting was made on the level being left: it runs now, for what was
    // tapped, before the level changes. A tap is never lost to the next one.
    m_debouncer.runKindNow(debounce_keys::tileTap);
    m_debouncer.runKindNow(debounce_keys::add);
    // Running the waiting Add either starts it, which sets m_addRunning before the first wait, or
    // drops it. A started Add keeps the button busy until runAdd ends.
    if (!m_addRunning) {
        setAdding(false);
    }
}

void MenuNavigator::clearPath()
{
    if (m_deps.navigation) {
        start(guardedPath(m_deps.navigation->clearPath()));
    }
}

void MenuNavigator::trackNavigation(const MenuItem &item)
{
    if (!m_deps.navigation) {
        return;
    }
    NavigationController &path = *m_deps.navigation;
    switch (item.type) {
    case MenuItemType::category:
        start(guardedPath(path.navigateToCategory(item.name, item.itemId)));
        break;
    case MenuItemType::product:
        start(guardedPath(path.navigateToProduct(item.name, item.itemId)));
        break;
    case MenuItemType::attribute:
        start(guardedPath(path.navigateToAttribute(item.name, item.itemId)));
        break;
    // Other item types, such as deals and deal lines, leave no entry in the trail.
    default:
        break;
    }
}

void MenuNavigator::onTileTap(const MenuItem &item)
{
    if (item.type == MenuItemType::productOptionValue) {
        const ProductOptionCustomValue *value = item.record<ProductOptionCustomValue>();
        if (!value || !m_state.openSide()) {
            return; // a value tile only shows while its group is open
        }
        setMenuState([value](MenuLevelState &s) {
            SelectedSide &side = s.selectedSides.find(*s.openSideId).value();
            if (side.isSelected(*value)) {
                side.deselect(*value);
            } else {
                side.select(*value);
            }
        });
        return;
    }
    if (item.type == MenuItemType::productOption) {
        // Tapping a group switches the open one; an id without an entry in selectedSides closes
        // the open group instead.
        setMenuState([&item](MenuLevelState &s) {
            s.openSideId = s.selectedSides.contains(item.itemId)
                ? std::optional<QString>(item.itemId)
                : std::nullopt;
        });
        return;
    }
    dropChoices();
    if (item.hasChildren) {
        settleUserActions();
        if (m_state.currentItem) {
            m_state.parentItems.append(*m_state.currentItem);
        }
        m_state.currentItem = item;
        trackNavigation(item);
        Q_EMIT changed();
        refreshMenu();
        return;
    }
    Q_EMIT changed();
    // The item is copied because the tapped tile may be gone when the timer fires. The item id is
    // part of the key, so taps on different tiles wait side by side.
    m_debouncer.debounce(debounce_keys::tileTapOf(item.itemId), actionDelay,
        [this, item] { start(runAction(item, false)); });
}

void MenuNavigator::onAdd()
{
    // One Add at a time: the button is busy from the tap until the add has been answered.
    if (!m_state.currentItem || !m_state.hasSelectedSides || m_adding) {
        return;
    }
    const MenuItem product = *m_state.currentItem;
    // Set before the quiet time starts, so a second tap within it is refused by the check above.
    setAdding(true);
    m_debouncer.debounce(debounce_keys::add, actionDelay, [this, product] {
        // The level may have changed meanwhile: an Add runs only for the product it was tapped
        // on, never for a category the menu returned to.
        const bool stillShown = m_state.currentItem && m_state.hasSelectedSides
            && m_state.currentItem->itemId == product.itemId
            && m_state.currentItem->type == product.type && product.type != MenuItemType::category;
        if (!stillShown) {
            setAdding(false);
            return;
        }
        start(runAdd(product));
    });
}

QCoro::Task<void> MenuNavigator::runAdd(MenuItem product)
{
    const QPointer<MenuNavigator> self(this);
    m_addRunning = true;
    co_await runAction(std::move(product), true);
    // runAction lets no exception out, so the flags are reset after a failed add too. The object
    // may have been destroyed during the wait, hence the check.
    if (self) {
        m_addRunning = false;
        setAdding(false);
    }
}

void MenuNavigator::setAdding(bool adding)
{
    if (m_adding == adding) {
        return;
    }
    m_adding = adding;
    Q_EMIT addingChanged(adding);
}

QCoro::Task<void> MenuNavigator::runAction(MenuItem item, bool forAdd)
{
    try {
        // Saving an edit comes first, but only for Add. After that an Add looks at whether the
        // product itself belongs to a deal, while a tile tap looks at whether a deal is open: a
        // plain tile tapped with a deal open goes to applyDeal, and without one to addProduct.
        if (forAdd && m_state.editMode && m_deps.handleSaveEditedCartItem) {
            co_await m_deps.handleSaveEditedCartItem();
        } else if ((forAdd ? item.isDeal : m_state.deal.selectedDeal.has_value())
            && m_deps.applyDeal) {
            co_await m_deps.applyDeal(std::move(item));
        } else if (m_deps.addProduct) {
            co_await m_deps.addProduct(std::move(item));
        }
    } catch (...) {
        utils::logError(std::current_exception());
    }
}

void MenuNavigator::onIncrease()
{
    if (m_state.openSide()) {
        setMenuState([](MenuLevelState &s) { s.selectedSides.find(*s.openSideId)->increase(); });
    }
}

void MenuNavigator::onDecrease()
{
    if (m_state.openSide()) {
        setMenuState([](MenuLevelState &s) { s.selectedSides.find(*s.openSideId)->decrease(); });
    }
}

// With parents A and B above C, B becomes current and A the only parent. Without parents the menu
// returns to the root, which also gives up the deal and the edit. Settling comes first because a
// waiting Add checks the current item and its choices before it runs.
void MenuNavigator::onBack()
{
    settleUserActions();
    dropChoices();
    if (!m_state.parentItems.isEmpty()) {
        m_state.currentItem = m_state.parentItems.takeLast();
    } else {
        m_state.currentItem.reset();
        abandonDeal();
        endEdit();
    }
    // The trail follows: it is laid again along the levels still open, as walking down them
    // laid it.
    clearPath();
    for (const MenuItem &item : std::as_const(m_state.parentItems)) {
        trackNavigation(item);
    }
    if (m_state.currentItem) {
        trackNavigation(*m_state.currentItem);
    }
    Q_EMIT changed();
    refreshMenu();
}

void MenuNavigator::resetToRoot()
{
    // Must precede the resets: the waiting actions read the current item, the deal and the edit
    // mode to decide what they do.
    settleUserActions();
    m_state.parentItems.clear();
    m_state.currentItem.reset();
    abandonDeal();
    dropChoices();
    endEdit();
}

void MenuNavigator::onHomeTap()
{
    clearPath();
    if (m_mounted) {
        resetToRoot();
        Q_EMIT changed();
    }
    refreshMenu();
}

void MenuNavigator::onRailTap(const MenuItem &item)
{
    onHomeTap();
    if (m_mounted) {
        m_state.currentItem = item;
        trackNavigation(item);
        Q_EMIT changed();
        // Overtakes the root load that onHomeTap has just requested, so only the tapped category's
        // items are applied.
        refreshMenu();
    }
}

void MenuNavigator::onBreadcrumbTap(int index)
{
    if (m_deps.navigation) {
        start(guardedPath(m_deps.navigation->navigateToBreadcrumb(index)));
    }
    if (index < 0) {
        onHomeTap();
        return;
    }
    if (!m_mounted) {
        return;
    }
    settleUserActions();
    // Cuts the chain after the tapped entry, then takes that entry off as the current item. With
    // parents A and B, index 0 removes B and makes A current with no parents left.
    while (m_state.parentItems.size() > index + 1) {
        m_state.parentItems.removeLast();
    }
    if (m_state.parentItems.isEmpty()) {
        m_state.currentItem.reset();
    } else {
        m_state.currentItem = m_state.parentItems.takeLast();
    }
    dropChoices();
    Q_EMIT changed();
    refreshMenu();
}

std::optional<QString> MenuNavigator::selectedRailId() const
{
    // The first parent is the entry chosen at the root, however deep the menu is now. One level
    // down there are no parents yet and the current item is that entry.
    if (!m_state.parentItems.isEmpty()) {
        return m_state.parentItems.first().itemId;
    }
    if (m_state.currentItem) {
        return m_state.currentItem->itemId;
    }
    return std::nullopt;
}

QList<AddProductOptionRequest> MenuNavigator::chosenOptions(const MenuItem &item) const
{
    QList<AddProductOptionRequest> options;
    if (!m_state.hasSelectedSides || !m_state.currentItem
        || m_state.currentItem->itemId != item.itemId || m_state.currentItem->type != item.type) {
        return options;
    }
    QStringList order;
    for (const MenuItem &tile : m_state.menuItems) {
        if (tile.type == MenuItemType::productOption && m_state.selectedSides.contains(tile.itemId)
            && !order.contains(tile.itemId)) {
            order.append(tile.itemId);
        }
    }
    // Groups without a tile on the current level follow, sorted by id because a QHash has no
    // stable key order. With tiles B and A and choices for A, B and C the result is B, A, C.
    QStringList rest = m_state.selectedSides.keys();
    rest.sort();
    for (const QString &id : std::as_const(rest)) {
        if (!order.contains(id)) {
            order.append(id);
        }
    }
    for (const QString &id : std::as_const(order)) {
        options.append(m_state.selectedSides.constFind(id).value().toRequest());
    }
    return options;
}

void MenuNavigator::afterAdd()
{
    if (!m_mounted) {
        return;
    }
    dropChoices();
    // Must run before the refresh, which loads whatever level is current when its debounce fires.
    returnToCategoryAfterAdd();
    Q_EMIT changed();
    refreshMenu();
}

void MenuNavigator::returnToCategoryAfterAdd()
{
    if (!m_mounted
        || (m_state.currentItem && m_state.currentItem->type == MenuItemType::category)) {
        return;
    }
    qsizetype found = -1;
    // Searches from the deepest parent upwards, so the nearest category wins. With category A,
    // category B and product C above the current item, B becomes current and A stays as its
    // parent.
    for (qsizetype i = m_state.parentItems.size() - 1; i >= 0 && found < 0; --i) {
        if (m_state.parentItems.at(i).type == MenuItemType::category) {
            found = i;
        }
    }
    clearPath();
    if (found < 0) {
        m_state.parentItems.clear();
        m_state.currentItem.reset();
        return;
    }
    // Copied out before the erase, which removes this entry along with everything below it.
    m_state.currentItem = m_state.parentItems.at(found);
    m_state.parentItems.erase(m_state.parentItems.begin() + found, m_state.parentItems.end());
    for (const MenuItem &item : std::as_const(m_state.parentItems)) {
        trackNavigation(item);
    }
    trackNavigation(*m_state.currentItem);
}
