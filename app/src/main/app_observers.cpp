/*
 * Reacts to application events: one observer logs memory pressure and reports its first signal,
 * the other looks up the customer display service when the application becomes active.
 */
#include "main/app_observers.h"

#include "main/service_container.h"
#include "peripheral/customer_display_service.h"
#include "utils/log_categories.h"

void MemoryPressureObserver::onMemoryPressure()
{
    qCWarning(lcMemory) << "system memory pressure";
    if (!m_reported) {
        // Set before the callback runs, so a signal raised inside it is not reported again.
        m_reported = true;
        if (m_report) {
            m_report(QStringLiteral("[Memory] first memory-pressure signal this session"));
        }
    }
}

void CustomerDisplayLifecycleObserver::onLifecycleChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        m_container.get<CustomerDisplayService>();
    }
}
