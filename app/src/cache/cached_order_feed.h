#pragma once

#include "server/order_feed.h"

#include <functional>
#include <memory>

// The orders channel as the order cache passes it on: each pushed order is stored (and
// announced) before it goes out; a socket failure is announced as `disconnected` and a frame that
// cannot be read is reported as skipped data, neither going out. So listeners get order events
// and, last, the end event.
class CachedOrderFeed
{
public:
    // Stores a pushed order in the cache (and announces it there).
    using Store = std::function<void(const Order &)>;

    // Follows `source` while the returned feed is held; each pushed order goes to `store` first.
    static std::shared_ptr<CachedOrderFeed> follow(std::shared_ptr<OrderFeed> source, Store store);

    CachedOrderFeed(const CachedOrderFeed &) = delete;
    CachedOrderFeed &operator=(const CachedOrderFeed &) = delete;

    [[nodiscard]] OrderEventStream::Subscription listen(
        std::function<void(const OrderEvent &)> listener)
    {
        return m_events.listen(std::move(listener));
    }
    bool isClosed() const { return m_events.isClosed(); }

private:
    CachedOrderFeed(std::shared_ptr<OrderFeed> source, Store store)
        : m_source(std::move(source))
        , m_store(std::move(store))
    { }

    void onEvent(const OrderEvent &event);

    std::shared_ptr<OrderFeed> m_source;
    Store m_store;
    OrderEventStream::Subscription m_sourceListening;
    OrderEventStream m_events;
};
