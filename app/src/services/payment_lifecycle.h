#pragma once

#include "utils/broadcast_stream.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where a card payment is, for a customer-facing display. The order carries no meaning.
enum class PaymentLifecyclePhase { awaitingTap, processing, approved, declined };

// One step of a card payment's life, announced by the card-payment bridges.
struct PaymentLifecycleEvent
{
    PaymentLifecyclePhase phase = PaymentLifecyclePhase::awaitingTap;
    std::optional<double> amount; // major units
    std::optional<QString> declineMessage;
    std::optional<QString> paymentIntentId; // the on-device route only
};

using PaymentLifecycleStream = BroadcastStream<const PaymentLifecycleEvent &>;

// Several lifecycle streams as one: the sources are listened to only while the merged stream
// has a listener (from its first listener until its last one cancels). The sources must outlive
// the merge.
class MergedPaymentLifecycle
{
public:
    explicit MergedPaymentLifecycle(QList<PaymentLifecycleStream *> sources);
    ~MergedPaymentLifecycle();

    [[nodiscard]] PaymentLifecycleStream::Subscription listen(
        std::function<void(const PaymentLifecycleEvent &)> listener);
    // How many sources are listened to now.
    int sourceSubscriptions() const { return int(m_subscriptions.size()); }

private:
    QList<PaymentLifecycleStream *> m_sources;
    PaymentLifecycleStream m_merged;
    std::vector<PaymentLifecycleStream::Subscription> m_subscriptions;
};

std::shared_ptr<MergedPaymentLifecycle> mergePaymentLifecycles(
    QList<PaymentLifecycleStream *> sources);
