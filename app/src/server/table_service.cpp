/*
 * Fetches the table areas and reads them one by one, so an area that does not read is logged and
 * left out.
 */
#include "server/table_service.h"

#include "server/http_service.h"
#include "server/service_reading.h"

QCoro::Task<QList<TableArea>> TableService::getTableAreas()
{
    const ServerDocument document
        = service_reading::listDocument(co_await m_http->get(ApiPath("table_areas")));
    // The tables come as included resources.
    co_return service_reading::readLoggedList(
        document, QStringLiteral("table area"), &TableArea::fromJson);
}
