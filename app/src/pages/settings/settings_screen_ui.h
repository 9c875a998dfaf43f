#pragma once

#include "pages/settings/model/settings_ui_port.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class AppConfig;
class AuthService;

// The settings screen's port over one of its widgets: notices and questions over that widget, a
// manager's PIN checked by `auth` unless a manager is signed in. Settings take no trading action,
// so no open shift is ever required there.
class SettingsScreenUi final : public SettingsUi
{
public:
    SettingsScreenUi(
        QWidget *context, std::shared_ptr<AppConfig> config, std::shared_ptr<AuthService> auth);

    void toast(const ScreenNotice &notice) override;
    QCoro::Task<bool> confirm(ScreenQuestion question) override;
    QCoro::Task<bool> requireManagerAuth(QString reason) override;
    QCoro::Task<bool> requireOpenShift(QString action) override;

private:
    QPointer<QWidget> m_context;
    std::shared_ptr<AppConfig> m_config;
    std::shared_ptr<AuthService> m_auth;
};
