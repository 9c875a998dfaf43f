#pragma once

#include "input_pane.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// An on-screen keyboard process that the desktop runs and shows over the session bus
// ("sm.puri.OSK0": a "Visible" property and "SetVisible"). Such a keyboard takes its room from
// the window manager, which shrinks the window instead of covering it, so it covers nothing and
// the inset stays 0; the host can still hide it.
class DbusKeyboardPane final : public QObject, public InputPane
{
    Q_OBJECT

public:
    static constexpr const char *kService = "sm.puri.OSK0";
    static constexpr const char *kPath = "/sm/puri/OSK0";
    static constexpr const char *kInterface = "sm.puri.OSK0";

    // Null when no such keyboard is registered on `bus`.
    static std::unique_ptr<DbusKeyboardPane> create(
        QDBusConnection bus = QDBusConnection::sessionBus());

    QRect location() const override { return {}; }
    bool shown() const override { return m_visible; }
    bool tryHide() override;

signals:
    void visibleChanged(bool visible);

private slots:
    void onPropertiesChanged(
        const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    explicit DbusKeyboardPane(QDBusConnection bus);
    void setVisible(bool visible);

    QDBusConnection m_bus;
    bool m_visible = false;
};

// The desktop's keyboard: a keyboard process on the session bus where one runs, otherwise the
// input method's keyboard (which reports nothing where there is none).
std::unique_ptr<InputPane> createDesktopInputPane();
