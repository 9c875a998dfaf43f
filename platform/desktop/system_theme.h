#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <memory>

// The desktop's light or dark preference, which the window's title bar follows.
class SystemTheme : public QObject
{
    Q_OBJECT

public:
    enum class Scheme { unknown, light, dark };

    using QObject::QObject;
    virtual Scheme scheme() const = 0;

signals:
    void schemeChanged(SystemTheme::Scheme scheme);
};

// The preference as the desktop's settings portal keeps it ("org.freedesktop.appearance",
// "color-scheme"), followed while the program runs. Without a session bus or portal the scheme
// stays unknown and the title bar keeps the desktop's default.
class PortalSystemTheme final : public SystemTheme
{
    Q_OBJECT

public:
    PortalSystemTheme();
    Scheme scheme() const override { return m_scheme; }

    // 1 prefers dark; 0 (no preference) and 2 prefer light; anything else is unknown. The
    // portal may wrap the number in one or more variants.
    static Scheme schemeFromPortalValue(const QVariant &value);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    Scheme m_scheme = Scheme::unknown;
};

class QWindow;

// Tells the window manager to draw `window`'s title bar dark or light (the hint the common
// Linux window managers read); does nothing where the window system has no such hint.
void setTitleBarDark(QWindow *window, bool dark);
