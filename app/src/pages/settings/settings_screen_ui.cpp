/*
 * Connects the settings controllers to the app's dialogs through a guarded widget pointer, so a
 * request that arrives after the widget has gone shows no toast and counts as unconfirmed.
 */
#include "pages/settings/settings_screen_ui.h"

#include "config/app_config.h"
#include "shared/components/manager_guard.h"
#include "shared/components/screen_shell.h"

SettingsScreenUi::SettingsScreenUi(
    QWidget *context, std::shared_ptr<AppConfig> config, std::shared_ptr<AuthService> auth)
    : m_context(context)
    , m_config(std::move(config))
    , m_auth(std::move(auth))
{ }

void SettingsScreenUi::toast(const ScreenNotice &notice)
{
    if (m_context) {
        screen_shell::toast(m_context.data(), notice);
    }
}

QCoro::Task<bool> SettingsScreenUi::confirm(ScreenQuestion question)
{
    const QPointer<QWidget> context = m_context;
    if (!context) {
        co_return false;
    }
    QCoro::Task<bool> asked = screen_shell::confirm(context.data(), std::move(question));
    co_return co_await std::move(asked);
}

QCoro::Task<bool> SettingsScreenUi::requireManagerAuth(QString reason)
{
    // Without a configuration the guard is given no signed-in user. The guard's task is returned
    // directly, so its answer reaches the caller unchanged.
    return manager_guard::requireManagerAuth(
        m_context, m_config ? m_config->user() : nullptr, m_auth, std::move(reason));
}

QCoro::Task<bool> SettingsScreenUi::requireOpenShift(QString)
{
    co_return true;
}
