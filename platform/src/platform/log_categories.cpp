/*
 * Defines the declared categories; with no level given, debug output starts enabled.
 */
#include "platform/log_categories.h"

namespace platform {

Q_LOGGING_CATEGORY(lcCredentials, "pos.credentials")
Q_LOGGING_CATEGORY(lcCrashReport, "pos.crash-report")

} // namespace platform
