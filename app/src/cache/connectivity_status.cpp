/*
 * Gives each connection state its fixed text through one case per enumerator, so a new state needs
 * a case here.
 */
#include "cache/connectivity_status.h"

QString connectivityStatusText(ConnectivityStatus status)
{
    switch (status) {
    case ConnectivityStatus::connected:
        return QStringLiteral("ConnectivityStatus.connected");
    case ConnectivityStatus::disconnected:
        return QStringLiteral("ConnectivityStatus.disconnected");
    case ConnectivityStatus::connecting:
        return QStringLiteral("ConnectivityStatus.connecting");
    case ConnectivityStatus::unsupported:
        return QStringLiteral("ConnectivityStatus.unsupported");
    }
    // Reached only for a value that is none of the enumerators.
    return QString();
}
