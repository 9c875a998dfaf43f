#include "main/globals.h"

#include "cache/cache_order_service.h"
#include "cache/menu_sync_service.h"
#include "main/service_container.h"
#include "peripheral/printing/printer_socket.h"
#include "server/http_client.h"
#include "server/json/reading_thread.h"
#include "services/menu_snooze_service.h"

#include "platform/process_teardown.h"

#include <stdexcept>

namespace app_main {

namespace {
QString g_environment;
std::unique_ptr<ServiceContainer> g_container;
platform::DeviceFacts g_device;
std::weak_ptr<OrderProcessor> g_liveOrderEngine;

template<typename T> std::shared_ptr<T> lookupOrNull()
{
    if (!g_container) {
        return nullptr;
    }
    try {
        return g_container->get<T>();
    } catch (...) {
        return nullptr;
    }
}
} // namespace

QString environment()
{
    return g_environment;
}

void setEnvironment(const QString &name)
{
    g_environment = name;
}

ServiceContainer &container()
{
    if (!g_container) {
        throw std::logic_error("The service container (container) is not set yet.");
    }
    return *g_container;
}

bool hasContainer()
{
    return g_container != nullptr;
}

void setContainer(std::unique_ptr<ServiceContainer> container)
{
    if (g_container) {
        throw std::logic_error("The service container (container) is already set.");
    }
    if (!container) {
        throw std::logic_error("The service container (container) cannot be set to nothing.");
    }
    g_container = std::move(container);
    // The services hold sockets, timers and database connections: they end with the application,
    // not after it.
    platform::releaseAtQuit([] { releaseContainer(); });
}

void releaseContainer()
{
    g_liveOrderEngine.reset();
    // Requests, printer sends and document readings still on their way end now, as cancelled or
    // failed, and their callers run to their ends while the services they use are still there.
    // Freed with the container, the client would drop its replies without a word, and no event loop
    // would bring a printer's answer: those callers would wait past the close for ever. A caller
    // that ends may start the next step (the next copy in a printer's lane, a request after a
    // print), so this goes on until a pass ends nothing; the passes are bounded, as anything at a
    // close is.
    constexpr int kPasses = 64;
    constexpr std::chrono::milliseconds kReadingWait { 5000 };
    const auto client = lookupOrNull<HttpClient>();
    for (int pass = 0; pass < kPasses; ++pass) {
        const int requests = client ? client->abortUnfinished() : 0;
        const int sends = PrinterSocket::endEverySocket();
        // A document being read hands its records over with the next events.
        const int readings = reading_thread::finishReadings(kReadingWait);
        if (pass > 0 && requests == 0 && sends == 0 && readings == 0) {
            break; // the last delivery started nothing that waits
        }
        platform::deliverPostedEvents();
    }
    g_container.reset();
}

const platform::DeviceFacts &deviceDescription()
{
    return g_device;
}

void setDeviceDescription(platform::DeviceFacts facts)
{
    g_device = std::move(facts);
}

int inFlightRequestCount()
{
    const auto client = lookupOrNull<HttpClient>();
    return client ? client->inFlightCount() : 0;
}

QList<QUrl> unfinishedRequests()
{
    const auto client = lookupOrNull<HttpClient>();
    return client ? client->unfinishedRequests() : QList<QUrl>();
}

std::shared_ptr<MenuSnoozeService> menuSnoozeOrNull()
{
    return lookupOrNull<MenuSnoozeService>();
}

std::shared_ptr<MenuSyncService> menuSyncOrNull()
{
    return lookupOrNull<MenuSyncService>();
}

std::shared_ptr<OrderProcessor> liveOrderEngine()
{
    return g_liveOrderEngine.lock();
}

void setLiveOrderEngine(std::shared_ptr<OrderProcessor> engine)
{
    g_liveOrderEngine = engine;
}

void resetProcessStateForTests()
{
    g_liveOrderEngine.reset();
    g_container.reset();
    g_environment.clear();
    CacheOrderService::resetForTests();
}

} // namespace app_main
