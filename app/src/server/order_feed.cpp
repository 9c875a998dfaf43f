/*
 * Turns the raw events of one socket's push stream into order events. follow builds the feed and
 * attaches it to the stream; onPushEvent then runs the first-frame callback, drops frames that are
 * not order messages, reads the others into orders and passes them on to the feed's own listeners,
 * along with errors and the end. An unreadable frame or a socket error leaves the feed open, while
 * the end of the stream closes it.
 */
#include "server/order_feed.h"

#include "server/dto/order_message.h"
#include "server/unknown_code_report.h"

#include <exception>
#include <utility>

const QString OrderFeed::kOrdersIdentifier = QStringLiteral(R"({"channel":"OrdersChannel"})");

OrderFeed::OrderFeed(std::shared_ptr<WebSocketService> socket, std::function<void()> onFirstFrame)
    : m_socket(std::move(socket))
    , m_onFirstFrame(std::move(onFirstFrame))
{ }

std::shared_ptr<OrderFeed> OrderFeed::follow(std::shared_ptr<WebSocketService> socket,
    const std::shared_ptr<PushStream> &frames, std::function<void()> onFirstFrame)
{
    std::shared_ptr<OrderFeed> feed(new OrderFeed(std::move(socket), std::move(onFirstFrame)));
    // The source holds the feed weakly: a listener may drop the last reference to the feed while
    // an event is delivered, and a feed nobody holds stops listening.
    std::weak_ptr<OrderFeed> weak = feed;
    feed->m_source = frames->listen([weak](const PushEvent &event) {
        if (const std::shared_ptr<OrderFeed> alive = weak.lock()) {
            alive->onPushEvent(event);
        }
    });
    // When the stream has already closed, the feed is closed at once, without an end event; the
    // caller learns of it through isClosed.
    if (frames->isClosed()) {
        feed->m_events.close();
    }
    return feed;
}

bool OrderFeed::isOrderFrame(JsonValue frame)
{
    const JsonValue identifier = frame["identifier"];
    // The identifier is compared as text, not as parsed JSON: the same object written with a space
    // after the colon would not match.
    const QByteArray expected = kOrdersIdentifier.toUtf8();
    return identifier.isText()
        && identifier.textView() == std::string_view(expected.constData(), size_t(expected.size()))
        && !frame["message"].isAbsent();
}

Order OrderFeed::orderOf(JsonValue frame)
{
    return OrderMessage::fromJson(frame).data;
}

void OrderFeed::onPushEvent(const PushEvent &event)
{
    switch (event.kind) {
    case PushEvent::Kind::frame: {
        if (m_onFirstFrame) {
            // Cleared first: the callback may subscribe again or drop this feed's listeners.
            const std::function<void()> first = std::exchange(m_onFirstFrame, nullptr);
            first();
        }
        const JsonValue frame = event.object();
        // Such a frame has still counted as the first frame above, but it reaches no listener.
        if (!isOrderFrame(frame)) {
            return;
        }
        OrderEvent out;
        try {
            out.order = orderOf(frame);
        } catch (const std::exception &error) {
            // out.order stays default-built here; frameError tells listeners that just this frame
            // failed.
            out.kind = OrderEvent::Kind::error;
            out.error = QString::fromUtf8(error.what());
            out.frameError = true;
        }
        if (out.kind == OrderEvent::Kind::order) {
            unknown_code_report::reportOrder(out.order);
        }
        m_events.add(out);
        return;
    }
    case PushEvent::Kind::error: {
        OrderEvent out;
        out.kind = OrderEvent::Kind::error;
        out.error = event.error;
        m_events.add(out);
        return;
    }
    case PushEvent::Kind::end: {
        OrderEvent out;
        out.kind = OrderEvent::Kind::end;
        // The end event has to go out before the stream is closed.
        m_events.add(out);
        m_events.close();
        return;
    }
    }
}
