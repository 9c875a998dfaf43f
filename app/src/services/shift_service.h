#pragma once

#include "server/dto/shift.h"

#include <QCoroTask>

#include <memory>

class HttpService;

// Till shifts.
class ShiftService
{
public:
    explicit ShiftService(std::shared_ptr<HttpService> http)
        : m_http(std::move(http))
    { }
    virtual ~ShiftService() = default;

    // The open shift, or null when none is open.
    QCoro::Task<std::shared_ptr<Shift>> fetchOpenShift() { co_return std::shared_ptr<Shift>(); }

protected:
    std::shared_ptr<HttpService> m_http;
};
