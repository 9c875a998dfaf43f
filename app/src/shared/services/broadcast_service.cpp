/*
 * Delivers messages, orders and customers through one shared queue, so listeners hear the three
 * kinds in the order they were published, after the publishing call has returned. Each broadcast
 * packs its value into a closure, publish() queues it and posts a run on the event loop, and
 * deliverPending() empties the queue.
 */
#include "shared/services/broadcast_service.h"

#include "server/dto/customer.h"
#include "server/dto/order.h"
#include "utils/logging.h"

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
    // The mark is taken now, not when the closure runs, so it dates from the publication and not
    // from the delivery.
    publish([this, message, mark = m_messages.mark()] {
        m_messages.addToListenersBefore(mark, message);
    });
}

void BroadcastService::broadCastOrder(const Order &order)
{
    // The order is captured by value, since the caller's reference may be gone by the time the
    // closure runs.
    publish([this, order, mark = m_orders.mark()] { m_orders.addToListenersBefore(mark, order); });
}

void BroadcastService::broadCastCustomer(const Customer &customer)
{
    publish([this, customer, mark = m_customers.mark()] {
        m_customers.addToListenersBefore(mark, customer);
    });
}

void BroadcastService::dispose()
{
    // A run that is already posted then finds the queue empty and does nothing.
    m_pending.clear();
    m_messages.close();
    m_orders.close();
    m_customers.close();
}

void BroadcastService::publish(std::function<void()> delivery)
{
    // One stream stands for all three here, because dispose() closes them together.
    if (m_messages.isClosed()) {
        return;
    }
    m_pending.push_back(std::move(delivery));
    // One posted run empties the whole queue, so three broadcasts in a row post a single call.
    if (m_scheduled) {
        return;
    }
    m_scheduled = true;
    QMetaObject::invokeMethod(
        &m_deliveries, [this] { deliverPending(); }, Qt::QueuedConnection);
}

void BroadcastService::deliverPending()
{
    // Lowered before the loop, so a publication made from here on can post its own run; if this
    // loop has already delivered it, that run finds nothing.
    m_scheduled = false;
    // What listeners publish while this runs joins the end of the queue and is heard in turn.
    while (!m_pending.empty()) {
        // Taken out of the queue before it is called, because a listener may publish or dispose
        // and so change the queue meanwhile.
        const std::function<void()> next = std::move(m_pending.front());
        m_pending.pop_front();
        try {
            next();
        } catch (...) {
            // A listener's failure ends its own publication only; the others are still heard.
            utils::logError(std::current_exception(), utils::LogErrorOptions().withoutToast());
        }
    }
}
