#pragma once

#include "server/dto/order.h"
#include "server/web_socket_service.h"
#include "utils/broadcast_stream.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One event of the live order feed: a pushed order, a frame or socket failure (the feed goes
// on), or the end of the socket (nothing follows).
struct OrderEvent
{
    enum class Kind { order, error, end };
    Kind kind = Kind::order;
    Order order; // of an order event
    QString error; // of an error event
    bool frameError = false; // the error is a frame that could not be read; the socket is fine
};
using OrderEventStream = BroadcastStream<const OrderEvent &>;

// The orders pushed on the orders channel of one push-channel socket. It keeps the socket's
// client alive while it is held; dropping the feed or its listeners leaves the socket open and
// sends no unsubscribe. When the socket ends, the feed ends with it: follow the channel again
// through a new subscription.
class OrderFeed
{
public:
    // The orders channel's identifier, exactly as the server tags its frames.
    static const QString kOrdersIdentifier;

    // Follows `frames` (every frame of the socket of `socket`); `onFirstFrame` runs at the first
    // frame of any kind, once.
    static std::shared_ptr<OrderFeed> follow(std::shared_ptr<WebSocketService> socket,
        const std::shared_ptr<PushStream> &frames, std::function<void()> onFirstFrame);

    OrderFeed(const OrderFeed &) = delete;
    OrderFeed &operator=(const OrderFeed &) = delete;

    [[nodiscard]] OrderEventStream::Subscription listen(
        std::function<void(const OrderEvent &)> listener)
    {
        return m_events.listen(std::move(listener));
    }
    bool isClosed() const { return m_events.isClosed(); }

    // Whether a decoded frame is an orders-channel message: its "identifier" is the orders
    // identifier text exactly and it carries a non-null "message".
    static bool isOrderFrame(JsonValue frame);
    // The order of an orders-channel message; throws the reading failure when its body does not
    // hold one.
    static Order orderOf(JsonValue frame);

private:
    OrderFeed(std::shared_ptr<WebSocketService> socket, std::function<void()> onFirstFrame);

    void onPushEvent(const PushEvent &event);

    std::shared_ptr<WebSocketService> m_socket;
    std::function<void()> m_onFirstFrame;
    OrderEventStream m_events;
    PushStream::Subscription m_source;
};
