/*
 * Follows a keyboard process over D-Bus and passes its visibility on to the host. create() gives a
 * pane only if the service is registered at that moment; the constructor then subscribes to
 * property changes and asks for the current value. Both paths end in setVisible(), which drops
 * repeats and informs listeners. tryHide() merely sends a request, so the stored state changes
 * only when the keyboard reports back.
 */
#include "dbus_keyboard_pane.h"

#include "input_method_pane.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kVisible = QStringLiteral("Visible");

} // namespace

std::unique_ptr<DbusKeyboardPane> DbusKeyboardPane::create(QDBusConnection bus)
{
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return nullptr;
    }
    const QDBusReply<bool> registered
        = bus.interface()->isServiceRegistered(QString::fromLatin1(kService));
    if (!registered.isValid() || !registered.value()) {
        return nullptr;
    }
    return std::unique_ptr<DbusKeyboardPane>(new DbusKeyboardPane(bus));
}

DbusKeyboardPane::DbusKeyboardPane(QDBusConnection bus)
    : m_bus(std::move(bus))
{
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    // Subscribed before the Get is sent, so a change made while the reply is on its way is not
    // missed.
    m_bus.connect(service, path, kProperties, QStringLiteral("PropertiesChanged"), this,
        SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    // Read without blocking the start: the keyboard may be up already.
    QDBusMessage get
        = QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << kVisible;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isValid()) {
            const QVariant value = reply.value().variant();
            // The exact type is required because toBool() would also convert numbers and strings.
            if (value.metaType() == QMetaType::fromType<bool>()) {
                setVisible(value.toBool());
            }
        }
        w->deleteLater();
    });
}

bool DbusKeyboardPane::tryHide()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("SetVisible"));
    call << false;
    // send() only queues the message; true does not mean that the keyboard has hidden.
    return m_bus.send(call);
}

void DbusKeyboardPane::onPropertiesChanged(
    const QString &interface, const QVariantMap &changed, const QStringList &invalidated)
{
    Q_UNUSED(invalidated);
    if (interface != QLatin1String(kInterface)) {
        return;
    }
    const auto it = changed.find(kVisible);
    if (it != changed.end() && it->metaType() == QMetaType::fromType<bool>()) {
        setVisible(it->toBool());
    }
}

void DbusKeyboardPane::setVisible(bool visible)
{
    if (visible == m_visible) {
        return;
    }
    // Set before anyone is told: the rectangle is empty for showing and hiding alike, so a handler
    // has to ask shown() which it was.
    m_visible = visible;
    notifyChanged({});
    emit visibleChanged(visible);
}

std::unique_ptr<InputPane> createDesktopInputPane()
{
    // Decided once per call; a keyboard process that registers later does not replace the pane
    // already returned.
    if (auto keyboard = DbusKeyboardPane::create()) {
        return keyboard;
    }
    return InputMethodPane::create();
}
