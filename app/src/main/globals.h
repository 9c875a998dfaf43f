#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "platform/device_info.h"

#include <memory>

class MenuSnoozeService;
class MenuSyncService;
class OrderProcessor;
class ServiceContainer;

// The few process-wide values of the start-up (they live until the process ends).
namespace app_main {

// The build environment's name: "production"; "staging" forwards every log record.
QString environment();
void setEnvironment(const QString &name);

// The service container. Set exactly once by the start-up; reading it before that, or setting it
// a second time, fails with a sentence naming "container".
ServiceContainer &container();
bool hasContainer();
void setContainer(std::unique_ptr<ServiceContainer> container);
// Ends the requests still on their way and frees the container: what the program's close runs.
void releaseContainer();

// The device description, fixed once by the start-up and sent as request headers.
const platform::DeviceFacts &deviceDescription();
void setDeviceDescription(platform::DeviceFacts facts);

// Requests of the shared HTTP client in flight; 0 before the container exists.
int inFlightRequestCount();
// Every request of the shared HTTP client not yet ended, counted or not (see
// HttpClient::unfinishedRequests); empty before the container exists.
QList<QUrl> unfinishedRequests();

// The container's single instances, or null instead of a failure when the container is not set
// or the lookup fails.
std::shared_ptr<MenuSnoozeService> menuSnoozeOrNull();
std::shared_ptr<MenuSyncService> menuSyncOrNull();

// The one live order engine, which the root view holds; the heartbeat reads its metrics here.
// Null before the root view starts it.
std::shared_ptr<OrderProcessor> liveOrderEngine();
void setLiveOrderEngine(std::shared_ptr<OrderProcessor> engine);

// Forgets the container and the environment. Only for tests that run several start-ups.
void resetProcessStateForTests();

} // namespace app_main
