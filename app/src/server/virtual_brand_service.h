#pragma once

#include "server/dto/virtual_brand.h"

#include <QCoroTask>
#include <QList>

#include <memory>

class HttpService;

// The brands the store trades under. Keeps no state.
class VirtualBrandService
{
public:
    explicit VirtualBrandService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~VirtualBrandService() = default;

    virtual QCoro::Task<QList<VirtualBrand>> getVirtualBrands();

protected:
    std::shared_ptr<HttpService> m_http;
};
