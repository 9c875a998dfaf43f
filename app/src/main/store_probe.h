#pragma once

#include "shared/controllers/store_status_controller.h"

#include <QCoroTask>

#include <memory>

class AppConfig;
class HttpClient;

namespace app_main {

// Asks the server whether the store is enabled again: a GET of the registered terminal's record
// on the shared client, marked so that the store-status interceptor lets it through while the
// store is disabled. The envelope gives stillDisabled, any other answer enabled; no terminal, or a
// request that fails (no answer, an error status, a body that is not JSON), gives inconclusive.
// Never throws.
QCoro::Task<StoreProbeResult> probeStoreEnabled(
    std::shared_ptr<HttpClient> client, std::shared_ptr<AppConfig> config);

// The same on the container's shared client and configuration; inconclusive before the container
// exists.
QCoro::Task<StoreProbeResult> probeStoreEnabled();

// What the program's store status controller is built with: the probe above.
StoreStatusDeps storeStatusDeps();

} // namespace app_main
