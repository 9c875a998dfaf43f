#include "server/virtual_brand_service.h"

#include <stdexcept>

QCoro::Task<QList<VirtualBrand>> VirtualBrandService::getVirtualBrands()
{
    throw std::runtime_error("The brand list cannot be loaded yet.");
    co_return {};
}
