/*
 * Defines the host's log category, with debug messages off by default.
 */
#include "host_log.h"

Q_LOGGING_CATEGORY(lcHost, "pos.host", QtInfoMsg)
