/*
 * Decides what the customer display shows and when. The till's calls build a payload and go
 * through push, which remembers it in m_current and sends it if it differs from the last.
 * showCurrent resends m_current when the display starts or its screen comes back. While
 * m_thanksTimer is set, carts and resets to idle are ignored, so the thank-you stays up.
 */
#include "peripheral/customer_display_service.h"

#include "config/app_config.h"
#include "server/dto/order.h"
#include "server/dto/terminal_details.h"

CustomerDisplayService::CustomerDisplayService(std::shared_ptr<AppConfig> config,
    std::shared_ptr<CustomerDisplayBridge> bridge, std::shared_ptr<Timers> timers)
    : m_config(std::move(config))
    , m_bridge(std::move(bridge))
    , m_timers(std::move(timers))
{
    m_bridge->onSupportChanged([this](bool supported) { supportChanged(supported); });
}

CustomerDisplayService::~CustomerDisplayService()
{
    // The listener captures this, and the shared bridge may live longer than the service.
    m_bridge->onSupportChanged({});
}

QCoro::Task<void> CustomerDisplayService::bootstrap()
{
    m_supported = co_await m_bridge->isSupported();
    if (!m_supported) {
        co_return;
    }
    showCurrent();
}

bool CustomerDisplayService::displayWanted() const
{
    const auto &terminal = m_config->terminalDetails();
    // Without terminal details, or with the setting absent, the display is wanted.
    return !terminal || terminal->customerDisplay.value_or(true);
}

void CustomerDisplayService::showCurrent()
{
    // Sent directly, not through push, which would drop an unchanged payload that a new window
    // still needs.
    m_bridge->send(m_current);
    m_bridge->show();
}

void CustomerDisplayService::supportChanged(bool supported)
{
    m_supported = supported;
    if (supported && displayWanted()) {
        showCurrent();
    }
}

QCoro::Task<void> CustomerDisplayService::applyTerminalSettings()
{
    if (displayWanted()) {
        co_await bootstrap();
        refreshIdleConfig();
        co_return;
    }
    dispose();
    co_await m_bridge->hide();
}

void CustomerDisplayService::refreshIdleConfig()
{
    if (m_current.mode == DisplayMode::idle) {
        push(CustomerDisplayPayload::buildIdle(*m_config));
    }
}

void CustomerDisplayService::resetToIdle()
{
    if (m_thanksTimer) {
        return;
    }
    push(CustomerDisplayPayload::buildIdle(*m_config));
}

void CustomerDisplayService::showCart(const Order &cart)
{
    // A cart arriving during the thank-you is dropped, not queued; idle follows when the timer
    // ends.
    if (m_thanksTimer) {
        return;
    }
    const bool empty = !cart.cartItems || cart.cartItems->isEmpty();
    push(empty ? CustomerDisplayPayload::buildIdle(*m_config)
               : CustomerDisplayPayload::buildCart(cart, *m_config));
}

void CustomerDisplayService::showPaymentApproved(int orderNumber)
{
    dispose();
    push(m_current.thanks(orderNumber));
    m_thanksTimer = m_timers->after(kThanksPeriod, [this] {
        // Cleared so that resetToIdle and showCart work again.
        m_thanksTimer.reset();
        push(CustomerDisplayPayload::buildIdle(*m_config));
    });
}

void CustomerDisplayService::push(const CustomerDisplayPayload &payload)
{
    // Equality leaves out the brand colour, so a change of colour alone is neither stored nor
    // sent.
    if (payload == m_current) {
        return;
    }
    m_current = payload;
    m_bridge->send(m_current);
}
