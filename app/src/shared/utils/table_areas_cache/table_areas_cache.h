#pragma once

#include "server/dto/table.h"

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <memory>

class TableService;

// The store's table areas, reused for a while: they change rarely and the order details panel
// asks for them at every build. Answers are kept per table service object, and an entry goes
// when its service does; the container keeps one TableService, so its callers share one entry.
namespace table_areas_cache {

inline constexpr std::chrono::seconds kTableAreasReuse { 300 };

// The areas fetched through this service less than five minutes ago (by the process clock),
// else a new getTableAreas whose list is kept with the time. A failed read keeps nothing and
// reaches the caller. Reads started before the first answer each send a request; the later
// answer replaces the earlier one.
QCoro::Task<QList<TableArea>> cachedTableAreas(std::shared_ptr<TableService> service);

} // namespace table_areas_cache
