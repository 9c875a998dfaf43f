#pragma once

#include <QLoggingCategory>

// The platform layer's logging categories. The application's console handler gives each its
// console prefix; a rule such as "pos.credentials.info=false" silences one of them.
namespace platform {

Q_DECLARE_LOGGING_CATEGORY(lcCredentials) // "pos.credentials": the protected credential store
Q_DECLARE_LOGGING_CATEGORY(lcCrashReport) // "pos.crash-report": the crash-report client

} // namespace platform
