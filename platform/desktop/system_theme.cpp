/*
 * Reads the desktop's colour scheme over D-Bus, follows its changes, and separately writes a title
 * bar hint through XCB. The constructor takes the first value with a blocking call and then
 * subscribes; both the reply and later signals are decoded by schemeFromPortalValue().
 * setTitleBarDark() uses none of that state, so whoever listens to schemeChanged has to call it.
 */
#include "system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kReadTimeoutMs = 1000;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // The 0 asks the server to create the atom if no client has yet, so the hint can be set even
    // when nobody used the name before.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) {
        return XCB_ATOM_NONE;
    }
    const xcb_atom_t result = reply->atom;
    // XCB allocates replies with malloc and leaves them to the caller to free.
    free(reply);
    return result;
}

} // namespace

PortalSystemTheme::PortalSystemTheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage read = QDBusMessage::createMethodCall(
        kPortalService, kPortalPath, kSettings, QStringLiteral("Read"));
    read << kGroup << kKey;
    // Blocks construction for at most one second; on an error or timeout the scheme stays unknown,
    // and the subscription below can still supply it later.
    const QDBusMessage reply = bus.call(read, QDBus::Block, kReadTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        m_scheme = schemeFromPortalValue(reply.arguments().constFirst());
    }
    bus.connect(kPortalService, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

SystemTheme::Scheme PortalSystemTheme::schemeFromPortalValue(const QVariant &value)
{
    QVariant v = value;
    // Unwraps at most four layers, which bounds the loop. A uint 1 inside two variants takes two
    // rounds and gives dark.
    for (int depth = 0; depth < 4 && v.canConvert<QDBusVariant>()
         && v.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        v = v.value<QDBusVariant>().variant();
    }
    // Checked by type because toInt() would also accept a string such as "1" and turn unreadable
    // text into 0, which means light.
    if (v.metaType() != QMetaType::fromType<uint>() && v.metaType() != QMetaType::fromType<int>()) {
        return Scheme::unknown;
    }
    switch (v.toInt()) {
    case 1:
        return Scheme::dark;
    case 0:
    case 2:
        return Scheme::light;
    default:
        return Scheme::unknown;
    }
}

void PortalSystemTheme::onSettingChanged(
    const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kGroup || key != kKey) {
        return;
    }
    const Scheme next = schemeFromPortalValue(QVariant::fromValue(value));
    // An unknown value keeps the last known scheme, and a repeated one emits nothing.
    if (next != Scheme::unknown && next != m_scheme) {
        m_scheme = next;
        emit schemeChanged(m_scheme);
    }
}

void setTitleBarDark(QWindow *window, bool dark)
{
    // Null when Qt does not run on X11, for example on Wayland.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (window == nullptr || x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t variant = atom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) {
        return;
    }
    const QByteArray text = dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    // The 8 is the element size in bits, so the length counts bytes; the text goes without a
    // terminating zero. winId() creates the native window if there is none yet.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
        static_cast<xcb_window_t>(window->winId()), variant, utf8, 8,
        static_cast<uint32_t>(text.size()), text.constData());
    // XCB buffers requests, so without the flush the hint could wait until something else is sent.
    xcb_flush(connection);
}
