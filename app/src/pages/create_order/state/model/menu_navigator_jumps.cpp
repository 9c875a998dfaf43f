// The brand switch, the menu update and the search pick: the jumps that come from outside the
// menu panel.
#include "pages/create_order/state/model/menu_navigator.h"

#include "cache/cached_menu_service.h"
#include "cache/navigation_controller.h"
#include "server/error_texts.h"
#include "server/menu_service.h"

#include <QPointer>

#include <stdexcept>

namespace {

// Both notice times are milliseconds: a finished jump shows its notice for 2 seconds, a failed one
// for 3.
constexpr std::chrono::milliseconds kPickNoticeTime { 2000 };
constexpr std::chrono::milliseconds kPickFailedTime { 3000 };

// Returns a pointer into the given list, so the list must outlive it; the callers keep theirs as a
// named local for that reason. With duplicate ids the first match wins, and an id that is not
// listed gives nullptr.
const Category *findCategory(const QList<Category> &categories, const QString &id)
{
    for (const Category &c : categories) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

} // namespace

// Filters a pick before onBrandChanged() does the work. With brands A and B and A on show, picking
// A returns early, picking B goes on, and picking C does nothing because it is not in
// m_state.brands.
QCoro::Task<void> MenuNavigator::pickBrand(QString brandId)
{
    if (!m_mounted || !hasMultipleBrands()) {
        co_return;
    }
    if (m_state.selectedBrand && m_state.selectedBrand->id == brandId) {
        co_return; // the brand on show: nothing to reload
    }
    bool known = false;
    for (const VirtualBrand &brand : m_state.brands) {
        known = known || brand.id == brandId;
    }
    if (known) {
        co_await onBrandChanged(std::move(brandId));
    }
}

QCoro::Task<void> MenuNavigator::onBrandChanged(QString brandId)
{
    // The navigator can be destroyed while the choice is being stored, so members are touched
    // after the await only if this pointer still holds.
    QPointer<MenuNavigator> self(this);
    if (m_deps.storeBrandChoice) {
        co_await m_deps.storeBrandChoice(brandId);
        if (!self) {
            co_return;
        }
    }
    // The id and the cached service's brand change even when the panel is not mounted; just the
    // visible state below depends on m_mounted. The switch comes before refreshMenu() so that the
    // refresh runs with the new brand set.
    m_state.selectedBrandId = brandId;
    // The cast gives null when the menu service is not a cached one, and there is then no brand to
    // switch.
    if (auto cached = std::dynamic_pointer_cast<CachedMenuService>(m_deps.menuService())) {
        cached->switchBrand(brandId);
    }
    clearPath();
    if (m_mounted) {
        // Cleared before the search, so an id missing from the list leaves no brand selected
        // instead of the previous one.
        m_state.selectedBrand.reset();
        for (const VirtualBrand &brand : m_state.brands) {
            if (brand.id == brandId) {
                m_state.selectedBrand = brand;
            }
        }
        resetToRoot();
        m_state.deals.clear();
        Q_EMIT changed();
    }
    ++m_railSequence; // a rail read for the previous brand must not land
    refreshMenu();
    if (m_deps.announceBrandChanged) {
        m_deps.announceBrandChanged();
    }
}

// An open product or other non-category item is closed, since the updated menu may no longer hold
// it as shown. An open category keeps its place and has its rail read again. With nothing open,
// just the menu is refreshed.
void MenuNavigator::onMenuUpdated()
{
    if (!m_mounted) {
        return;
    }
    if (m_state.currentItem && m_state.currentItem->type != MenuItemType::category) {
        clearPath();
        m_state.currentItem.reset();
        m_state.parentItems.clear();
        Q_EMIT changed();
    } else if (m_state.currentItem) {
        reloadRail();
    }
    refreshMenu();
}

// Ends in one of three ways: a product with children is opened, one without is handed to
// addProduct, and a failure in either lookup or in the add leads to the category fallback below.
QCoro::Task<void> MenuNavigator::navigateToProduct(QString categoryId, QString productId)
{
    QPointer<MenuNavigator> self(this);
    // Holding the service here keeps it alive across the awaits and lets the fallback read from
    // the same service as the first attempt.
    const std::shared_ptr<MenuService> menu = m_deps.menuService();
    // A catch block may not contain co_await, so the failure is kept here and the fallback runs
    // after the handler.
    std::exception_ptr firstFailure;
    try {
        const QList<Category> categories = co_await menu->getCategories();
        const Category *category = findCategory(categories, categoryId);
        if (!category) {
            throw std::runtime_error("The category is not on this menu");
        }
        const MenuItem categoryItem = MenuItem::fromCategory(*category);
        const QList<Product> products = co_await menu->getProductsOrCategories(categoryId);
        std::optional<MenuItem> productItem;
        // The loop does not stop at a match, so with duplicate ids the last product is taken.
        for (const Product &product : products) {
            if (product.id == productId) {
                productItem = MenuItem::fromProduct(product);
            }
        }
        if (!productItem) {
            throw std::runtime_error("The product is not in its category");
        }
        if (!self) {
            co_return;
        }
        if (productItem->hasChildren) {
            // Options or sizes to choose: open the product under its category.
            if (m_mounted) {
                settleUserActions();
                dropChoices();
                // The parents are replaced, not extended, so going back from the product leads to
                // its category whatever was open before.
                m_state.parentItems = { categoryItem };
                m_state.currentItem = *productItem;
                clearPath();
                // The path was just cleared, so tracking the category and then the product records
                // them in the order staff would have opened them.
                trackNavigation(categoryItem);
                trackNavigation(*productItem);
                Q_EMIT changed();
                refreshMenu();
            }
            show(MenuNotice::Tone::information,
                QStringLiteral("Navigated to %1").arg(productItem->name), kPickNoticeTime);
            co_return;
        }
        if (!m_deps.addProduct) {
            co_return;
        }
        const QString name = productItem->name;
        const AddOutcome outcome = co_await m_deps.addProduct(*productItem);
        // A snoozed, failed or dropped add has told staff itself, or added nothing to confirm.
        if (self && outcome == AddOutcome::added) {
            show(MenuNotice::Tone::success, QStringLiteral("Added %1 to cart").arg(name),
                kPickNoticeTime);
        }
        co_return;
    } catch (...) {
        firstFailure = std::current_exception();
    }

    // Fall back to the product's category when it is still on the menu.
    std::optional<MenuItem> fallback;
    // A second failure is swallowed on purpose: fallback stays empty and the notice at the end
    // reports the first failure, which is the one that explains the jump.
    try {
        const QList<Category> categories = co_await menu->getCategories();
        if (const Category *category = findCategory(categories, categoryId)) {
            fallback = MenuItem::fromCategory(*category);
        }
    } catch (...) { }
    if (!self) {
        co_return;
    }
    // Without a mounted panel there is nowhere to open the category, so the error notice is shown
    // even when the category was found.
    if (fallback && m_mounted) {
        settleUserActions();
        dropChoices();
        m_state.parentItems.clear();
        m_state.currentItem = *fallback;
        clearPath();
        trackNavigation(*fallback);
        Q_EMIT changed();
        refreshMenu();
        show(MenuNotice::Tone::warning,
            QStringLiteral("Navigated to %1 category").arg(fallback->name), kPickNoticeTime);
        co_return;
    }
    show(MenuNotice::Tone::error,
        QStringLiteral("Could not navigate to product: %1").arg(humanizeError(firstFailure)),
        kPickFailedTime);
}
