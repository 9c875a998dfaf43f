/*
 * Runs two jobs for the terminal section as coroutines: rereading the settings and forgetting the
 * registration. Both copy what they need into locals and watch the controller through a QPointer,
 * because it can be destroyed while they wait. refresh() uses m_refreshing to turn away a second
 * call and reports its one outcome as a toast. unpair() passes two gates in order, confirmation
 * and then a manager, and once both are open it finishes even without the controller.
 */
#include "pages/settings/model/terminal_controller.h"

#include "config/app_config.h"
#include "pages/settings/model/terminal_ui_port.h"
#include "server/dto/terminal_details.h"
#include "server/error_texts.h"
#include "shared/services/broadcast_service.h"
#include "utils/logging.h"

#include <QPointer>

#include <stdexcept>

namespace {

// The gate was busy: staff are told what to finish; nothing is logged.
class RefreshBlocked : public std::exception
{
};

} // namespace

TerminalController::TerminalController(Services services, TerminalUi &ui, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_ui(ui)
{ }

QCoro::Task<void> TerminalController::refresh()
{
    if (m_refreshing) {
        co_return;
    }
    m_refreshing = true;
    emit changed();
    const QPointer<TerminalController> self(this);
    // The copy lives in the coroutine's frame, so the callable outlasts the controller while its
    // task is awaited.
    const auto refreshTerminal = m_services.refreshTerminal;
    std::exception_ptr failure;
    bool blocked = false;
    try {
        if (!refreshTerminal) {
            throw std::runtime_error("Settings cannot be refreshed on this till.");
        }
        const bool refreshed = co_await refreshTerminal();
        if (!refreshed) {
            throw RefreshBlocked();
        }
    } catch (const RefreshBlocked &) {
        blocked = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        utils::logError(failure);
    }
    // Logging above needs no members, so a failure is recorded even when the controller is gone;
    // from here on members are touched.
    if (!self) {
        co_return;
    }
    m_refreshing = false;
    emit changed();
    if (blocked) {
        m_ui.toast(SettingsUi::failure(kBlocked));
    } else if (failure) {
        m_ui.toast(SettingsUi::failure(humanizeError(failure)));
    } else {
        m_ui.toast(SettingsUi::success(kRefreshed));
    }
}

QCoro::Task<void> TerminalController::unpair()
{
    const std::shared_ptr<AppConfig> config = m_services.config;
    const std::shared_ptr<TerminalDetails> &terminal = config->terminalDetails();
    const QString name = terminal && terminal->name && !terminal->name->isEmpty()
        ? *terminal->name
        : QStringLiteral("This till");
    const QPointer<TerminalController> self(this);
    QCoro::Task<bool> asked = m_ui.confirmUnpair(name);
    const bool confirmed = co_await std::move(asked);
    if (!confirmed || !self) {
        co_return;
    }
    QCoro::Task<bool> manager = m_ui.requireManagerAuth(kUnpairReason);
    const bool granted = co_await std::move(manager);
    if (!granted || !self) {
        co_return;
    }
    // Taken before the wait: self is not checked after it, so the steps below use locals only and
    // still run when the controller has been destroyed.
    const std::shared_ptr<BroadcastService> bus = m_services.bus;
    const std::function<void()> onUnpaired = m_services.onUnpaired;
    std::exception_ptr failure;
    try {
        co_await config->unregisterTerminal();
    } catch (...) {
        // Memory is cleared regardless; staff see that the stored registration may linger.
        failure = std::current_exception();
    }
    if (onUnpaired) {
        onUnpaired();
    }
    if (failure) {
        utils::logError(failure);
    }
    if (bus) {
        bus->broadcast(BroadcastMessage::lock);
    }
}
