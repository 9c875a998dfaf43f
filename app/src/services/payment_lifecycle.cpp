/*
 * Forwards several card-payment streams into one, subscribing to the sources when the first
 * listener arrives and cancelling when the last one leaves.
 */
#include "services/payment_lifecycle.h"

MergedPaymentLifecycle::MergedPaymentLifecycle(QList<PaymentLifecycleStream *> sources)
    : m_sources(std::move(sources))
{
    m_merged.onLastListenerGone([this] {
        // Cancelled in the order they were made.
        for (PaymentLifecycleStream::Subscription &s : m_subscriptions) {
            s.cancel();
        }
        m_subscriptions.clear();
    });
}

MergedPaymentLifecycle::~MergedPaymentLifecycle()
{
    // Members are destroyed in reverse order, m_subscriptions before m_merged, so the callback
    // must be gone before it could touch a dead vector.
    m_merged.onLastListenerGone({});
}

PaymentLifecycleStream::Subscription MergedPaymentLifecycle::listen(
    std::function<void(const PaymentLifecycleEvent &)> listener)
{
    PaymentLifecycleStream::Subscription subscription = m_merged.listen(std::move(listener));
    // Without the empty check a second listener would subscribe to the sources again and each
    // event would arrive twice.
    if (subscription.isActive() && m_subscriptions.empty()) {
        for (PaymentLifecycleStream *source : std::as_const(m_sources)) {
            m_subscriptions.push_back(
                source->listen([this](const PaymentLifecycleEvent &e) { m_merged.add(e); }));
        }
    }
    return subscription;
}

std::shared_ptr<MergedPaymentLifecycle> mergePaymentLifecycles(
    QList<PaymentLifecycleStream *> sources)
{
    return std::make_shared<MergedPaymentLifecycle>(std::move(sources));
}
