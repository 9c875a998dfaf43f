/*
 * Fetches the virtual brands; an answer without a list under "data" throws, while a single brand
 * that does not read is logged and left out.
 */
#include "server/virtual_brand_service.h"

#include "server/http_service.h"
#include "server/service_reading.h"

QCoro::Task<QList<VirtualBrand>> VirtualBrandService::getVirtualBrands()
{
    const ServerDocument document
        = service_reading::listDocument(co_await m_http->get(ApiPath("virtual_brands")));
    // The brands are plain maps, not resources: no included index.
    co_return service_reading::readLoggedList(
        document, QStringLiteral("virtual brand"), [](const Resource &element, const Included &) {
            return VirtualBrand::fromJson(element.json());
        });
}
