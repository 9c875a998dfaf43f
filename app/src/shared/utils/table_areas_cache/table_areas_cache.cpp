#include "shared/utils/table_areas_cache/table_areas_cache.h"

#include "server/table_service.h"
#include "utils/clock.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

namespace table_areas_cache {

namespace {

struct TableAreasEntry
{
    std::weak_ptr<TableService> service;
    QDateTime fetchedAt;
    QList<TableArea> areas;
};

// Only the UI thread reads and writes it.
std::vector<TableAreasEntry> &tableAreasEntries()
{
    static std::vector<TableAreasEntry> entries;
    return entries;
}

// The live entry of the service; entries whose service is gone are dropped first, so a new
// service at a reused address never finds an old list.
TableAreasEntry *tableAreasEntryFor(const TableService *service)
{
    auto &entries = tableAreasEntries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                      [](const TableAreasEntry &e) { return e.service.expired(); }),
        entries.end());
    const auto found = std::find_if(entries.begin(), entries.end(),
        [service](const TableAreasEntry &e) { return e.service.lock().get() == service; });
    return found == entries.end() ? nullptr : &*found;
}

bool tableAreasAreFresh(const TableAreasEntry &entry, const QDateTime &now)
{
    const qint64 elapsedMs = entry.fetchedAt.msecsTo(now);
    // A clock set back since the fetch says nothing about the list's age: fetch again rather
    // than keep it for as long as the clock was moved.
    return elapsedMs >= 0
        && elapsedMs
        < std::chrono::duration_cast<std::chrono::milliseconds>(kTableAreasReuse).count();
}

} // namespace

QCoro::Task<QList<TableArea>> cachedTableAreas(std::shared_ptr<TableService> service)
{
    if (const TableAreasEntry *entry = tableAreasEntryFor(service.get());
        entry != nullptr && tableAreasAreFresh(*entry, Clock::instance().now())) {
        co_return entry->areas;
    }
    QList<TableArea> areas = co_await service->getTableAreas();
    const QDateTime fetchedAt = Clock::instance().now();
    if (TableAreasEntry *entry = tableAreasEntryFor(service.get())) {
        entry->fetchedAt = fetchedAt;
        entry->areas = areas;
    } else {
        tableAreasEntries().push_back({ service, fetchedAt, areas });
    }
    co_return areas;
}

} // namespace table_areas_cache
