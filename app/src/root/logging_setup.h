#pragma once

#include "utils/logging_hooks.h"

class ControllerRegistry;

namespace app_main {

// What the logging operations read from the running program: the configuration in the container,
// the store-status controller in the registry, the HTTP client's own failures, the staff texts
// and the root view's toasts.
utils::LoggingHooks appLoggingHooks(ControllerRegistry &registry);

} // namespace app_main
