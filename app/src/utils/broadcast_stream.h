#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// A stream that hands each value to every current listener, in the order they subscribed.
// Delivery is synchronous; a listener may cancel itself or others, or subscribe, while a value
// is delivered (listeners added during a delivery see the next value). After close() nothing is
// delivered and new subscriptions are inert.
template<typename... Args> class BroadcastStream
{
    struct State
    {
        std::map<std::uint64_t, std::function<void(Args...)>> listeners;
        std::uint64_t nextId = 1;
        bool closed = false;
        std::function<void()> lastListenerGone;
    };

public:
    // Ends the listening when cancelled or destroyed; safe to outlive the stream.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<State> state, std::uint64_t id)
            : m_state(std::move(state))
            , m_id(id)
        { }
        Subscription(Subscription &&other) noexcept { *this = std::move(other); }
        Subscription &operator=(Subscription &&other) noexcept
        {
            if (this != &other) {
                cancel();
                m_state = std::move(other.m_state);
                m_id = other.m_id;
                other.m_id = 0;
            }
            return *this;
        }
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;
        ~Subscription() { cancel(); }

        void cancel()
        {
            std::function<void()> lastGone;
            if (auto s = m_state.lock()) {
                if (s->listeners.erase(m_id) != 0 && s->listeners.empty() && !s->closed) {
                    lastGone = s->lastListenerGone;
                }
            }
            m_state.reset();
            m_id = 0;
            if (lastGone) {
                lastGone();
            }
        }
        bool isActive() const
        {
            const auto s = m_state.lock();
            return s && s->listeners.count(m_id) != 0;
        }

    private:
        std::weak_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    BroadcastStream()
        : m_state(std::make_shared<State>())
    { }
    BroadcastStream(const BroadcastStream &) = delete;
    BroadcastStream &operator=(const BroadcastStream &) = delete;

    [[nodiscard]] Subscription listen(std::function<void(Args...)> listener)
    {
        if (m_state->closed || !listener) {
            return {};
        }
        const std::uint64_t id = m_state->nextId++;
        m_state->listeners.emplace(id, std::move(listener));
        return Subscription(m_state, id);
    }

    // Runs when a cancelled subscription leaves the open stream without listeners (not on
    // close()).
    void onLastListenerGone(std::function<void()> action)
    {
        m_state->lastListenerGone = std::move(action);
    }

    void add(Args... values) { addToListenersBefore(mark(), values...); }

    // Where the listeners subscribed so far end: a value delivered later with this mark reaches
    // only them, not those who subscribed after it was published.
    std::uint64_t mark() const { return m_state->nextId; }
    void addToListenersBefore(std::uint64_t last, Args... values)
    {
        if (m_state->closed) {
            return;
        }
        // Keep the state alive even if a listener destroys the stream's owner.
        const auto state = m_state;
        for (auto it = state->listeners.begin(); it != state->listeners.end();) {
            if (it->first >= last) {
                break;
            }
            const std::uint64_t id = it->first;
            auto listener = it->second; // a copy: the listener may cancel itself
            listener(values...);
            if (state->closed) {
                return;
            }
            it = state->listeners.upper_bound(id);
        }
    }

    void close()
    {
        m_state->closed = true;
        m_state->listeners.clear();
    }

    bool isClosed() const { return m_state->closed; }
    std::size_t listenerCount() const { return m_state->listeners.size(); }

private:
    std::shared_ptr<State> m_state;
};
