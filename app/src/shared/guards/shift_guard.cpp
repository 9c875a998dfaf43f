#include "shared/guards/shift_guard.h"

#include "services/shift_status_service.h"
#include "utils/logging.h"

#include <QVariantMap>

namespace shift_guard {

QCoro::Task<bool> requireOpenShift(Guard guard, QPointer<QObject> context, QString action)
{
    if (!context) {
        co_return false;
    }
    if (!guard.shifts) {
        utils::logWarning(QStringLiteral("The open shift could not be verified"),
            { { QStringLiteral("action"), action } });
        co_return true;
    }
    if (guard.shifts->availability() == ShiftAvailability::open) {
        co_return true;
    }
    const ShiftStatus status = co_await guard.shifts->refresh();
    if (!context) {
        co_return false;
    }
    switch (status.availability) {
    case ShiftAvailability::open:
        co_return true;
    case ShiftAvailability::unknown:
        // A failed load must not stop the till; the back office still refuses what it must.
        utils::logWarning(QStringLiteral("The open shift could not be verified"),
            { { QStringLiteral("action"), action } });
        co_return true;
    case ShiftAvailability::none:
        break;
    }
    if (guard.tell) {
        guard.tell(kNoShiftMessage);
    }
    co_return false;
}

} // namespace shift_guard
