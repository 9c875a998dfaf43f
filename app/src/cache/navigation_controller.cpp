/*
 * Keeps the operator's place in the menu as a list of steps in memory and logs each step to the
 * menu cache store. The navigate methods for products, attributes and options pass straight to
 * step(), which appends to the path and then writes one history record; a category empties the
 * path first. Going back to a breadcrumb or clearing changes the path alone, so the history keeps
 * steps the path has dropped.
 */
#include "cache/navigation_controller.h"

#include "cache/menu_cache_store.h"
#include "cache/menu_record_codec.h"
#include "utils/clock.h"

NavigationController::NavigationController(std::shared_ptr<MenuCacheStore> store)
    : m_store(std::move(store))
{ }

void NavigationController::ensureInitialized()
{
    if (m_initialized) {
        return;
    }
    m_store->open();
    m_initialized = true;
}

QCoro::Task<void> NavigationController::initialize()
{
    ensureInitialized();
    co_return;
}

QCoro::Task<void> NavigationController::step(NavigationType type, QString name, QString id)
{
    ensureInitialized();
    NavigationStep taken;
    taken.id = std::move(id);
    taken.name = std::move(name);
    taken.type = type;
    taken.timestamp = Clock::instance().now();
    m_path.append(taken);
    saveToHistory(taken);
    co_return;
}

QCoro::Task<void> NavigationController::navigateToCategory(QString name, QString categoryId)
{
    // Runs before the path is cleared, although step() does it too: a store that fails to open
    // then leaves the old path whole.
    ensureInitialized();
    m_path.clear();
    co_await step(NavigationType::category, std::move(name), std::move(categoryId));
}

QCoro::Task<void> NavigationController::navigateToProduct(QString name, QString productId)
{
    co_await step(NavigationType::product, std::move(name), std::move(productId));
}

QCoro::Task<void> NavigationController::navigateToAttribute(QString name, QString attributeId)
{
    co_await step(NavigationType::attribute, std::move(name), std::move(attributeId));
}

QCoro::Task<void> NavigationController::navigateToOption(QString name, QString optionId)
{
    co_await step(NavigationType::option, std::move(name), std::move(optionId));
}

QCoro::Task<void> NavigationController::navigateToBreadcrumb(int index)
{
    ensureInitialized();
    if (index >= 0 && index < m_path.size()) {
        // With three steps, index 0 keeps one and index 2 keeps all; the home segment's -1 fails
        // the check above and changes nothing.
        m_path.resize(index + 1);
    }
    co_return;
}

QCoro::Task<void> NavigationController::clearPath()
{
    ensureInitialized();
    m_path.clear();
    co_return;
}

QList<BreadcrumbSegment> NavigationController::getBreadcrumbSegments() const
{
    QList<BreadcrumbSegment> out { { QStringLiteral("Home"), -1, std::nullopt } };
    for (int i = 0; i < m_path.size(); ++i) {
        out.append({ m_path.at(i).name, i, m_path.at(i).type });
    }
    return out;
}

void NavigationController::saveToHistory(const NavigationStep &step)
{
    // Keys increase with every step and are never reused, so the lowest is the oldest.
    const qint64 key = m_store->highestPosition(MenuBox::navigationHistory).value_or(0) + 1;
    MenuCacheStore::Transaction transaction(*m_store);
    m_store->putRecord(MenuBox::navigationHistory, QString(), QString::number(key),
        menu_record_codec::encode(step), std::nullopt, key);
    // One step adds one record, so dropping a single oldest one is enough: the 1001st goes in, the
    // first goes out, and 1000 remain.
    if (m_store->recordCount(MenuBox::navigationHistory) > historyLimit) {
        if (const std::optional<qint64> oldest
            = m_store->lowestPosition(MenuBox::navigationHistory)) {
            m_store->removeAtPosition(MenuBox::navigationHistory, *oldest);
        }
    }
    transaction.commit();
}
