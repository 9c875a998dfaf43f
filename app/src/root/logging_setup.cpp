/*
 * Connects the logging operations and the restart after a Z read to the running program through
 * sets of callbacks. Each callback finds the configuration, controller or root view at the moment
 * it is called, so the hooks can be installed before any of these exist and give a neutral answer
 * until then.
 */
#include "root/logging_setup.h"

#include "config/app_config.h"
#include "config/session_cleanup_util.h"
#include "main/controller_registry.h"
#include "main/globals.h"
#include "main/service_container.h"
#include "server/app_http_exception.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "server/http_client_error.h"
#include "shared/components/design/pos_toast.h"
#include "shared/components/view_utils.h"
#include "shared/controllers/store_status_controller.h"

#include <QWidget>

namespace app_main {

namespace {

std::shared_ptr<AppConfig> configOrNull()
{
    // Errors can be logged before the container is set up or while a lookup fails. Both give null,
    // so that reporting one error does not raise another.
    if (!hasContainer()) {
        return nullptr;
    }
    try {
        return container().get<AppConfig>();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

utils::LoggingHooks appLoggingHooks(ControllerRegistry &registry)
{
    utils::LoggingHooks h;
    h.configurationReady = [] { return configOrNull() != nullptr; };
    h.terminalLoggingEnabled = [] {
        const auto config = configOrNull();
        return config && config->loggingEnabled();
    };
    // The registry is held by reference and must outlive the hooks. With no controller registered
    // the store counts as enabled.
    h.storeDisabled = [&registry] {
        const auto status = registry.findOrNull<StoreStatusController>();
        return status && status->isDisabled();
    };
    h.isIgnoredError = [](const std::exception_ptr &error) {
        // An exception_ptr can only be inspected by rethrowing it, so the type test is done by the
        // catch clauses, which also keep the rethrown error from leaving the hook.
        try {
            std::rethrow_exception(error);
        } catch (const IgnoredError &) {
            return true;
        } catch (...) {
            return false;
        }
    };
    h.rawHttpAnswer
        = [](const std::exception_ptr &error) -> std::optional<utils::HttpAnswerStatus> {
        try {
            std::rethrow_exception(error);
        } catch (const HttpClientError &failure) {
            // A client failure without a status code had no HTTP answer to report, so it falls
            // through to nullopt like any other kind of error.
            if (failure.statusCode()) {
                return utils::HttpAnswerStatus { *failure.statusCode(), failure.statusMessage() };
            }
        } catch (...) { }
        return std::nullopt;
    };
    h.recordLastStatus = [](const utils::HttpAnswerStatus &status) {
        if (const auto config = configOrNull()) {
            config->setLastStatus(status.code, status.message);
        }
    };
    h.staffMessage = [](const std::exception_ptr &error) { return posErrorMessage(error); };
    h.showErrorToast = [](const QString &message) {
        // The cast gives null both when there is no navigator and when it is not a widget; the
        // message is then not shown.
        if (const auto *screen
            = qobject_cast<QWidget *>(utils::navigatorKey().currentNavigator.data())) {
            PosToast::error(screen, message);
        }
    };
    return h;
}

AppRestartHooks appRestartHooks()
{
    // Starts from the defaults, so the hooks not replaced below keep their standard behaviour.
    AppRestartHooks restart = AppRestartHooks::defaults();
    restart.clearAuthenticationData = [](std::shared_ptr<AppConfig> config) {
        return SessionCleanupUtil::clearAuthenticationData(std::move(config));
    };
    restart.showSnackBar = [](const QString &message) { utils::showSnackBar(message); };
    return restart;
}

} // namespace app_main
