#pragma once

#include <QString>

// The state of the orders channel, as the order cache announces it. The cache never announces
// `unsupported`; it exists for readers that test for it.
enum class ConnectivityStatus {
    connected,
    disconnected,
    connecting,
    unsupported,
};

// "ConnectivityStatus." followed by the value's name.
QString connectivityStatusText(ConnectivityStatus status);
