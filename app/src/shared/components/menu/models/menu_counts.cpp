/*
 * Remembers how many entries each rail entry holds and fills the numbers from the offline cache.
 * The rail's keys go to MenuCountsLoader::show, which starts a coroutine when they differ from the
 * last ones. MenuCounts::load stores what it finds, and countsChanged goes out once, at the end of
 * the pass, if a number changed.
 */
#include "shared/components/menu/models/menu_counts.h"

#include "cache/cached_menu_service.h"
#include "cache/menu_cache_service.h"

#include <QPointer>

MenuCounts &MenuCounts::process()
{
    static MenuCounts counts;
    return counts;
}

int MenuCounts::remember(const QString &key, int count)
{
    m_counts.insert(key, count);
    return count;
}

std::optional<int> MenuCounts::of(const QString &key) const
{
    const auto found = m_counts.constFind(key);
    return found == m_counts.cend() ? std::nullopt : std::optional<int>(*found);
}

bool MenuCounts::put(const QString &key, int count)
{
    // A key without a count differs from any number, so a first count of 0 is a change too.
    if (of(key) == count) {
        return false;
    }
    m_counts.insert(key, count);
    return true;
}

QCoro::Task<bool> MenuCounts::load(QStringList keys, std::shared_ptr<MenuService> menu)
{
    const auto cached = std::dynamic_pointer_cast<CachedMenuService>(menu);
    if (!cached) {
        co_return false;
    }
    const std::shared_ptr<MenuCacheService> cache = cached->cacheService();
    bool changed = false;
    try {
        for (const QString &key : keys) {
            if (key == QStringLiteral("deals")) {
                const bool stored = co_await cache->areDealsCached();
                if (!stored) {
                    continue;
                }
                const std::optional<ServerDocument> deals = co_await cache->getDealsApiResponse();
                if (deals && deals->isList()) {
                    // put stands left of the || so that it still runs when an earlier key has
                    // already changed.
                    changed = put(key, int(deals->data().size())) || changed;
                }
                continue;
            }
            const bool stored = co_await cache->areProductsCached(key);
            if (!stored) {
                continue;
            }
            const ServerDocument products = co_await cache->getProductsForCategory(key);
            if (products.isList()) {
                changed = put(key, int(products.data().size())) || changed;
            }
        }
    } catch (...) {
        // The counts read so far stay; the rest keep what they had.
    }
    co_return changed;
}

MenuCountsLoader::MenuCountsLoader(
    MenuServiceSource menuService, MenuCounts *counts, QObject *parent)
    : QObject(parent)
    , m_menuService(std::move(menuService))
    , m_counts(counts ? counts : &MenuCounts::process())
{ }

void MenuCountsLoader::show(const QStringList &keys)
{
    const QString signature = keys.join(QLatin1Char('|'));
    // Only the latest rail is remembered: showing A, A, B, A reads three times. The signature is
    // set before the read starts, so a rebuild with the same rail in the meantime does not start
    // another.
    if (keys.isEmpty() || signature == m_signature) {
        return;
    }
    m_signature = signature;
    QCoro::connect(load(keys), this, [] {});
}

QCoro::Task<void> MenuCountsLoader::load(QStringList keys)
{
    // The loader may be destroyed while the read is suspended; this guard then keeps the signal
    // from being sent on a dead object. The MenuCounts has to live until the read ends.
    QPointer<MenuCountsLoader> self(this);
    std::shared_ptr<MenuService> menu = m_menuService ? m_menuService() : nullptr;
    MenuCounts *counts = m_counts;
    const bool changed = co_await counts->load(std::move(keys), std::move(menu));
    if (self && changed) {
        Q_EMIT self->countsChanged();
    }
}
