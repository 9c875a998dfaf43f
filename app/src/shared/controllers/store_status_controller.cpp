#include "shared/controllers/store_status_controller.h"

void StoreStatusController::markDisabled(const QString &message)
{
    m_disabled = true;
    m_message = message;
    emit changed();
}

void StoreStatusController::markEnabled()
{
    m_disabled = false;
    m_message.clear();
    emit changed();
}

void StoreStatusController::setChecking(bool checking)
{
    m_checking = checking;
    emit changed();
}

void StoreStatusController::setLastCheckedAt(const QDateTime &at)
{
    m_lastCheckedAt = at;
    emit changed();
}

void StoreStatusController::probeNow()
{
    if (!m_disabled || m_checking) {
        return;
    }
    emit probeRequested();
}
