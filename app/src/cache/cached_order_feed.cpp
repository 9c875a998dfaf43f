#include "cache/cached_order_feed.h"

#include "cache/cache_order_service.h"
#include "utils/log_categories.h"
#include "utils/logging.h"

std::shared_ptr<CachedOrderFeed> CachedOrderFeed::follow(
    std::shared_ptr<OrderFeed> source, Store store)
{
    std::shared_ptr<CachedOrderFeed> feed(new CachedOrderFeed(source, std::move(store)));
    // Held weakly: a listener may drop the last reference to the feed while an event is
    // delivered, and a feed nobody holds stops listening.
    std::weak_ptr<CachedOrderFeed> weak = feed;
    feed->m_sourceListening = source->listen([weak](const OrderEvent &event) {
        if (const std::shared_ptr<CachedOrderFeed> alive = weak.lock()) {
            alive->onEvent(event);
        }
    });
    if (source->isClosed()) {
        feed->m_events.close();
    }
    return feed;
}

void CachedOrderFeed::onEvent(const OrderEvent &event)
{
    switch (event.kind) {
    case OrderEvent::Kind::order:
        qCInfo(lcOrders).noquote()
            << QStringLiteral("Order cache: pushed order %1 received").arg(event.order.id);
        if (m_store) {
            m_store(event.order);
        }
        m_events.add(event);
        return;
    case OrderEvent::Kind::error:
        if (event.frameError) {
            // The socket is fine: only this frame is lost, and reported as bad data.
            utils::logWarning(QStringLiteral("Skipped an unreadable pushed order"),
                { { QStringLiteral("reason"), event.error } });
            return;
        }
        qCWarning(lcOrders).noquote()
            << QStringLiteral("Order cache: orders channel failed: %1").arg(event.error);
        CacheOrderService::emitConnectivity(ConnectivityStatus::disconnected);
        return;
    case OrderEvent::Kind::end:
        m_events.add(event);
        m_events.close();
        return;
    }
}
