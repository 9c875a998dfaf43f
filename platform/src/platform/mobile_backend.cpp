/*
 * Fails both initialisations with the same fixed message.
 */
#include "platform/mobile_backend.h"

namespace platform {

namespace {
const char *const kUnavailable = "the mobile backend is not available on this platform";
}

QCoro::Task<void> UnavailableMobileBackend::initialize(std::optional<MobileBackendOptions> options)
{
    Q_UNUSED(options);
    throw MobileBackendError(kUnavailable);
    // Never reached, but it makes this a coroutine, so the exception arrives on awaiting the task.
    co_return;
}

QCoro::Task<void> UnavailableMobileBackend::initializeWithDefaults()
{
    throw MobileBackendError(kUnavailable);
    co_return;
}

} // namespace platform
