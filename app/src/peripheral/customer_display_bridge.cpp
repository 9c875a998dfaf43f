/*
 * Forwards the bridge's calls to an optional presentation display, turning payloads into bytes on
 * the way. With a null display, isSupported answers false and the other calls do nothing.
 */
#include "peripheral/customer_display_bridge.h"

#include "peripheral/customer_display_payload.h"

#include "platform/presentation_display.h"

PresentationCustomerDisplayBridge::PresentationCustomerDisplayBridge(
    std::shared_ptr<platform::PresentationDisplay> display)
    : m_display(std::move(display))
{ }

PresentationCustomerDisplayBridge::~PresentationCustomerDisplayBridge()
{
    // The connection's context is the display, which is shared and may outlive this bridge, so it
    // must be cut by hand.
    QObject::disconnect(m_supportWatch);
}

QCoro::Task<bool> PresentationCustomerDisplayBridge::isSupported()
{
    co_return m_display && m_display->isSupported();
}

void PresentationCustomerDisplayBridge::show()
{
    if (m_display) {
        m_display->show();
    }
}

QCoro::Task<void> PresentationCustomerDisplayBridge::hide()
{
    if (m_display) {
        m_display->hide();
    }
    co_return;
}

void PresentationCustomerDisplayBridge::send(const CustomerDisplayPayload &payload)
{
    if (m_display) {
        m_display->send(payload.toBytes());
    }
}

void PresentationCustomerDisplayBridge::onSupportChanged(std::function<void(bool)> listener)
{
    // Cut first, so that at most one listener is connected.
    QObject::disconnect(m_supportWatch);
    if (m_display && listener) {
        m_supportWatch = QObject::connect(m_display.get(),
            &platform::PresentationDisplay::supportChanged, m_display.get(), std::move(listener));
    }
}
