#include "shared/services/broadcast_service.h"

QString broadcastMessageText(BroadcastMessage message)
{
    switch (message) {
    case BroadcastMessage::terminalSettingsApplied:
        return QStringLiteral("BroadcastMessage.terminalSettingsApplied");
    case BroadcastMessage::toggleOrderHub:
        return QStringLiteral("BroadcastMessage.toggleOrderHub");
    case BroadcastMessage::toggleSettings:
        return QStringLiteral("BroadcastMessage.toggleSettings");
    case BroadcastMessage::lock:
        return QStringLiteral("BroadcastMessage.lock");
    case BroadcastMessage::openCustomerDetails:
        return QStringLiteral("BroadcastMessage.openCustomerDetails");
    case BroadcastMessage::brandChanged:
        return QStringLiteral("BroadcastMessage.brandChanged");
    case BroadcastMessage::menuUpdated:
        return QStringLiteral("BroadcastMessage.menuUpdated");
    }
    return QString();
}
