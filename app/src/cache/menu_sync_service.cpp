/*
 * Keeps the cached menu in step with the server. Pushes, version numbers and start() lead to
 * check(), which lets one sync run at a time and decides whether another must follow. sync() asks
 * what changed, has fetch() collect the new documents in a StagedMenu while the old menu stays in
 * use, waits until a swap is allowed and lets apply() write it all in one transaction.
 * refreshAll() stands apart from this path and reloads the cache directly.
 */
#include "cache/menu_sync_service.h"

#include "cache/cached_deal_service.h"
#include "cache/menu_cache_store.h"
#include "cache/shared_read.h"
#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "server/json/json_text_form.h"
#include "server/json/parsed_json.h"
#include "server/json/reading_thread.h"
#include "server/service_reading.h"
#include "utils/clock.h"
#include "utils/completion_signal.h"
#include "utils/log_categories.h"
#include "utils/timers.h"

#include <QCoroSignal>
#include <QTimer>

#include <algorithm>

namespace {

const QString featured = QStringLiteral("featured");

// "p_" + id for each product of "data", then "pa_" + id for each attribute of "included".
QSet<QString> optionKeys(JsonValue root)
{
    QSet<QString> keys;
    // Entries of another type and entries that are not objects are passed over, and a missing list
    // adds nothing. The prefix keeps a product and an attribute with the same id apart: id 12
    // becomes "p_12" or "pa_12".
    const auto collect = [&keys](JsonValue list, const char *type, const QString &prefix) {
        if (!list.isArray()) {
            return;
        }
        for (const JsonValue entry : list.elements()) {
            if (entry.isObject() && entry["type"].isText() && entry["type"].text() == type) {
                keys.insert(prefix + jsonTextForm(entry["id"]));
            }
        }
    };
    collect(root["data"], "product", QStringLiteral("p_"));
    collect(root["included"], "product_attribute", QStringLiteral("pa_"));
    return keys;
}

// A category that was never stored counts as an empty document.
QSet<QString> optionKeys(const std::optional<ServerDocument> &document)
{
    return document ? optionKeys(document->root()) : QSet<QString>();
}

// Reads a fetched list document on the reading thread (a menu sync fetches every changed
// category, each up to hundreds of products): fails as the document's own reading does when its
// "data" is no list, else gives the option keys it names.
QCoro::Task<QSet<QString>> checkedListOffThread(QByteArray document)
{
    // The bytes move into the function object, so they live as long as the work on the other
    // thread. The parsed document stays inside it too, and only the finished set of keys comes
    // back.
    auto check = [document = std::move(document)] {
        const ServerDocument parsed = ServerDocument::parse(document);
        // The result is dropped; the call is there for the exception it throws on an unusable
        // document.
        parsed.resources();
        return optionKeys(parsed.root());
    };
    co_return co_await reading_thread::run(std::move(check));
}

} // namespace

// Only the version is mandatory. A missing category list gives an empty one, which sync() takes as
// nothing to fetch unless the change is full. The version is read through its text form, and one
// such as "42.5" is refused.
MenuChanges MenuChanges::fromJson(const QByteArray &document)
{
    const ParsedJson json = ParsedJson::parse(document);
    const JsonValue data = json.root()["data"];
    const JsonValue version = data["version"];
    if (version.isAbsent() || version.isNull()) {
        throw JsonTypeError(QStringLiteral("Menu changes: \"version\" is missing"));
    }
    bool ok = false;
    const int parsed = jsonTextForm(version).trimmed().toInt(&ok);
    if (!ok) {
        throw JsonTypeError(QStringLiteral("Menu changes: \"version\" is not a whole number"));
    }
    MenuChanges changes;
    changes.version = parsed;
    // Only a JSON true asks for a full reload. An absent value or one of another type means a
    // partial change.
    changes.full = data["full"].isBool() && data["full"].toBool();
    if (data["categories"].isArray()) {
        for (const JsonValue id : data["categories"].elements()) {
            changes.categories.append(jsonTextForm(id));
        }
    }
    return changes;
}

MenuSyncService::MenuSyncService(std::shared_ptr<HttpService> http, SettingsCheck settingsCheck,
    std::shared_ptr<CachedMenuService> menu, MenuApplied menuApplied, CacheOwnerKey ownerKey)
    : m_http(std::move(http))
    , m_canApply(std::move(settingsCheck))
    , m_menu(std::move(menu))
    , m_onApplied(std::move(menuApplied))
    , m_ownerKey(std::move(ownerKey))
    , m_pushTimer(std::make_unique<QTimer>())
{
    m_pushTimer->setSingleShot(true);
    // The timer is both sender and context of the connection. It belongs to the service, so the
    // captured pointer is not used after the service has gone.
    QObject::connect(m_pushTimer.get(), &QTimer::timeout, m_pushTimer.get(), [this] {
        auto running = check();
        Q_UNUSED(running); // a dropped task runs on and frees itself at its end
    });
}

MenuSyncService::~MenuSyncService() = default;

// Without an owner key the cache is left alone. When the claim reports a replacement, listeners
// are told at once, because what they read before no longer matches the cache, whether or not the
// sync that follows succeeds.
QCoro::Task<void> MenuSyncService::claimCache()
{
    const std::optional<QString> key = m_ownerKey ? m_ownerKey() : std::nullopt;
    if (!key) {
        co_return;
    }
    const bool replaced = co_await m_menu->cacheService()->claimFor(*key);
    if (replaced && m_onApplied) {
        m_onApplied();
    }
}

// A second call while running returns at once. A pushed version goes through the delay of
// onPush(), whereas an event without a version is checked immediately. The task ends when the
// first check has ended.
QCoro::Task<void> MenuSyncService::start(BroadcastStream<std::optional<int>> &menuChanges)
{
    if (!m_stopped) {
        co_return;
    }
    m_stopped = false;
    m_changes.cancel();
    m_changes = menuChanges.listen([this](std::optional<int> version) {
        if (version) {
            onPush(*version);
        } else {
            auto running = check();
            Q_UNUSED(running);
        }
    });
    co_await check();
}

// The flag is set before the waiting sync is woken, so waitUntilSafe() sees it and returns false.
// Requests already under way are not cancelled, but unless start() is called again meanwhile, what
// they fetched is not applied.
void MenuSyncService::stop()
{
    m_stopped = true;
    m_pushTimer->stop();
    m_changes.cancel();
    // The member is emptied before finish(), so code that resumes inside that call does not find
    // the old signal there.
    if (const std::shared_ptr<CompletionSignal> waiting = std::exchange(m_safeWait, nullptr)) {
        waiting->finish();
    }
}

bool MenuSyncService::isPushCheckPending() const
{
    return m_pushTimer->isActive();
}

QCoro::Task<void> MenuSyncService::check()
{
    // A sync waits on the network; whoever drops the service meanwhile must not free it under
    // the running sync.
    const std::shared_ptr<MenuSyncService> keepAlive = weak_from_this().lock();
    if (m_stopped) {
        co_return;
    }
    ++m_checks;
    if (m_inFlight) {
        // The running sync may have asked the server before the change that led to this call, so
        // one more run is requested. Any number of callers that join share that single extra run,
        // and each waits only for the sync already in progress.
        m_rerunRequested = true;
        co_await SharedRead::wait(m_inFlight);
        co_return;
    }
    // This check also covers what a delayed push would have asked for.
    m_pushTimer->stop();
    const auto done = std::make_shared<SharedRead>();
    m_inFlight = done;
    co_await sync();

    // Both versions are taken and cleared together, so the next sync starts with neither. With 7
    // seen and 9 queued another run follows; with 9 and 9 it does not. If the sync failed before
    // it learned a version, a queued one alone does not cause a rerun.
    const std::optional<int> seen = std::exchange(m_seenVersion, std::nullopt);
    const std::optional<int> queued = std::exchange(m_queuedVersion, std::nullopt);
    // Cleared before the waiters are released, so one that calls check() on resuming starts a new
    // sync instead of joining the finished one.
    m_inFlight.reset();
    const bool again = m_rerunRequested || (seen && queued && *seen < *queued);
    done->finish({});
    if (again && !m_stopped) {
        // Reset before the next run, or each run would ask for another. The new run is not
        // awaited, so this call ends with its own sync.
        m_rerunRequested = false;
        auto running = check();
        Q_UNUSED(running);
    }
}

// Catches every exception itself, so check() always gets to the lines that release its waiters.
QCoro::Task<void> MenuSyncService::sync()
{
    try {
        // Comes before the brand and the version are read, because claiming may replace the cache
        // they are read from.
        co_await claimCache();
        MenuCacheService &cache = *m_menu->cacheService();
        const std::optional<QString> brand = cache.brandId();
        const std::optional<int> applied = appliedVersion();
        ApiPath path("menu_changes");
        if (applied) {
            path.withQuery("since", *applied);
        }
        const ApiAnswer answer = co_await m_http->get(std::move(path));
        const MenuChanges changes = MenuChanges::fromJson(answer.body());
        // Noted before anything is applied, so that isNewer() ignores versions this sync already
        // covers.
        m_seenVersion = changes.version;
        // The brand may have changed during the request, and the answer belongs to the old one.
        // The request for a rerun is picked up by check() once this sync returns.
        if (cache.brandId() != brand) {
            m_rerunRequested = true;
            co_return;
        }
        if (!changes.full && changes.categories.isEmpty()) {
            // An absent applied version compares unequal to any number, so the first version is
            // recorded even when nothing has changed.
            if (changes.version != applied) {
                co_await cache.setMenuVersion(changes.version);
            }
            m_lastFailureAt.reset();
            co_return;
        }
        StagedMenu staged = co_await fetch(changes);
        const bool safe = co_await waitUntilSafe();
        if (!safe) {
            co_return;
        }
        if (cache.brandId() != brand) {
            // Fetched for the brand that was selected before: fetch again for the new one.
            m_rerunRequested = true;
            co_return;
        }
        co_await apply(std::move(staged));
        m_lastFailureAt.reset();
        if (m_onApplied) {
            m_onApplied();
        }
    } catch (...) {
        // Starts the quiet time during which onServerVersion() does not begin another check.
        m_lastFailureAt = Clock::instance().elapsed();
        qCWarning(lcMenuCache) << "Menu sync failed:"
                               << service_reading::skippedReason(std::current_exception());
    }
}

// Only reads the cache. An exception from any request passes to sync() and the whole staged menu
// is dropped, so a partly fetched one is never applied.
QCoro::Task<StagedMenu> MenuSyncService::fetch(MenuChanges changes)
{
    MenuCacheService &cache = *m_menu->cacheService();
    StagedMenu staged;
    staged.version = changes.version;
    staged.full = changes.full;

    const ServerDocument list = service_reading::listDocument(
        co_await m_http->get(m_menu->withSnoozed(ApiPath("categories"))));
    staged.categories = service_reading::readLoggedList(list, QStringLiteral("category"),
        [](const Resource &resource, const Included &) { return Category::fromJson(resource); });
    QSet<QString> serverIds;
    for (const Category &category : staged.categories) {
        serverIds.insert(category.id);
    }

    // Only categories already in the cache are fetched again. With 1, 2 and 5 cached and 2 and 9
    // reported as changed, just 2 is left; 9 is not fetched here.
    QSet<QString> cachedIds = co_await cache.cachedCategoryIds();
    if (!changes.full) {
        const QSet<QString> changed(changes.categories.cbegin(), changes.categories.cend());
        cachedIds.intersect(changed);
    }
    QStringList ordered(cachedIds.cbegin(), cachedIds.cend());
    // A set has no fixed order; sorting makes the requests go out in the same order each time.
    ordered.sort();
    for (const QString &id : ordered) {
        if (!serverIds.contains(id)) {
            staged.removedCategoryIds.insert(id);
            if (!changes.full) {
                // The stored document is the only source for the products of a category that the
                // server no longer lists.
                staged.staleOptionKeys += optionKeys(co_await cache.getCompleteApiResponse(id));
            }
            continue;
        }
        const ApiAnswer answer
            = co_await m_http->get(m_menu->withSnoozed(MenuService::categoryProductsPath(id)));
        auto check = checkedListOffThread(answer.body()); // a document without a list fails here
        const QSet<QString> named = co_await std::move(check);
        staged.categoryDocuments.insert(id, answer.body());
        if (!changes.full) {
            staged.staleOptionKeys += named;
            // The old document counts as well as the new one. If the old names p_1 and p_2 and the
            // new p_2 and p_3, all three are stale, including the product that left the category.
            staged.staleOptionKeys += optionKeys(co_await cache.getCompleteApiResponse(id));
        }
    }
    // A full change drops all options and deal lines, so no single keys are collected for it; the
    // deals under each cached key are fetched anew instead.
    if (changes.full) {
        for (const QString &key : co_await cache.cachedDealKeys()) {
            const ApiAnswer answer = co_await m_http->get(CachedDealService::dealsUrl(key));
            auto check = checkedListOffThread(answer.body());
            co_await std::move(check);
            staged.dealDocuments.insert(key, answer.body());
        }
    }
    co_return staged;
}

// Asks canSwap() again after every poll interval until it agrees or the service is stopped. The
// signal is shared between the timer and stop(), and whichever finishes it first ends the pause.
QCoro::Task<bool> MenuSyncService::waitUntilSafe()
{
    while (!m_stopped) {
        if (canSwap()) {
            co_return true;
        }
        // Stopping ends the pause there and then: the program stops the sync as it closes, when
        // no timer fires any more, and a pause left waiting would keep the sync (and the service
        // it holds) alive past the close.
        const auto woken = std::make_shared<CompletionSignal>();
        m_safeWait = woken;
        const Timers::Handle poll
            = Timers::eventLoop()->after(m_safePollInterval, [woken] { woken->finish(); });
        co_await qCoro(woken.get(), &CompletionSignal::done);
        // After stop() the member is already empty, so only a signal that is still the current one
        // is cleared.
        if (m_safeWait == woken) {
            m_safeWait.reset();
        }
    }
    co_return false;
}

// Without a settings check nothing is held back on that side, and a single busy holder is enough
// to refuse. A holder's check must not call hold() or release(), since the list is being walked
// while it runs.
bool MenuSyncService::canSwap() const
{
    if (m_canApply && !m_canApply()) {
        return false;
    }
    return std::none_of(m_holds.cbegin(), m_holds.cend(),
        [](const std::pair<const void *, BusyCheck> &hold) { return hold.second(); });
}

QCoro::Task<void> MenuSyncService::apply(StagedMenu staged)
{
    MenuCacheService &cache = *m_menu->cacheService();
    // Has to come before the transaction, which needs the store to be ready.
    co_await cache.initialize();
    // All or nothing: a write that fails half-way leaves the menu and its version as they were, so
    // the next sync asks for the same changes again. The store's writes finish without waiting on
    // the event loop, so no other write can land inside this transaction.
    MenuCacheStore::Transaction transaction(*cache.store());
    co_await m_menu->storeCategories(staged.categories);
    // Stored first whatever the order of the map, then skipped in the loop so that it is not
    // stored twice.
    if (staged.categoryDocuments.contains(featured)) {
        co_await m_menu->storeCategoryResponse(featured, staged.categoryDocuments.value(featured));
    }
    for (auto it = staged.categoryDocuments.cbegin(); it != staged.categoryDocuments.cend(); ++it) {
        if (it.key() != featured) {
            co_await m_menu->storeCategoryResponse(it.key(), it.value());
        }
    }
    for (const QString &id : staged.removedCategoryIds) {
        co_await m_menu->forgetCategory(id);
    }
    // A partial change removes options only for the collected keys, but deal lines are cleared in
    // both cases.
    if (staged.full) {
        co_await cache.clearOptionsAndDealLines();
    } else {
        co_await cache.clearProductOptions(staged.staleOptionKeys);
        co_await cache.clearDealLines();
    }
    // Comes after the clearing, so that cannot touch what is stored here. For a partial change the
    // map is empty, as fetch() fills it only for a full one.
    for (auto it = staged.dealDocuments.cbegin(); it != staged.dealDocuments.cend(); ++it) {
        co_await cache.cacheDeals(it.value(), it.key());
    }
    co_await cache.setMenuVersion(staged.version);
    transaction.commit();
}

// While a sync runs, only the highest version is remembered: 7 and then 9 leaves 9 for check() to
// compare. During the quiet time after a failure the version is dropped, not queued, so a later
// call has to bring it again.
void MenuSyncService::onServerVersion(int version)
{
    if (m_stopped || !isNewer(version)) {
        return;
    }
    if (m_inFlight) {
        m_queuedVersion = std::max(m_queuedVersion.value_or(version), version);
        return;
    }
    if (m_lastFailureAt && Clock::instance().elapsed() - *m_lastFailureAt < failureQuietTime) {
        return;
    }
    auto running = check();
    Q_UNUSED(running);
}

// The random wait, from 0 up to and including the maximum, spreads out the requests of clients
// that receive the same push. Further pushes during the wait are ignored, because the one check
// asks for everything since the applied version.
void MenuSyncService::onPush(int version)
{
    if (m_stopped || !isNewer(version) || m_pushTimer->isActive()) {
        return;
    }
    std::uniform_int_distribution<int> draw(0, int(m_maxPushDelay.count()));
    m_pushTimer->start(std::chrono::milliseconds(draw(m_random)));
}

// Keeps one entry per owner, and a second call replaces the first. The owner pointer is only
// compared, never followed. The check may be called until release(), so whatever it refers to must
// live that long.
MenuSyncService::BusyCheck MenuSyncService::hold(const void *owner, BusyCheck busy)
{
    for (auto &entry : m_holds) {
        if (entry.first == owner) {
            entry.second = busy;
            return busy;
        }
    }
    m_holds.emplace_back(owner, busy);
    return busy;
}

// Does not wake a waiting sync, which notices the change at its next poll. An unknown owner
// changes nothing.
void MenuSyncService::release(const void *owner)
{
    std::erase_if(m_holds, [owner](const auto &entry) { return entry.first == owner; });
}

QCoro::Task<void> MenuSyncService::refreshAll()
{
    // The version is asked for before the reload. A change made while the reload runs then has a
    // higher number and is still fetched by the next sync; a version read afterwards could hide
    // it. If the request fails, the reload goes ahead and no version is recorded.
    std::optional<int> version;
    try {
        const ApiAnswer answer = co_await m_http->get(ApiPath("menu_changes"));
        version = MenuChanges::fromJson(answer.body()).version;
    } catch (...) {
        qCWarning(lcMenuCache) << "Menu version unknown for the refresh:"
                               << service_reading::skippedReason(std::current_exception());
    }
    // The version is recorded only for a cache that was rebuilt: a failed reload passes on.
    co_await m_menu->reloadCache();
    if (version) {
        co_await m_menu->cacheService()->setMenuVersion(*version);
    }
    if (m_onApplied) {
        m_onApplied();
    }
}

std::optional<int> MenuSyncService::appliedVersion() const
{
    return m_menu->cacheService()->menuVersion();
}

// The version seen by a running sync outranks the applied one. While a sync moves the menu from 5
// to 8, another 8 is not newer but 9 is. With neither known, every version counts as newer.
bool MenuSyncService::isNewer(int version) const
{
    const std::optional<int> reference = m_seenVersion ? m_seenVersion : appliedVersion();
    return !reference || *reference < version;
}
