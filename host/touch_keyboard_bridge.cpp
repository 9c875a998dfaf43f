/*
 * Turns the keyboard pane's rectangle into a covered height for the application, and passes the
 * application's hide requests to the pane. Pane changes update m_shown and m_lastPane, then
 * sendInset() measures that rectangle against the client area of the moment. resendIfShown()
 * measures again with the stored rectangle.
 */
#include "touch_keyboard_bridge.h"

#include "input_pane.h"
#include "method_channel.h"

#include <algorithm>

namespace {

MethodChannel channelOf(MethodMessenger *messenger)
{
    return MethodChannel(
        messenger, QString::fromLatin1(kTouchKeyboardChannel), MethodMessenger::Side::host);
}

} // namespace

TouchKeyboardBridge::TouchKeyboardBridge(
    MethodMessenger *messenger, ClientArea clientArea, std::unique_ptr<InputPane> pane)
    : m_messenger(messenger)
    , m_clientArea(std::move(clientArea))
    , m_pane(std::move(pane))
{
    // Registered before the pane check, so "hide" is answered with success even without a pane.
    channelOf(m_messenger).setMethodCallHandler([this](const QString &method, const QVariant &) {
        if (method == QLatin1String("hide")) {
            hidePane();
            return MethodReply::success();
        }
        return MethodReply::notImplemented();
    });
    if (!m_pane) {
        return;
    }
    m_pane->setChangedHandler([this](QRect rect) { onPaneChanged(rect); });
    // The keyboard may already be up when the program starts.
    const QRect now = m_pane->location();
    if (!now.isEmpty()) {
        m_shown = true;
        m_lastPane = now;
        sendInset();
    }
}

TouchKeyboardBridge::~TouchKeyboardBridge()
{
    // Both handlers capture this, so they are cleared before the object goes.
    if (m_pane) {
        m_pane->setChangedHandler({});
    }
    channelOf(m_messenger).setMethodCallHandler({});
}

void TouchKeyboardBridge::onPaneChanged(const QRect &pane)
{
    m_shown = !pane.isEmpty();
    m_lastPane = m_shown ? pane : QRect();
    sendInset();
}

double TouchKeyboardBridge::coveredHeight(const QRect &client, const QRect &pane)
{
    if (client.isEmpty() || pane.isEmpty()) {
        return 0.0;
    }
    // Right and bottom edges one past the last pixel, as the covered height counts pixels.
    const int clientRight = client.x() + client.width();
    const int clientBottom = client.y() + client.height();
    const int paneRight = pane.x() + pane.width();
    if (pane.x() < clientRight && paneRight > client.x() && pane.y() < clientBottom) {
        // With a client from y 100 to 700, a pane at y 500 covers 200 pixels; one at y 50 is
        // clamped to 100 and covers all 600.
        return static_cast<double>(clientBottom - std::max(pane.y(), client.y()));
    }
    return 0.0;
}

void TouchKeyboardBridge::sendInset()
{
    double inset = 0.0;
    if (m_shown) {
        inset = coveredHeight(m_clientArea ? m_clientArea() : QRect(), m_lastPane);
    }
    if (inset == m_lastInset) {
        return;
    }
    // Recorded before the call and whatever the reply, so a failed send is not repeated until the
    // height changes.
    m_lastInset = inset;
    const MethodReply reply = channelOf(m_messenger).invokeMethod(QStringLiteral("inset"), inset);
    Q_UNUSED(reply);
}

void TouchKeyboardBridge::resendIfShown()
{
    if (m_shown) {
        sendInset();
    }
}

void TouchKeyboardBridge::hidePane()
{
    if (!m_pane || !m_pane->shown()) {
        return; // nothing shown, nothing to hide
    }
    m_pane->tryHide();
}
