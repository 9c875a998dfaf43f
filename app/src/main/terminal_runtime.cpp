/*
 * Keeps the running program in line with the terminal's record. refreshTerminalSettings requests
 * the record and hands the raw body to TerminalSettingsApplication; applyTerminalRuntime passes a
 * record to the caller-ID controller, updates the customer display and announces the change;
 * forgetTerminalRuntime takes the record away from the controller. Since the pairing may change
 * during a request, the registration is read both before and after it.
 */
#include "main/terminal_runtime.h"

#include "config/app_config.h"
#include "main/controller_registry.h"
#include "main/service_container.h"
#include "peripheral/customer_display_service.h"
#include "peripheral/hardware_caller_id_reader.h"
#include "server/dto/terminal_details.h"
#include "server/http_service.h"
#include "server/json/json_errors.h"
#include "services/terminal_settings_application.h"
#include "shared/controllers/caller_id_controller.h"
#include "shared/services/broadcast_service.h"
#include "utils/errors.h"

#include "platform/process_teardown.h"

#include <chrono>

namespace app_main {

QCoro::Task<void> applyTerminalRuntime(
    ServiceContainer &container, std::shared_ptr<TerminalDetails> record)
{
    // The controller may not be registered, in which case the caller-ID reader is not asked for
    // either; the display and the announcement follow regardless.
    if (const auto callerId = ControllerRegistry::global().findOrNull<CallerIdController>()) {
        callerId->applyTerminalSettings(record.get());
        container.get<HardwareCallerIdReader>();
    }
    const auto display = container.get<CustomerDisplayService>();
    // Awaited before the broadcast, so that listeners react once the display has taken its
    // settings.
    co_await display->applyTerminalSettings();
    container.get<BroadcastService>()->broadcast(BroadcastMessage::terminalSettingsApplied);
    co_await platform::pause(std::chrono::milliseconds(0));
}

void forgetTerminalRuntime()
{
    if (const auto callerId = ControllerRegistry::global().findOrNull<CallerIdController>()) {
        callerId->applyTerminalSettings(nullptr);
    }
}

QCoro::Task<bool> refreshTerminalSettings(
    ServiceContainer &container, std::function<bool()> waitWhileCurrent)
{
    const auto config = container.get<AppConfig>();
    const auto &registered = config->terminalDetails();
    // The id and key are copied, because they are compared after the wait with a configuration
    // that may by then describe another terminal.
    const QString terminalId = registered && registered->id ? *registered->id : QString();
    const QString apiKey = config->apiKey();
    if (terminalId.isEmpty() || apiKey.isEmpty()) {
        throw StateError("Terminal not registered");
    }

    // Everything used after the answer is taken now: the container may be gone by then.
    const auto http = container.get<HttpService>();
    const auto application = container.get<TerminalSettingsApplication>();
    const ApiAnswer answer = co_await http->get(ApiPath("terminals", terminalId));
    // Valid JSON of another shape, such as a list, is refused here before any setting is touched.
    if (!answer.json().isObject()) {
        throw JsonTypeError(QStringLiteral("terminals/<id>: the answer is not a map"));
    }

    // A terminal paired again meanwhile must not receive the old terminal's record.
    const auto &now = config->terminalDetails();
    // The key is compared as well as the id: a terminal paired again under the same id but with a
    // new key would pass a test of the id alone.
    if (!now || now->id != terminalId || config->apiKey() != apiKey) {
        co_return false;
    }
    if (waitWhileCurrent) {
        co_return co_await application->applyWhenSafe(
            answer.body(), terminalId, std::move(waitWhileCurrent));
    }
    co_return co_await application->apply(answer.body(), terminalId);
}

} // namespace app_main
