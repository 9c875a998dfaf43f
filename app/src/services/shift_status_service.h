#pragma once

#include "server/dto/shift.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// Whether a till shift is open; one per process, starting unknown.
enum class ShiftAvailability { unknown, open, none };

class ShiftStatusService
{
public:
    using OpenShiftLoader = std::function<QCoro::Task<std::shared_ptr<Shift>>()>;

    explicit ShiftStatusService(OpenShiftLoader loader)
        : m_loader(std::move(loader))
    { }

    ShiftAvailability availability() const { return m_availability; }

private:
    OpenShiftLoader m_loader;
    ShiftAvailability m_availability = ShiftAvailability::unknown;
};
