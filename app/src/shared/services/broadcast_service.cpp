#include "shared/services/broadcast_service.h"

#include "server/dto/customer.h"
#include "server/dto/order.h"

#include <utility>

QString broadcastMessageText(BroadcastMessage message)
{
    switch (message) {
    case BroadcastMessage::terminalSettingsApplied:
        return QStringLiteral("BroadcastMessage.terminalSettingsApplied");
    case BroadcastMessage::toggleOrderHub:
        return QStringLiteral("BroadcastMessage.toggleOrderHub");
    case BroadcastMessage::toggleSettings:
        return QStringLiteral("BroadcastMessage.toggleSettings");
    case BroadcastMessage::lock:
        return QStringLiteral("BroadcastMessage.lock");
    case BroadcastMessage::openCustomerDetails:
        return QStringLiteral("BroadcastMessage.openCustomerDetails");
    case BroadcastMessage::brandChanged:
        return QStringLiteral("BroadcastMessage.brandChanged");
    case BroadcastMessage::menuUpdated:
        return QStringLiteral("BroadcastMessage.menuUpdated");
    }
    return QString();
}

void BroadcastService::broadcast(BroadcastMessage message)
{
    publish([this, message] { m_messages.add(message); });
}

void BroadcastService::broadCastOrder(const Order &order)
{
    publish([this, order] { m_orders.add(order); });
}

void BroadcastService::broadCastCustomer(const Customer &customer)
{
    publish([this, customer] { m_customers.add(customer); });
}

void BroadcastService::dispose()
{
    m_pending.clear();
    m_messages.close();
    m_orders.close();
    m_customers.close();
}

void BroadcastService::publish(std::function<void()> delivery)
{
    if (m_messages.isClosed()) {
        return;
    }
    m_pending.push_back(std::move(delivery));
    if (m_delivering) {
        return;
    }
    m_delivering = true;
    try {
        while (!m_pending.empty()) {
            const std::function<void()> next = std::move(m_pending.front());
            m_pending.pop_front();
            next();
        }
    } catch (...) {
        // A listener's failure ends this round; what it left waiting is dropped with it.
        m_pending.clear();
        m_delivering = false;
        throw;
    }
    m_delivering = false;
}
