#pragma once

#include "utils/app_restart_util.h"
#include "utils/logging_hooks.h"

class ControllerRegistry;

namespace app_main {

// What the logging operations read from the running program: the configuration in the container,
// the store-status controller in the registry, the HTTP client's own failures, the staff texts
// and the root view's toasts.
utils::LoggingHooks appLoggingHooks(ControllerRegistry &registry);

// The restart after a Z read as the running program does it: the notice to reopen the program
// goes to the root view as a snack bar.
AppRestartHooks appRestartHooks();

} // namespace app_main
