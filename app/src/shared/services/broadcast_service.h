#pragma once

#include "utils/broadcast_stream.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class Order;
class Customer;

// The messages of the in-process bus, in their declaration order.
enum class BroadcastMessage {
    terminalSettingsApplied,
    toggleOrderHub,
    toggleSettings,
    lock,
    openCustomerDetails,
    brandChanged,
    menuUpdated,
};

// "BroadcastMessage." followed by the message's name.
QString broadcastMessageText(BroadcastMessage message);

// The in-process message bus: one per process (a kept entry of the service container). Three
// streams: plain messages, orders and customers. Publishing is asynchronous: listeners hear a
// publication on a later turn of the event loop, after the publisher's current step, in the order
// they subscribed, and every listener hears all publications in the order they were made. A
// listener hears only what is published after it subscribed; nothing is kept for later listeners.
// After dispose() publishing reaches nobody and new subscriptions are inert.
class BroadcastService
{
public:
    using MessageStream = BroadcastStream<BroadcastMessage>;
    using OrderStream = BroadcastStream<const Order &>;
    using CustomerStream = BroadcastStream<const Customer &>;

    BroadcastService() = default;

    [[nodiscard]] MessageStream::Subscription subscribe(
        std::function<void(BroadcastMessage)> handler)
    {
        return m_messages.listen(std::move(handler));
    }
    [[nodiscard]] OrderStream::Subscription subscribeOrder(
        std::function<void(const Order &)> handler)
    {
        return m_orders.listen(std::move(handler));
    }
    [[nodiscard]] CustomerStream::Subscription subscribeCustomer(
        std::function<void(const Customer &)> handler)
    {
        return m_customers.listen(std::move(handler));
    }

    void broadcast(BroadcastMessage message);
    void broadCastOrder(const Order &order);
    void broadCastCustomer(const Customer &customer);

    // Closes the three streams; later publications reach nobody.
    void dispose();

private:
    void publish(std::function<void()> delivery);
    void deliverPending();

    MessageStream m_messages;
    OrderStream m_orders;
    CustomerStream m_customers;
    std::deque<std::function<void()>> m_pending;
    bool m_scheduled = false;
    // Owns the queued delivery, so that none runs after the bus is gone.
    QObject m_deliveries;
};
