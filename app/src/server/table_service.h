#pragma once

#include "server/dto/table.h"

#include <QCoroTask>
#include <QList>

#include <memory>

class HttpService;

// The store's table areas with their tables. Keeps no state; the container keeps one instance so
// that table_areas_cache reuses its answers.
class TableService
{
public:
    explicit TableService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~TableService() = default;

    virtual QCoro::Task<QList<TableArea>> getTableAreas();

protected:
    std::shared_ptr<HttpService> m_http;
};
